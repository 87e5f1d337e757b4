// The designer's shared resources: backgrounds unpacked from the library, the marks and union
// glyphs drawn in code, the counted busy cursor, the check-box glyph size, the bitmap loader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <set>

#include "designer/model/znRunLength.h"
#include "designer/widgets/znQBGlyphs.h"
#include "designer/widgets/znQBPackedData.h"
#include "designer/widgets/znQBResources.h"
#include "widgets_test_support.h"

namespace {

TEST(Backgrounds, UnpackToPicturesOnTheirFillColours) {
    const TznBkImageDarkness all[] = {bgidWhite, bgidLight, bgidDark};
    std::set<QRgb> corners;
    for (TznBkImageDarkness darkness : all) {
        // The packed data is an 8-bit BMP file of the size a 450 x 350 picture has.
        std::string bmp;
        RunLengthDecode(PackedBackground(darkness), bmp);
        // The size follows from the BMP layout: rows of 450 one-byte pixels are padded to 452
        // bytes, giving 452 × 350 = 158200 bytes, plus a 14-byte file header, a 40-byte info
        // header and a 256-entry, 4-byte palette (1078 bytes), for 159278.
        EXPECT_EQ(bmp.size(), 159278u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        // Byte 28 of a BMP file holds the low byte of the bits-per-pixel field in the info header.
        EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 8u);  // bits per pixel

        const QImage& image = BackgroundImage(darkness);
        EXPECT_EQ(image.size(), QSize(450, 350));
        // The alpha is forced to opaque before comparing, so the check holds whether or not the
        // loaded image keeps an alpha channel.
        EXPECT_EQ(image.pixel(0, 0) | 0xFF000000u, BackgroundFillColor(darkness));
        // A light pattern: a line a little darker than the fill, the fill beside it.
        const QColor fill(BackgroundFillColor(darkness));
        const QColor line(image.pixel(24, 10));
        // HSV value stands in for brightness: the sampled line pixel must be darker than the fill,
        // but by less than 30 steps.
        EXPECT_LT(line.value(), fill.value());
        EXPECT_GT(line.value(), fill.value() - 30);
        corners.insert(image.pixel(0, 0));
        SaveScreenshot(image, QString::fromLatin1("background_%1").arg(int(darkness)));
    }
    // Three distinct corner colours mean that each darkness level unpacks to its own fill.
    EXPECT_EQ(corners.size(), 3u);
    // Made once, then shared.
    EXPECT_EQ(BackgroundImage(bgidDark).constBits(), BackgroundImage(bgidDark).constBits());
}

TEST(Backgrounds, BrokenPackingIsRefused) {
    const std::string_view packed = PackedBackground(bgidLight);
    // Cut inside a pair: the decoder refuses it.
    try {
        (void)UnpackBitmap(packed.substr(0, packed.size() - 1));
        FAIL() << "an odd-length packed string was accepted";
    } catch (const EznRunLengthError& e) {
        EXPECT_STREQ(e.what(), "Bad encoded string length");
    }
    // Cut at a pair: it unpacks, but to a short picture that no longer loads.
    EXPECT_THROW((void)UnpackBitmap(packed.substr(0, packed.size() / 2 & ~std::size_t{1})),
                 EznBitmapError);
    // Arbitrary text and an empty string must both be rejected by the loader with its own error
    // type.
    EXPECT_THROW((void)LoadBitmapFromString("not a picture"), EznBitmapError);
    EXPECT_THROW((void)LoadBitmapFromString(""), EznBitmapError);
}

TEST(LinkLabel, TextAndTargetUnpack) {
    EXPECT_FALSE(LinkLabelText().isEmpty());
    EXPECT_TRUE(LinkLabelTarget().startsWith(QStringLiteral("https://")));
}

TEST(Glyphs, CardinalityMarksShowInTheLowerHalfOnly) {
    for (const QImage* mark : {&CardinalityOneMark(), &CardinalityManyMark()}) {
        ASSERT_EQ(mark->size(), QSize(16, 16));
        int black = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb p = mark->pixel(x, y);
                // Only fully transparent pixels count as background; every other pixel must be
                // opaque black and must lie in rows 8 to 15.
                if (qAlpha(p) == 0) continue;
                EXPECT_GE(y, 8) << "drawn in the upper half at " << x << "," << y;
                EXPECT_EQ(p, 0xFF000000u);
                ++black;
            }
        }
        // More than 10 drawn pixels rules out a blank or nearly empty mark.
        EXPECT_GT(black, 10);
    }
    // QImage equality compares pixels, so the two marks must differ in content.
    EXPECT_NE(CardinalityOneMark(), CardinalityManyMark());
}

