// Shared objects of the designer's widgets and the small routines used across them: the
// check-box glyph size, captions, the design-area backgrounds, the link painter registry and
// its fallback painter, the cardinality marks and union-operator glyphs, the counted busy
// cursor and the loading of a bitmap from bytes.
//
// Nothing here is made while the library loads: a program that loads the control module
// without a QApplication (the registration tool does) creates no image, font or cursor. The
// images are made on first use, which needs a QGuiApplication, and freed when it goes.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "designer/model/znQBServices.h"
#include "designer/widgets/znQBLinkPainters.h"
#include "sqlengine/znSyntaxProvider.h"

enum TznBkImageDarkness : std::uint8_t { bgidWhite = 0, bgidLight = 1, bgidDark = 2 };

// Size of one check-box image, from the application style's indicator metrics.
int CheckBoxGlyphWidth();
int CheckBoxGlyphHeight();

// Index 0 empty, then "Ascending" and "Descending" from the string table.
std::array<QString, 3> SortTypeCaptions();

// "Expression", "Group By", "Having", "Where", "AggregateStar", "Aggregate": the grouping kinds
// as the grouping cells show them.
const std::array<QString, 6>& GroupingKindNames();

// A font the designer names by family ("Arial", "Tahoma"). Families this system lacks are
// matched by the font configuration to a compatible sans-serif face.
QFont NamedFont(const QString& family, int pointSize = -1, bool bold = false);

// A size in pixels measured for the 8-point font the layout was designed with (6 pixels an
// average character), for a font: the same amount of text fits, and never less than given.
int ScaledToFont(int pixels, const QFont& font);

// The built-in picture of a darkness, 450 x 350, drawn over the fill colour of that darkness.
const QImage& BackgroundImage(TznBkImageDarkness darkness);
// The fill colour the picture of a darkness lies on.
QRgb BackgroundFillColor(TznBkImageDarkness darkness);

const QImage& CardinalityOneMark();
const QImage& CardinalityManyMark();
// The navigation bar's picture of a union operator; a null image for None.
const QImage& UnionOperatorGlyph(TznUnionOperatorGlyph glyph);

// The registry of link drawing styles: Simple, MSSQL and Access, in this order.
TznQueryBuilderLinkPainters& GetLinkPainters();
// The Access painter without a control that draws links whose control has no painter.
TznQueryBuilderLinkPainter& DefaultLinkPainter();

// The design area's link label: its text and the address a click opens, unpacked each time.
QString LinkLabelText();
QString LinkLabelTarget();

// The hourglass while work runs. Calls nest; only the outermost pair changes the cursor, and
// an Off without a matching On does nothing.
void BusyCursorOn();
void BusyCursorOff();
int BusyCursorCount();

// The widgets' side of the model's interface services: the model's busy cursor is the counted
// busy cursor above. The control's services derive from this and supply the rest.
class TznWidgetUIServicesBase : public IznUIServices {
public:
    void BeginBusy() override { BusyCursorOn(); }
    void EndBusy() override { BusyCursorOff(); }
};

class QObject;
class TznQueryBuilderBase;
class TznQueryBuilderControlOwner;

// A widget made for a model object names that object as its owner.
class IznDesignerComponent {
public:
    virtual ~IznDesignerComponent() = default;
    virtual TznQueryBuilderControlOwner* GetModelOwner() const = 0;
};

// The query builder control a designer widget belongs to: the widget itself when it is the
// control; else by its owner (the model object it was made for, or else its parent): the
// owner when it is the control, the model object's control, otherwise none.
TznQueryBuilderBase* FindQueryBuilder(QObject* component);

// Bytes that do not make a BMP picture.
class EznBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture from the bytes of a BMP file.
QImage LoadBitmapFromString(std::string_view bytes);

// Unpacks a packed BMP and loads it; raises the decoder's error for malformed packing and
// EznBitmapError for bytes that are no BMP.
QImage UnpackBitmap(std::string_view packed);

// Frees the images now; they are made again on next use. Runs by itself when the application
// object goes.
void FreeDesignerResources();
