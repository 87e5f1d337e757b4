// The one length limit of every text the control keeps (its caption, connection string and
// SQL, the tree options' node texts, the form's font name). The setters refuse a longer text
// naming the limit, the persisted forms' readers refuse it with the same words, and the savers
// will not write one, so whatever state the control saves loads again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/ComString.h"

// In bytes of UTF-8, the form every persisted text is kept in.
constexpr std::size_t kMaxTextBytes = 1u << 20;

// "The text for Caption is 1048577 bytes long (UTF-8): it may be at most 1048576 bytes".
std::string TextLimitErrorText(std::string_view name, std::size_t bytes);
// Raises EOleSysError(E_INVALIDARG) with TextLimitErrorText when text is over the limit.
void CheckTextLimit(std::string_view name, std::string_view text);
// The text as UTF-8, refused over the limit.
std::string CheckedText(std::string_view name, BSTR text);