TEST(Glyphs, UnionOperatorsAreDistinctAndTheAllFormsMarked) {
    EXPECT_TRUE(UnionOperatorGlyph(TznUnionOperatorGlyph::None).isNull());
    const TznUnionOperatorGlyph kinds[] = {
        TznUnionOperatorGlyph::Union,     TznUnionOperatorGlyph::UnionAll,
        TznUnionOperatorGlyph::Except,    TznUnionOperatorGlyph::ExceptAll,
        TznUnionOperatorGlyph::Intersect, TznUnionOperatorGlyph::IntersectAll,
    };
    // Each 16-pixel glyph gets a 20-pixel cell, so the strip leaves a 2-pixel margin around it.
    QImage strip = WhiteCanvas(6 * 20, 20);
    for (int i = 0; i < 6; ++i) {
        const QImage& glyph = UnionOperatorGlyph(kinds[i]);
        ASSERT_EQ(glyph.size(), QSize(16, 16));
        // Each glyph is compared with all the earlier ones, so all six are checked pairwise for
        // distinct content.
        for (int j = 0; j < i; ++j) EXPECT_NE(glyph, UnionOperatorGlyph(kinds[j])) << i << "," << j;
        // The All forms carry a bar along the bottom; the plain forms leave it empty.
        const bool all = i % 2 == 1;
        // Pixel (8, 15) lies in the bottom row, where only an All form draws its opaque bar.
        EXPECT_EQ(qAlpha(glyph.pixel(8, 15)) == 255, all) << i;
        // Without the bar, an All form is its plain form.
        if (all) {
            // Rows 14 and 15 are cut off, which leaves only the part shared with the plain form.
            QImage withoutBar = glyph.copy(0, 0, 16, 14);
            EXPECT_EQ(withoutBar, UnionOperatorGlyph(kinds[i - 1]).copy(0, 0, 16, 14));
        }
        // The temporary painter is destroyed at the end of the statement, which ends painting
        // before the next glyph is drawn.
        QPainter(&strip).drawImage(2 + i * 20, 2, glyph);
    }
    SaveScreenshot(strip.scaled(strip.size() * 4), QStringLiteral("union_glyphs"));
    // Union fills both circles, Intersect only their overlap, Except the left one without it.
    auto filled = [](const QImage& g, int x, int y) { return g.pixel(x, y) == 0xFF2A62C8u; };
    const QImage& u = UnionOperatorGlyph(TznUnionOperatorGlyph::Union);
    const QImage& e = UnionOperatorGlyph(TznUnionOperatorGlyph::Except);
    const QImage& n = UnionOperatorGlyph(TznUnionOperatorGlyph::Intersect);
    EXPECT_TRUE(filled(u, 3, 6) && filled(u, 7, 6) && filled(u, 12, 6));
    EXPECT_TRUE(filled(e, 3, 6) && !filled(e, 7, 6) && !filled(e, 12, 6));
    EXPECT_TRUE(!filled(n, 3, 6) && filled(n, 7, 6) && !filled(n, 12, 6));
}

