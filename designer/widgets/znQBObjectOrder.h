// The order in which database objects are listed to people: by their dotted texts, compared
// case-insensitively in the user's locale. The add-objects dialog and the host's object tree
// both list objects in it, so one name never stands before another in one and after it in the
// other.
#pragma once

#include <vector>

#include "designer/model/znMetadataLists.h"

// Indexes into the list in that order; equal texts keep the list's order. With distinct, an
// entry whose text compares equal to an earlier one is left out.
std::vector<int> LocaleAwareOrder(const TznObjectNameList& list, bool distinct);
