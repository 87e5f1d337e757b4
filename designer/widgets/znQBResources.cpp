// The designer widgets' shared objects, made on first use and freed with the application.
#include "designer/widgets/znQBResources.h"

#include <QApplication>
#include <QByteArrayView>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QObject>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "designer/model/znQBBase.h"
#include "designer/model/znQBControlOwner.h"
#include "designer/model/znRunLength.h"
#include "designer/widgets/znQBGlyphs.h"
#include "designer/widgets/znQBPackedData.h"
#include "sqlengine/znQBStrings.h"

namespace {

// The pictures the design area paints with; DesignerImages makes them all together and
// FreeDesignerResources frees them all together.
struct TznDesignerImages {
    std::array<QImage, 3> Backgrounds;
    QImage CardinalityOne;
    QImage CardinalityMany;
    std::array<QImage, 7> UnionGlyphs;  // by TznUnionOperatorGlyph, None first
};

// ImagesLock guards Images for both the lazy build and the free, so a free cannot fall in the
// middle of a build.
std::mutex ImagesLock;
std::unique_ptr<TznDesignerImages> Images;

// qAddPostRoutine takes a plain function with no arguments, so this one forwards to the public
// free.
void FreeImagesAtShutdown() { FreeDesignerResources(); }

// Made at most once per application object; the post routine frees them before the
// application's own teardown, while painting them would still be valid.
const TznDesignerImages& DesignerImages() {
    // The lock is held through the whole build, so a second caller waits and then finds Images
    // already set.
    std::lock_guard lock(ImagesLock);
    if (Images) return *Images;
    // Without a GUI application this throws before anything is stored, so a later call tries the
    // build again.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw std::logic_error("The designer's images need a QApplication");
    }
    // The build goes into a local and is moved into Images only at the end, so an exception from
    // unpacking a picture leaves Images empty rather than half filled.
    auto images = std::make_unique<TznDesignerImages>();
    for (int i = 0; i < 3; ++i) {
        // Kept in the screen's format so each paint of a design area is a plain copy.
        images->Backgrounds[i] =
            UnpackBitmap(PackedBackground(i)).convertToFormat(QImage::Format_RGB32);
    }
    images->CardinalityOne = MakeCardinalityOneMark();
    images->CardinalityMany = MakeCardinalityManyMark();
    for (int i = 0; i < 7; ++i) {
        images->UnionGlyphs[i] = MakeUnionOperatorGlyph(static_cast<TznUnionOperatorGlyph>(i));
    }
    // The post routine is registered only once a build has succeeded.
    qAddPostRoutine(FreeImagesAtShutdown);
    Images = std::move(images);
    return *Images;
}

// Widget styles need a full QApplication, not just a QGuiApplication; null lets callers fall back
// to fixed sizes.
QStyle* ApplicationStyle() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()
                                                                     : nullptr;
}

