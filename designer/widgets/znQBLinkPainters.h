// Link drawing styles: a painter draws one link from its four points and the few facts of the
// link that change its look (all-rows flags, cardinality marks, focus). Three styles exist,
// chosen by the control through a registry of painter classes by class or class name. A
// painter belongs to at most one control, which it asks to re-apply its options when one of
// its colours changes.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "designer/widgets/znQBColors.h"
#include "designer/widgets/znQBLinkGeometry.h"

class QPainter;
class QImage;

// Which end marks a link carries, numbered as the link model numbers its cardinalities.
enum TznLinkCardinalityMark : std::uint8_t { lcmNone = 0, lcmOne = 1, lcmMany = 2 };

// What a painter needs of a link; the link item fills it from the link model.
struct TznLinkDrawInfo {
    bool LeftAllRows = false;
    bool RightAllRows = false;
    TznLinkCardinalityMark LeftCardinality = lcmNone;
    TznLinkCardinalityMark RightCardinality = lcmNone;
};

enum TznMarkStyle : std::uint8_t { msAccess = 0, msEnterpriseManager = 1 };

// The control a painter belongs to, as far as the painter needs it.
class IznLinkPainterOwner {
public:
    virtual ~IznLinkPainterOwner() = default;
    // Re-applies the control's options so its links are repainted with the new look.
    virtual void ApplyOptions() = 0;
};

class TznQueryBuilderLinkPainter;

// A painter class: its name and its constructor, as a class reference.
struct TznLinkPainterClass {
    const char* ClassName;
    std::unique_ptr<TznQueryBuilderLinkPainter> (*Create)(IznLinkPainterOwner* queryBuilder);
};

class TznQueryBuilderLinkPainter {
public:
    explicit TznQueryBuilderLinkPainter(IznLinkPainterOwner* queryBuilder);
    virtual ~TznQueryBuilderLinkPainter() = default;
    TznQueryBuilderLinkPainter(const TznQueryBuilderLinkPainter&) = delete;
    TznQueryBuilderLinkPainter& operator=(const TznQueryBuilderLinkPainter&) = delete;

    // Draws one link through its four points (in the canvas's coordinates). An override draws
    // without antialiasing and leaves the canvas's state as it found it.
    virtual void Paint(QPainter& canvas, const TznQueryBuilderPointArray& points, bool focused,
                       bool leftOut, bool rightOut, const TznLinkDrawInfo& link) const = 0;
    // The style's name as the user sees it.
    virtual QString GetDisplayName() const = 0;
    // The class this painter was made from.
    virtual const TznLinkPainterClass& GetClass() const = 0;

    IznLinkPainterOwner* GetQueryBuilder() const { return QueryBuilder; }

    TColor GetMarkColor() const { return MarkColor; }
    void SetMarkColor(TColor value) { SetColor(MarkColor, value); }
    TColor GetMarkColorFocused() const { return MarkColorFocused; }
    void SetMarkColorFocused(TColor value) { SetColor(MarkColorFocused, value); }

    // The drawing steps the styles are made of.
    // The polyline through the points, each moved down by yOffset, in color with a pen width.
    static void DrawLinkLine(QPainter& canvas, const TznQueryBuilderPointArray& points,
                             TColor color, int yOffset, int width);
    // Filled square-ended flags on the side of the left or right end, with the current brush
    // and pen; dir is +1 or -1.
    static void DrawLeftFlag(QPainter& canvas, QPoint center, int size, int dir);
    static void DrawRightFlag(QPainter& canvas, QPoint center, int size, int dir);
    static void DrawDiamond(QPainter& canvas, QPoint center, int size);

protected:
    // Stores a changed colour and has the owning control re-apply its options.
    void SetColor(TColor& field, TColor value);
    void Changed();

    TColor MarkColor = clBtnFace;
    TColor MarkColorFocused = clBtnShadow;

private:
    IznLinkPainterOwner* QueryBuilder;
};

// Thin line, round ends (arrowheads for all rows), white shapes.
class TznQueryBuilderLinkPainterSimple : public TznQueryBuilderLinkPainter {
public:
    explicit TznQueryBuilderLinkPainterSimple(IznLinkPainterOwner* queryBuilder);
    static const TznLinkPainterClass& Class();

    void Paint(QPainter& canvas, const TznQueryBuilderPointArray& points, bool focused,
               bool leftOut, bool rightOut, const TznLinkDrawInfo& link) const override;
    QString GetDisplayName() const override;
    const TznLinkPainterClass& GetClass() const override { return Class(); }

    TColor GetLinkColor() const { return LinkColor; }
    void SetLinkColor(TColor value) { SetColor(LinkColor, value); }
    TColor GetLinkShapesColor() const { return LinkShapesColor; }
    void SetLinkShapesColor(TColor value) { SetColor(LinkShapesColor, value); }

