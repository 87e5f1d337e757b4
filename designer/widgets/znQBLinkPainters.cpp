// The three link drawing styles, their shared drawing steps and the painter registry.
#include "designer/widgets/znQBLinkPainters.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "designer/widgets/znQBResources.h"

namespace {

// Flat caps and miter joins make segments stop exactly at their points and keep corners square.
QPen MakePen(TColor color, int width) {
    return QPen(QBrush(ResolveColor(color)), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// An even-width pen straddles the line unevenly; moving it half its width makes a wide line
// grow down and right from the pixels a thin one would take, so a band drawn row by row with
// offsets stays in its rows.
QPoint WideShift(int width) { return width % 2 == 0 ? QPoint(width / 2, width / 2) : QPoint(); }

// Strokes one segment; the Access style uses it for its two-pixel stubs.
void StrokeLine(QPainter& canvas, QPoint a, QPoint b, TColor color, int width) {
    canvas.setPen(MakePen(color, width));
    const QPoint shift = WideShift(width);
    canvas.drawLine(a + shift, b + shift);
}

// Pen, brush and no antialiasing for the time of one link's drawing.
class TznLinkCanvasScope {
public:
    // The save and restore bracket one link's drawing, so its pen, brush and hint changes do not
    // leak into the items painted after it. Antialiasing off keeps one-pixel lines on whole pixel
    // rows.
    explicit TznLinkCanvasScope(QPainter& canvas) : Canvas(canvas) {
        Canvas.save();
        Canvas.setRenderHint(QPainter::Antialiasing, false);
    }
    ~TznLinkCanvasScope() { Canvas.restore(); }
    TznLinkCanvasScope(const TznLinkCanvasScope&) = delete;
    TznLinkCanvasScope& operator=(const TznLinkCanvasScope&) = delete;

private:
    QPainter& Canvas;
};

// Shapes drawn after this are filled with the brush colour and outlined one pixel wide in the pen
// colour.
void SetShapeStyle(QPainter& canvas, TColor brush, TColor pen) {
    canvas.setBrush(QBrush(ResolveColor(brush), Qt::SolidPattern));
    canvas.setPen(MakePen(pen, 1));
}

// An ellipse within corners a and b, the corner with the larger coordinates lying outside it.
void EllipseBetween(QPainter& canvas, QPoint a, QPoint b) {
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    const int right = std::max(a.x(), b.x());
    const int bottom = std::max(a.y(), b.y());
    // Corners (10, 2) and (18, 10) give a 7 by 7 rectangle at (10, 2).
    canvas.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void Triangle(QPainter& canvas, QPoint a, QPoint b, QPoint c) {
    const QPoint corners[3] = {a, b, c};
    canvas.drawPolygon(corners, 3);
}

// Integer halves, truncated toward zero.
QPoint Middle(QPoint a, QPoint b) { return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2); }

// The flags are drawn first, so the diamond lies on top of them. At size 7 each flag is 7 wide and
// 14 tall, and the diamond reaches 7 from the centre along each axis.
void DrawFlagsAndDiamond(QPainter& canvas, QPoint center, int dir, const TznLinkDrawInfo& link) {
    constexpr int size = 7;
    if (link.LeftAllRows) TznQueryBuilderLinkPainter::DrawLeftFlag(canvas, center, size, dir);
    if (link.RightAllRows) TznQueryBuilderLinkPainter::DrawRightFlag(canvas, center, size, dir);
    TznQueryBuilderLinkPainter::DrawDiamond(canvas, center, size);
}

}  // namespace

// ---- base ----

TznQueryBuilderLinkPainter::TznQueryBuilderLinkPainter(IznLinkPainterOwner* queryBuilder)
    : QueryBuilder(queryBuilder) {}

// Only a real change notifies the owner, so setting the same colour again does not reapply the
// options.
void TznQueryBuilderLinkPainter::SetColor(TColor& field, TColor value) {
    if (field == value) return;
    field = value;
    Changed();
}

void TznQueryBuilderLinkPainter::Changed() {
    // A painter without an owner changes without notifying anyone.
    if (QueryBuilder) QueryBuilder->ApplyOptions();
}

void TznQueryBuilderLinkPainter::DrawLinkLine(QPainter& canvas,
                                              const TznQueryBuilderPointArray& points, TColor color,
                                              int yOffset, int width) {
    canvas.setPen(MakePen(color, width));
    // The width shift and yOffset move the whole polyline, which lets a style draw a band of
    // parallel lines one row apart.
    const QPoint shift = WideShift(width) + QPoint(0, yOffset);
    const QPoint moved[4] = {points[0] + shift, points[1] + shift, points[2] + shift,
                             points[3] + shift};
    canvas.drawPolyline(moved, 4);
}

void TznQueryBuilderLinkPainter::DrawLeftFlag(QPainter& canvas, QPoint c, int s, int d) {
    // With d = 1 the flag spans from the centre to s pixels left of it; with d = -1 it spans to
    // the right.
    const QPoint corners[4] = {{c.x(), c.y() - s},
                               {c.x() - s * d, c.y() - s},
                               {c.x() - s * d, c.y() + s},
                               {c.x(), c.y() + s}};
    canvas.drawPolygon(corners, 4);
}

void TznQueryBuilderLinkPainter::DrawRightFlag(QPainter& canvas, QPoint c, int s, int d) {
    // This is the mirror of DrawLeftFlag: with d = 1 the flag spans to the right of the centre.
    const QPoint corners[4] = {{c.x(), c.y() - s},
                               {c.x() + s * d, c.y() - s},
                               {c.x() + s * d, c.y() + s},
                               {c.x(), c.y() + s}};
    canvas.drawPolygon(corners, 4);
}

void TznQueryBuilderLinkPainter::DrawDiamond(QPainter& canvas, QPoint c, int s) {
    // The four corners lie s away from the centre, up, right, down and left in turn.
    const QPoint corners[4] = {
        {c.x(), c.y() - s}, {c.x() + s, c.y()}, {c.x(), c.y() + s}, {c.x() - s, c.y()}};
    canvas.drawPolygon(corners, 4);
}

// ---- Simple ----

TznQueryBuilderLinkPainterSimple::TznQueryBuilderLinkPainterSimple(
    IznLinkPainterOwner* queryBuilder)
    : TznQueryBuilderLinkPainter(queryBuilder) {}

const TznLinkPainterClass& TznQueryBuilderLinkPainterSimple::Class() {
    // This function-local static is built on the first call and has one address, which is what the
    // registry stores and CreatePainterByClass compares.
    static const TznLinkPainterClass cls{
        "TznQueryBuilderLinkPainterSimple",
        [](IznLinkPainterOwner* qb) -> std::unique_ptr<TznQueryBuilderLinkPainter> {
            return std::make_unique<TznQueryBuilderLinkPainterSimple>(qb);
        }};
    return cls;
}

QString TznQueryBuilderLinkPainterSimple::GetDisplayName() const {
    return QStringLiteral("Simple");
}

void TznQueryBuilderLinkPainterSimple::DrawEndMark(QPainter& canvas, QPoint end, bool out,
                                                   bool allRows) {
    // dir is 1 when the end leaves through its window's right edge, so the mark points outward.
    // The triangle's tip lies on the end with its 8-pixel base 8 pixels out; otherwise an ellipse
    // of the same size is drawn.
    const int dir = out ? 1 : -1;
    const int x = end.x();
    const int y = end.y();
    if (allRows) {
        Triangle(canvas, {x, y}, {x + 8 * dir, y - 4}, {x + 8 * dir, y + 4});
    } else {
        EllipseBetween(canvas, {x, y - 4}, {x + 8 * dir, y + 4});
    }
}

void TznQueryBuilderLinkPainterSimple::Paint(QPainter& canvas,
                                             const TznQueryBuilderPointArray& points, bool focused,
                                             bool leftOut, bool rightOut,
                                             const TznLinkDrawInfo& link) const {
    TznLinkCanvasScope scope(canvas);
    // A focused link's line is two pixels wide.
    DrawLinkLine(canvas, points, LinkColor, 0, focused ? 2 : 1);
    SetShapeStyle(canvas, LinkShapesColor, LinkColor);
    DrawEndMark(canvas, points[0], leftOut, link.LeftAllRows);
    DrawEndMark(canvas, points[3], rightOut, link.RightAllRows);
}

// ---- MS SQL ----

TznQueryBuilderLinkPainterMSSQL::TznQueryBuilderLinkPainterMSSQL(IznLinkPainterOwner* queryBuilder)
    : TznQueryBuilderLinkPainter(queryBuilder) {}

const TznLinkPainterClass& TznQueryBuilderLinkPainterMSSQL::Class() {
    static const TznLinkPainterClass cls{
        "TznQueryBuilderLinkPainterMSSQL",
        [](IznLinkPainterOwner* qb) -> std::unique_ptr<TznQueryBuilderLinkPainter> {
            return std::make_unique<TznQueryBuilderLinkPainterMSSQL>(qb);
        }};
    return cls;
}

QString TznQueryBuilderLinkPainterMSSQL::GetDisplayName() const {
    return QStringLiteral("MS SQL Style");
}

void TznQueryBuilderLinkPainterMSSQL::Paint(QPainter& canvas,
                                            const TznQueryBuilderPointArray& points, bool focused,
                                            bool /*leftOut*/, bool /*rightOut*/,
                                            const TznLinkDrawInfo& link) const {
    TznLinkCanvasScope scope(canvas);
    // Three link-colour lines at offsets -1 to 1 form a three-pixel band, with border lines at -2
    // and +2. Focus thickens only the lower border.
    DrawLinkLine(canvas, points, LinkColor, -1, 1);
    DrawLinkLine(canvas, points, LinkColor, 0, 1);
    DrawLinkLine(canvas, points, LinkColor, 1, 1);
    DrawLinkLine(canvas, points, LinkBorderColor, -2, 1);
    DrawLinkLine(canvas, points, LinkBorderColor, 2, focused ? 2 : 1);
    SetShapeStyle(canvas, focused ? LinkColorFocused : LinkColor, LinkBorderColor);
    const QPoint center = Middle(points[1], points[2]);
    // dir is -1 when the left end lies right of the right end, which turns the flags the other
    // way.
    const int dir = points[0].x() > points[3].x() ? -1 : 1;
    DrawFlagsAndDiamond(canvas, center, dir, link);
}

// ---- Access ----

TznQueryBuilderLinkPainterAccess::TznQueryBuilderLinkPainterAccess(
    IznLinkPainterOwner* queryBuilder)
    : TznQueryBuilderLinkPainter(queryBuilder) {}

const TznLinkPainterClass& TznQueryBuilderLinkPainterAccess::Class() {
    static const TznLinkPainterClass cls{
        "TznQueryBuilderLinkPainterAccess",
        [](IznLinkPainterOwner* qb) -> std::unique_ptr<TznQueryBuilderLinkPainter> {
            return std::make_unique<TznQueryBuilderLinkPainterAccess>(qb);
        }};
    return cls;
}

QString TznQueryBuilderLinkPainterAccess::GetDisplayName() const {
    return QStringLiteral("Access Style");
}

void TznQueryBuilderLinkPainterAccess::SetMarkStyle(TznMarkStyle value) {
    if (MarkStyle == value) return;
    MarkStyle = value;
    Changed();
}

void TznQueryBuilderLinkPainterAccess::DrawCardinality(QPainter& canvas, QPoint point,
                                                       TznLinkCardinalityMark kind) {
    // Any other mark kind draws nothing.
    if (kind != lcmOne && kind != lcmMany) return;
    const QImage& mark = kind == lcmOne ? CardinalityOneMark() : CardinalityManyMark();
    // The mark is centred on the point horizontally, with its bottom 4 pixels above it. A 16-pixel
    // mark at (40, 30) lands at (32, 10).
    canvas.drawImage(QPoint(point.x() - mark.width() / 2, point.y() - mark.height() - 4), mark);
}

void TznQueryBuilderLinkPainterAccess::DrawEndMark(QPainter& canvas, QPoint end, bool out,
                                                   bool allRows) {
    const int dir = out ? 1 : -1;
    const int x = end.x();
    const int y = end.y();
    if (allRows) {
        // These marks are smaller than the Simple style's: a triangle 4 pixels deep and an ellipse
        // 6 wide.
        Triangle(canvas, {x, y}, {x + 4 * dir, y - 4}, {x + 4 * dir, y + 4});
    } else {
        EllipseBetween(canvas, {x, y - 3}, {x + 6 * dir, y + 3});
    }
}

void TznQueryBuilderLinkPainterAccess::DrawEndMarks(QPainter& canvas,
                                                    const TznQueryBuilderPointArray& points,
                                                    bool leftOut, bool rightOut,
                                                    const TznLinkDrawInfo& link) const {
    // The end marks are filled and outlined in the link colour.
    SetShapeStyle(canvas, LinkColor, LinkColor);
    DrawEndMark(canvas, points[0], leftOut, link.LeftAllRows);
    DrawEndMark(canvas, points[3], rightOut, link.RightAllRows);
}

void TznQueryBuilderLinkPainterAccess::DrawMiddleMarks(QPainter& canvas,
                                                       const TznQueryBuilderPointArray& points,
                                                       bool focused,
                                                       const TznLinkDrawInfo& link) const {
    SetShapeStyle(canvas, focused ? MarkColorFocused : MarkColor, LinkColor);
    const QPoint center = Middle(points[1], points[2]);
    // The direction comes from the order of the stub points, where the MS SQL style uses the end
    // points.
    const int dir = points[2].x() < points[1].x() ? -1 : 1;
    DrawFlagsAndDiamond(canvas, center, dir, link);
}

void TznQueryBuilderLinkPainterAccess::Paint(QPainter& canvas,
                                             const TznQueryBuilderPointArray& points, bool focused,
                                             bool leftOut, bool rightOut,
                                             const TznLinkDrawInfo& link) const {
    TznLinkCanvasScope scope(canvas);
    DrawLinkLine(canvas, points, LinkColor, 0, focused ? 2 : 1);
    // The stubs are drawn again two pixels wide over the line.
    StrokeLine(canvas, points[0], points[1], LinkColor, 2);
    StrokeLine(canvas, points[3], points[2], LinkColor, 2);
    if (link.LeftCardinality != lcmNone) {
        // Each cardinality mark is placed over the middle of its stub, at the end's height.
        DrawCardinality(canvas, QPoint((points[0].x() + points[1].x()) / 2, points[0].y()),
                        link.LeftCardinality);
    }
    if (link.RightCardinality != lcmNone) {
        DrawCardinality(canvas, QPoint((points[3].x() + points[2].x()) / 2, points[3].y()),
                        link.RightCardinality);
    }
    // msAccess puts the marks at the ends; every other mark style puts flags and a diamond at the
    // middle.
    if (MarkStyle == msAccess) {
        DrawEndMarks(canvas, points, leftOut, rightOut, link);
    } else {
        DrawMiddleMarks(canvas, points, focused, link);
    }
}

void PaintLinkItem(QPainter& canvas, const TznQueryBuilderLinkPainter& painter,
                   const TznLinkLayout& layout, bool focused, const TznLinkDrawInfo& link) {
    // The translation lets painters work in item coordinates, and the intersected clip keeps their
    // drawing within the bounds. restore undoes both. The margins RecalcBounds adds around the
    // line leave room for the marks.
    canvas.save();
    const QRect bounds = layout.Place.Bounds;
    canvas.translate(bounds.topLeft());
    canvas.setClipRect(QRect(QPoint(0, 0), bounds.size()), Qt::IntersectClip);
    painter.Paint(canvas, layout.Points, focused, layout.Place.LeftOut, layout.Place.RightOut,
                  link);
    canvas.restore();
}

// ---- registry ----

void TznQueryBuilderLinkPainters::RegisterPainter(const TznLinkPainterClass& painterClass) {
    // Only the address is stored, so the class object must outlive the registry. Registering a
    // class twice keeps both entries, and FindClass returns the first.
    Classes.push_back(&painterClass);
}

const TznLinkPainterClass* TznQueryBuilderLinkPainters::FindClass(std::string_view name) const {
    for (const TznLinkPainterClass* cls : Classes) {
        // The match is an exact comparison on the class name.
        if (name == cls->ClassName) return cls;
    }
    return nullptr;
}

std::unique_ptr<TznQueryBuilderLinkPainter> TznQueryBuilderLinkPainters::CreatePainterByName(
    std::string_view name, IznLinkPainterOwner* queryBuilder) const {
    if (const TznLinkPainterClass* cls = FindClass(name)) return cls->Create(queryBuilder);
    // An unknown name falls back to the Access style instead of null. CreatePainterByClass, by
    // contrast, returns null.
    return std::make_unique<TznQueryBuilderLinkPainterAccess>(queryBuilder);
}

std::unique_ptr<TznQueryBuilderLinkPainter> TznQueryBuilderLinkPainters::CreatePainterByClass(
    const TznLinkPainterClass* painterClass, IznLinkPainterOwner* queryBuilder) const {
    if (!painterClass) return nullptr;
    // Only registered classes create painters, and they are matched by pointer, not by name.
    if (std::find(Classes.begin(), Classes.end(), painterClass) == Classes.end()) return nullptr;
    return painterClass->Create(queryBuilder);
}