TEST(BusyCursor, OnlyTheOutermostPairChangesTheCursor) {
    // The counter and Qt's override-cursor stack must both start empty; otherwise the counts
    // checked below would be off.
    ASSERT_EQ(BusyCursorCount(), 0);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // An Off without an On changes nothing.
    BusyCursorOff();
    EXPECT_EQ(BusyCursorCount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The cursor before the outermost On comes back after the outermost Off.
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    BusyCursorOn();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    BusyCursorOn();
    BusyCursorOn();
    EXPECT_EQ(BusyCursorCount(), 3);
    BusyCursorOff();
    BusyCursorOff();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    BusyCursorOff();
    EXPECT_EQ(BusyCursorCount(), 0);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // With the count already at zero, this extra Off must not pop the cursor the test pushed.
    BusyCursorOff();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // The test pops the cursor it pushed itself, so later tests start from an empty stack.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

class IndicatorStyle : public QProxyStyle {
public:
    // The proxy wraps Fusion, so every metric except the two below comes from that style.
    IndicatorStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Unequal width and height values make it visible if width and height were swapped.
        if (metric == PM_IndicatorWidth) return 13;
        if (metric == PM_IndicatorHeight) return 11;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

TEST(CheckBoxGlyph, SizeFollowsTheApplicationStyle) {
    const QString before = QApplication::style()->name();
    // QApplication takes ownership of the style it is given.
    QApplication::setStyle(new IndicatorStyle);
    EXPECT_EQ(CheckBoxGlyphWidth(), 13);
    EXPECT_EQ(CheckBoxGlyphHeight(), 11);
    // The previous style is recreated by name; an empty name falls back to Fusion.
    QApplication::setStyle(
        QStyleFactory::create(before.isEmpty() ? QStringLiteral("Fusion") : before));
    EXPECT_EQ(CheckBoxGlyphWidth(), QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth));
}

TEST(Captions, SortTypesComeFromTheStringTable) {
    const auto captions = SortTypeCaptions();
    // Index 0 is expected to have an empty caption; the named sort directions start at index 1.
    EXPECT_TRUE(captions[0].isEmpty());
    EXPECT_EQ(captions[1], QStringLiteral("Ascending"));
    EXPECT_EQ(captions[2], QStringLiteral("Descending"));
}

TEST(Captions, GroupingKinds) {
    const auto& names = GroupingKindNames();
    EXPECT_EQ(names[0], QStringLiteral("Expression"));
    EXPECT_EQ(names[1], QStringLiteral("Group By"));
    EXPECT_EQ(names[5], QStringLiteral("Aggregate"));
}

TEST(Fonts, MissingFamiliesFallBackToASansSerifFace) {
    for (const char* family : {"Arial", "Tahoma"}) {
        const QFont font = NamedFont(QString::fromLatin1(family), 10, true);
        // The QFont keeps the requested family name even when that family is not installed, so the
        // name alone does not show which face is used.
        EXPECT_EQ(font.family(), QString::fromLatin1(family));
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
        // QFontInfo reports the face that was actually resolved. That face must be installed, must
        // not be a serif family, and must keep the bold weight.
        const QFontInfo used(font);
        EXPECT_TRUE(QFontDatabase::families().contains(used.family())) << qPrintable(used.family());
        EXPECT_FALSE(used.family().contains(QStringLiteral("Serif"))) << qPrintable(used.family());
        EXPECT_TRUE(used.bold());
    }
}

TEST(Resources, FreedResourcesAreMadeAgainOnUse) {
    const QImage& before = CardinalityOneMark();
    // The copy shares the image data, so it remains valid after the freeing call may have released
    // the cached image that the reference points to.
    const QImage copy = before;
    FreeDesignerResources();
    EXPECT_EQ(CardinalityOneMark(), copy);
    // Backgrounds are rebuilt after freeing as well, at their full size.
    EXPECT_EQ(BackgroundImage(bgidWhite).size(), QSize(450, 350));
}

}  // namespace
