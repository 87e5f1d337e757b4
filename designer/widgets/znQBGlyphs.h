// Small pictures of this project drawn in code: the two link-cardinality marks and the six
// union-operator glyphs. Each is a 16 x 16 image, transparent where it shows nothing, drawn
// pixel by pixel so it stays crisp at its natural size.
#pragma once

#include <QImage>

#include "sqlengine/znSyntaxProvider.h"

constexpr int GlyphSize = 16;

// A black digit one in the lower half.
QImage MakeCardinalityOneMark();
// A black infinity sign in the lower half.
QImage MakeCardinalityManyMark();
// Two overlapping circles with the operator's region filled; the All forms carry a bar below.
// None gives a null image.
QImage MakeUnionOperatorGlyph(TznUnionOperatorGlyph glyph);