    // A circle of 8 touching the window edge, or an arrowhead for an end with all rows.
    static void DrawEndMark(QPainter& canvas, QPoint end, bool out, bool allRows);

private:
    TColor LinkColor = clBlack;
    TColor LinkShapesColor = clWhite;
};

// A three-pixel band between border lines, flags and a diamond in the middle.
class TznQueryBuilderLinkPainterMSSQL : public TznQueryBuilderLinkPainter {
public:
    explicit TznQueryBuilderLinkPainterMSSQL(IznLinkPainterOwner* queryBuilder);
    static const TznLinkPainterClass& Class();

    void Paint(QPainter& canvas, const TznQueryBuilderPointArray& points, bool focused,
               bool leftOut, bool rightOut, const TznLinkDrawInfo& link) const override;
    QString GetDisplayName() const override;
    const TznLinkPainterClass& GetClass() const override { return Class(); }

    TColor GetLinkColor() const { return LinkColor; }
    void SetLinkColor(TColor value) { SetColor(LinkColor, value); }
    TColor GetLinkColorFocused() const { return LinkColorFocused; }
    void SetLinkColorFocused(TColor value) { SetColor(LinkColorFocused, value); }
    TColor GetLinkBorderColor() const { return LinkBorderColor; }
    void SetLinkBorderColor(TColor value) { SetColor(LinkBorderColor, value); }

private:
    TColor LinkColor = clBlack;
    TColor LinkColorFocused = clBtnShadow;
    TColor LinkBorderColor = clBlack;
};

// Thick stubs with cardinality marks above them; end marks or middle marks by MarkStyle.
class TznQueryBuilderLinkPainterAccess : public TznQueryBuilderLinkPainter {
public:
    explicit TznQueryBuilderLinkPainterAccess(IznLinkPainterOwner* queryBuilder);
    static const TznLinkPainterClass& Class();

    void Paint(QPainter& canvas, const TznQueryBuilderPointArray& points, bool focused,
               bool leftOut, bool rightOut, const TznLinkDrawInfo& link) const override;
    QString GetDisplayName() const override;
    const TznLinkPainterClass& GetClass() const override { return Class(); }

    TColor GetLinkColor() const { return LinkColor; }
    void SetLinkColor(TColor value) { SetColor(LinkColor, value); }
    TznMarkStyle GetMarkStyle() const { return MarkStyle; }
    void SetMarkStyle(TznMarkStyle value);

    // The cardinality mark centred above a stub, its bottom 4 pixels above the line.
    static void DrawCardinality(QPainter& canvas, QPoint point, TznLinkCardinalityMark kind);
    // A dot of 6 touching the window edge, or a small arrowhead for an end with all rows.
    static void DrawEndMark(QPainter& canvas, QPoint end, bool out, bool allRows);
    void DrawEndMarks(QPainter& canvas, const TznQueryBuilderPointArray& points, bool leftOut,
                      bool rightOut, const TznLinkDrawInfo& link) const;
    void DrawMiddleMarks(QPainter& canvas, const TznQueryBuilderPointArray& points, bool focused,
                         const TznLinkDrawInfo& link) const;

private:
    TColor LinkColor = clBlack;
    TznMarkStyle MarkStyle = msAccess;
};

// Paints a laid-out link as its item in the design area does: at the item's place and clipped
// to it. The middle marks of a link that loops round one side reach past the item's sides and
// are cut there, as the item's bounds leave them no more room.
void PaintLinkItem(QPainter& canvas, const TznQueryBuilderLinkPainter& painter,
                   const TznLinkLayout& layout, bool focused, const TznLinkDrawInfo& link);

// The registry of painter classes, searched in registration order.
class TznQueryBuilderLinkPainters {
public:
    void RegisterPainter(const TznLinkPainterClass& painterClass);
    // A painter of the first class named exactly so; an Access painter when none is.
    std::unique_ptr<TznQueryBuilderLinkPainter> CreatePainterByName(
        std::string_view name, IznLinkPainterOwner* queryBuilder) const;
    // A painter of the class when it is registered, else none.
    std::unique_ptr<TznQueryBuilderLinkPainter> CreatePainterByClass(
        const TznLinkPainterClass* painterClass, IznLinkPainterOwner* queryBuilder) const;
    // The class of a name, or none.
    const TznLinkPainterClass* FindClass(std::string_view name) const;

    std::size_t Count() const { return Classes.size(); }
    const TznLinkPainterClass& Item(std::size_t index) const { return *Classes.at(index); }

private:
    std::vector<const TznLinkPainterClass*> Classes;
};