// Run-length decoded first, then read as UTF-8.
QString Unpacked(std::string_view packed) {
    std::string text;
    RunLengthDecode(packed, text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// BusyCount is the nesting depth of On calls; BusyCursorShown records whether the outermost On
// really set the override cursor, so Off restores only a cursor that was pushed.
int BusyCount = 0;
bool BusyCursorShown = false;  // the override cursor was set by the outermost On

}  // namespace

int CheckBoxGlyphWidth() {
    QStyle* style = ApplicationStyle();
    // 13 pixels when there is no application style to ask.
    return style ? style->pixelMetric(QStyle::PM_IndicatorWidth) : 13;
}

int CheckBoxGlyphHeight() {
    QStyle* style = ApplicationStyle();
    return style ? style->pixelMetric(QStyle::PM_IndicatorHeight) : 13;
}

// Entry 0 has no caption; entries 1 and 2 are the ascending and descending strings from the string
// table.
std::array<QString, 3> SortTypeCaptions() {
    return {QString(), QString::fromStdString(LoadQBString(qbsAscending)),
            QString::fromStdString(LoadQBString(qbsDescending))};
}

const std::array<QString, 6>& GroupingKindNames() {
    static const std::array<QString, 6> names = {
        QStringLiteral("Expression"), QStringLiteral("Group By"),      QStringLiteral("Having"),
        QStringLiteral("Where"),      QStringLiteral("AggregateStar"), QStringLiteral("Aggregate")};
    return names;
}

QFont NamedFont(const QString& family, int pointSize, bool bold) {
    QFont font(family, pointSize, bold ? QFont::Bold : QFont::Normal);
    // If the family is not installed, the hint steers the substitute towards a sans serif face.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int ScaledToFont(int pixels, const QFont& font) {
    // The average character as dialog units measure it: the 52 letters' mean advance.
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const qreal average = QFontMetricsF(font).horizontalAdvance(letters) / letters.size();
    // Example: a mean advance of 7.2 pixels scales 100 to 120; a mean of 5 would give 83, but the
    // max keeps 100, so a result is never smaller than the pixels asked for.
    return std::max(pixels, qRound(pixels * average / 6.0));
}

const QImage& BackgroundImage(TznBkImageDarkness darkness) {
    // Only 0, 1 and 2 have pictures.
    const int index = static_cast<int>(darkness);
    if (index < 0 || index > 2) throw std::out_of_range("No background image of that darkness");
    return DesignerImages().Backgrounds[index];
}

QRgb BackgroundFillColor(TznBkImageDarkness darkness) {
    switch (darkness) {
        case bgidLight:
            return qRgb(224, 223, 227);
        case bgidDark:
            return qRgb(153, 153, 153);
        case bgidWhite:
        // Any darkness not listed is filled white.
        default:
            return qRgb(255, 255, 255);
    }
}

const QImage& CardinalityOneMark() { return DesignerImages().CardinalityOne; }
const QImage& CardinalityManyMark() { return DesignerImages().CardinalityMany; }

const QImage& UnionOperatorGlyph(TznUnionOperatorGlyph glyph) {
    const int index = static_cast<int>(glyph);
    if (index < 0 || index > 6) throw std::out_of_range("No glyph for that union operator");
    return DesignerImages().UnionGlyphs[index];
}

TznQueryBuilderLinkPainters& GetLinkPainters() {
    // Plain objects without Qt resources: safe to make without an application.
    static TznQueryBuilderLinkPainters painters = [] {
        TznQueryBuilderLinkPainters registry;
        registry.RegisterPainter(TznQueryBuilderLinkPainterSimple::Class());
        registry.RegisterPainter(TznQueryBuilderLinkPainterMSSQL::Class());
        registry.RegisterPainter(TznQueryBuilderLinkPainterAccess::Class());
        return registry;
    }();
    return painters;
}

TznQueryBuilderLinkPainter& DefaultLinkPainter() {
    // Made with no owner, so GetQueryBuilder returns null for it.
    static TznQueryBuilderLinkPainterAccess painter(nullptr);
    return painter;
}

QString LinkLabelText() { return Unpacked(PackedLinkLabelText()); }
QString LinkLabelTarget() { return Unpacked(PackedLinkLabelTarget()); }

void BusyCursorOn() {
    // Only the outermost call sets the cursor, and only with a GUI application; the count rises
    // either way so each On still pairs with an Off.
    if (BusyCount == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The override stack remembers the cursor shown before, which restoring brings back.
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        BusyCursorShown = true;
    }
    ++BusyCount;
}

void BusyCursorOff() {
    // An Off without a matching On is ignored, keeping the count from going negative.
    if (BusyCount <= 0) return;
    --BusyCount;
    if (BusyCount == 0 && BusyCursorShown) {
        BusyCursorShown = false;
        // The application may have gone between On and Off, so it is checked again before
        // restoring.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
}

int BusyCursorCount() { return BusyCount; }

// Tried in order: the component itself, the control of a designer component's model owner, then
// the component's parent; a designer with no model owner falls through to the parent.
TznQueryBuilderBase* FindQueryBuilder(QObject* component) {
    if (!component) return nullptr;
    if (auto* control = dynamic_cast<TznQueryBuilderBase*>(component)) return control;
    if (auto* designer = dynamic_cast<IznDesignerComponent*>(component)) {
        if (TznQueryBuilderControlOwner* model = designer->GetModelOwner()) {
            return model->GetQueryBuilder();
        }
    }
    return dynamic_cast<TznQueryBuilderBase*>(component->parent());
}

namespace {

// Reads size bytes from at as a little-endian number, the last byte being the most significant:
// the bytes 36 00 00 00 (hex) give 54.
std::uint32_t ReadLE(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Qt's reader takes a file cut short and fills the missing rows; a cut file is bad data here.
void CheckBitmapComplete(std::string_view bytes) {
    // A 14-byte file header followed by a 40-byte info header.
    constexpr std::size_t headers = 14 + 40;
    if (bytes.size() < headers || bytes.substr(0, 2) != "BM") {
        throw EznBitmapError("The data is not a BMP picture");
    }
    const std::uint32_t infoSize = ReadLE(bytes, 14, 4);
    const std::uint32_t compression = ReadLE(bytes, 30, 4);
    // Only uncompressed and bitfield pictures with at least a 40-byte info header have their pixel
    // size measured here.
    if (infoSize < 40 || (compression != 0 && compression != 3)) return;  // Qt checks the rest
    const std::uint64_t offset = ReadLE(bytes, 10, 4);
    const std::uint64_t width =
        static_cast<std::int32_t>(ReadLE(bytes, 18, 4)) < 0 ? 0 : ReadLE(bytes, 18, 4);
    const std::int32_t height = static_cast<std::int32_t>(ReadLE(bytes, 22, 4));
    // A negative height marks top-down rows; only the row count matters here.
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::uint64_t bits = ReadLE(bytes, 28, 2);
    // Each row is padded to whole 32-bit words: 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32
    // bytes.
    const std::uint64_t stride = (width * bits + 31) / 32 * 4;
    // Example: offset 54, stride 32 and 5 rows need 214 bytes, so 213 bytes throw.
    if (offset + stride * rows > bytes.size()) {
        throw EznBitmapError("The BMP picture is cut short");
    }
}

}  // namespace

QImage LoadBitmapFromString(std::string_view bytes) {
    // Runs before Qt's reader, so short data throws here instead of loading with filled-in rows.
    CheckBitmapComplete(bytes);
    QImage image;
    if (!image.loadFromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                            "BMP")) {
        throw EznBitmapError("The data is not a BMP picture");
    }
    return image;
}

QImage UnpackBitmap(std::string_view packed) {
    std::string bytes;
    RunLengthDecode(packed, bytes);
    return LoadBitmapFromString(bytes);
}

// Also run by the post routine at application shutdown; a later DesignerImages call builds the
// images again.
void FreeDesignerResources() {
    std::lock_guard lock(ImagesLock);
    Images.reset();
}
