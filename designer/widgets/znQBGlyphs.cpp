// The cardinality marks and union-operator glyphs, drawn from pixel maps and circle tests.
#include "designer/widgets/znQBGlyphs.h"

#include <initializer_list>
#include <string_view>

namespace {

// Every glyph starts from a GlyphSize-square premultiplied ARGB image cleared to transparent, so
// any pixel that no stamp or circle touches stays see-through.
QImage TransparentGlyph() {
    QImage image(GlyphSize, GlyphSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Sets the pixels marked '#' of rows starting at (left, top) to color.
void Stamp(QImage& image, int left, int top, std::initializer_list<std::string_view> rows,
           QRgb color) {
    // Each string is one row, going down from top, and character i of a row lands at column left +
    // i. Rows may differ in length, and any character other than '#' leaves its pixel as it was.
    int y = top;
    for (std::string_view row : rows) {
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            if (row[i] == '#') image.setPixel(left + i, y, color);
        }
        ++y;
    }
}

constexpr QRgb Black = 0xFF000000u;

}  // namespace

QImage MakeCardinalityOneMark() {
    QImage image = TransparentGlyph();
    // Eight rows of eight characters placed at (5, 8) cover columns 5 to 12 and rows 8 to 15, so
    // the mark ends on the glyph's last row, 15 = GlyphSize - 1.
    Stamp(image, 5, 8,
          {"...##...",  //
           "..###...",  //
           ".####...",  //
           "...##...",  //
           "...##...",  //
           "...##...",  //
           "...##...",  //
           ".######."},
          Black);
    return image;
}

QImage MakeCardinalityManyMark() {
    QImage image = TransparentGlyph();
    // Six rows of up to 14 characters placed at (1, 9) cover columns 1 to 14 and rows 9 to 14.
    Stamp(image, 1, 9,
          {".####....####.",  //
           "##..##..##..##",  //
           "##...####...##",  //
           "##...####...##",  //
           "##..##..##..##",  //
           ".####....####."},
          Black);
    return image;
}

QImage MakeUnionOperatorGlyph(TznUnionOperatorGlyph glyph) {
    // Set by each All case, which then falls through to its plain form: both share one region
    // test, and the All form only adds the bar at the end.
    bool all = false;
    // Decides from a pixel's membership in circle A and circle B whether it takes the fill colour;
    // the captureless lambdas below convert to this function pointer.
    bool (*fills)(bool inA, bool inB) = nullptr;
    switch (glyph) {
        case TznUnionOperatorGlyph::None:
            // None gives a null image, not a transparent one.
            return QImage();
        case TznUnionOperatorGlyph::UnionAll:
            all = true;
            [[fallthrough]];
        case TznUnionOperatorGlyph::Union:
            fills = [](bool a, bool b) { return a || b; };
            break;
        case TznUnionOperatorGlyph::ExceptAll:
            all = true;
            [[fallthrough]];
        case TznUnionOperatorGlyph::Except:
            fills = [](bool a, bool b) { return a && !b; };
            break;
        case TznUnionOperatorGlyph::IntersectAll:
            all = true;
            [[fallthrough]];
        case TznUnionOperatorGlyph::Intersect:
            fills = [](bool a, bool b) { return a && b; };
            break;
    }
    QImage image = TransparentGlyph();
    // Two circles of radius 4.6 side by side, overlapping by about a third.
    auto inCircle = [](int x, int y, double cx) {
        const double dx = x - cx;
        const double dy = y - 6.0;
        return dx * dx + dy * dy <= 4.6 * 4.6;
    };
    auto inA = [&](int x, int y) { return inCircle(x, y, 5.0); };
    auto inB = [&](int x, int y) { return inCircle(x, y, 10.0); };
    // An edge pixel lies in a circle with one of its four neighbours outside it.
    auto onEdge = [](auto in, int x, int y) {
        // A pixel is an edge pixel of a circle when it is inside it and at least one of its four
        // neighbours is not.
        return in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1));
    };
    constexpr QRgb fill = 0xFF2A62C8u;
    constexpr QRgb blank = 0xFFFFFFFFu;
    // The circles reach from y 1.4 to 10.6, so only rows 2 to 10 get pixels; rows 14 and 15 stay
    // free for the bar. A spans columns 1 to 9 and B spans columns 6 to 14.
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < GlyphSize; ++x) {
            const bool a = inA(x, y);
            const bool b = inB(x, y);
            if (!a && !b) continue;
            // Inside either circle, a pixel gets the fill colour when the operator's test holds
            // and the blank colour otherwise. Pixel (3, 6) lies in A only, so it is filled for
            // Union and Except and left blank for Intersect.
            QRgb color = fills(a, b) ? fill : blank;
            // Both outlines are drawn over the fill, so A's rim also shows inside B and B's rim
            // inside A.
            if (onEdge(inA, x, y) || onEdge(inB, x, y)) color = Black;
            image.setPixel(x, y, color);
        }
    }
    if (all) {
        // The bar covers columns 1 to 14 on the last two rows, 14 and 15.
        Stamp(image, 1, 14, {"##############", "##############"}, Black);
    }
    return image;
}
