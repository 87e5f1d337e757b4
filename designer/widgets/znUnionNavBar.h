// The union navigation bar of a query tab: one row with a "Q" button per union part, the
// operator glyph before every member but the first of its group, and "(" and ")" around each
// bracketed group. A click on a button shows its part, a click on a glyph opens the dialect's
// union operators, and dragging buttons and brackets (through the designer's drag controller)
// reorders members and moves bracket boundaries with the model's moves. The bar keeps no
// union state: every layout reads the structure from its model.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "designer/widgets/znQBLayoutBatch.h"
#include "designer/widgets/znUnionNavModel.h"

class TznUnionButton;
class TznLeftBracket;
class TznRightBracket;
class TznUnionOperator;
class QPainter;

class TznUnionNavBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int BarHeight = 24;

    explicit TznUnionNavBar(QWidget* parent = nullptr);
    ~TznUnionNavBar() override;

    // The structure shown (not owned). makeOwnControls: the bar makes and frees the items
    // itself (SyncControls); otherwise the model's objects make them through the factory.
    void SetModel(IznUnionNavModel* model, bool makeOwnControls);
    IznUnionNavModel* GetModel() const { return Model; }

    // Places the items in visual order, then asks to be re-placed in its corner (OnPlaced).
    // Inside a pause the request waits and runs once when the pause ends; inside a batch of
    // the layout batch given here, once when the batch ends.
    void AlignControls();
    void SetLayoutBatch(TznLayoutBatch* batch) { Batch = batch; }
    void BeginPause() { ++Pause; }
    void EndPause();
    bool IsPaused() const { return Pause > 0; }
    struct TPause {
        explicit TPause(TznUnionNavBar& bar) : Bar(bar) { Bar.BeginPause(); }
        ~TPause() { Bar.EndPause(); }
        TznUnionNavBar& Bar;
    };
    // 4 + the widths of the visible items.
    int GetRequiredWidth() const;
    // The widest the bar may be (its reference rectangle's width; below 0: no limit). When its
    // items do not fit, the bar takes that width and shows scroll buttons at its ends; the
    // items then scroll between them.
    void SetAvailableWidth(int width);
    int GetAvailableWidth() const { return Available; }
    bool IsScrolling() const { return Scrolling; }
    // How far the items are scrolled, in pixels from the first; kept within the items.
    int GetScrollOffset() const { return Scroll; }
    void ScrollBy(int pixels);
    // The part of the bar where items show: between the scroll buttons when they show.
    QRect ItemArea() const;
    // The scroll buttons, shown only while the items do not fit.
    QToolButton* GetScrollBackButton() const { return ScrollBack; }
    QToolButton* GetScrollOnButton() const { return ScrollOn; }
    // Visible here means shown by the model: an item that lies outside the part of the bar its
    // parent shows is hidden as a widget but still placed and counted. A union of thousands of
    // parts made as many shown widgets, and the window's repaint looked at every sibling of
    // each, in time growing with the square of the parts.
    bool IsItemShown(const QWidget* item) const;
    void SetItemVisible(QWidget* item, bool visible);
    // Shows the shown items that lie in view and hides those that do not; the query tab runs it
    // whenever it places the bar.
    void ShowItemsInView();
    // The glyph of member shows its operator only where one is written: not before the first
    // member of a group.
    void UpdateOperatorControl(TznNavMember member);

    // Makes the missing items and frees those whose member left the structure.
    void SyncControls();

    TznUnionButton* GetButton(TznNavMember part) const;
    TznLeftBracket* GetLeftBracket(TznNavMember group) const;
    TznRightBracket* GetRightBracket(TznNavMember group) const;
    TznUnionOperator* GetOperatorControl(TznNavMember member) const;
    // The one button down: pressing or checking another lets this one up. Kept by the bar
    // rather than a button group, whose removal of a button scans all its buttons.
    TznUnionButton* GetDownButton() const { return Down.data(); }
    // The items placed by the last layout that are visible, left to right.
    std::vector<QWidget*> VisibleItems() const;
    // The visible items as text, e.g. "Q u ( Q u Q ) u Q".
    QString DumpItems() const;
    int GetLayoutCount() const { return LayoutCount; }

    // Runs a drop of source on target (a bar item) as one paused batch of moves.
    void Drop(TznNavItem target, QObject* source);
    // What a widget is as a drag source.
    static TznNavItem ItemOf(const QObject* source);

    // ---- keyboard ----
    // The bar is one stop of the Tab chain; the arrow keys, Home and End move the keyboard
    // from item to item, Space and Enter show a button's part or open a glyph's operators,
    // and the Menu key opens the item's menu. The item the keyboard is on: the one the keys
    // last moved to, else the active part's button.
    QWidget* GetKeyboardItem() const;
    // Whether the item shows the keyboard's frame (the bar has the focus and is on it).
    bool HasKeyboardOn(const QWidget* item) const;
    // Draws the keyboard's frame on an item that has it.
    void PaintKeyboardFrame(QWidget* item, QPainter& painter) const;

    // Runs after every layout: the query tab re-places the bar in its corner.
    std::function<void()> OnPlaced;
    // Model errors raised from an event handler end here (the control shows them).
    std::function<void(const QString&)> ReportError;
    // Runs work from an event handler; an error goes to ReportError.
    template <class F>
    void Guard(F&& work) noexcept {
        try {
            work();
        } catch (const std::exception& e) {
            Report(QString::fromStdString(e.what()));
        } catch (...) {
            Report(QStringLiteral("Unknown error"));
        }
    }

private:
    friend class TznUnionButton;
    friend class TznBracket;
    friend class TznLeftBracket;
    friend class TznRightBracket;
    friend class TznUnionOperator;
    struct TItems {
        QPointer<TznUnionButton> Button;
        QPointer<TznLeftBracket> Left;
        QPointer<TznRightBracket> Right;
        QPointer<TznUnionOperator> Glyph;
    };
    void Register(TznNavMember member, QWidget* item);
    void Unregister(TznNavMember member, QWidget* item);
    void ButtonToggled(TznUnionButton* button, bool down);
    void Report(const QString& message);
    // Moves the items to their places for the scroll offset; with keepActive the offset first
    // changes as little as brings the active part's button into the item area.
    void PlaceItems(bool keepActive);
    // The keyboard goes to an item, which scrolls into view.
    void MoveKeyboardTo(QWidget* item);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The keyboard's request opens the menu of the item the keyboard is on.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    IznUnionNavModel* Model = nullptr;
    TznLayoutBatch* Batch = nullptr;
    bool OwnControls = false;
    QPointer<TznUnionButton> Down;
    std::unordered_map<TznNavMember, TItems> Items;
    std::vector<QPointer<QWidget>> Placed;
    std::vector<int> PlacedX;  // each placed item's left edge with the items unscrolled
    int ContentWidth = 0;      // the shown items side by side
    int Available = -1;
    int Scroll = 0;
    bool Scrolling = false;
    QToolButton* ScrollBack = nullptr;
    QToolButton* ScrollOn = nullptr;
    int Pause = 0;
    bool LayoutWanted = false;
    std::unordered_set<const QWidget*> OffView;  // shown items hidden as they lie out of view
    int LayoutCount = 0;
    QPointer<QWidget> KeyItem;  // where the keys last moved the keyboard
};

// The button of a union part: press shows the part, a move of more than 4 pixels drags it.
class TznUnionButton : public QToolButton {
    Q_OBJECT
public:
    TznUnionButton(TznUnionNavBar* bar, TznNavMember part);
    ~TznUnionButton() override;
    TznNavMember GetPart() const { return Part; }
    TznUnionNavBar* GetBar() const { return Bar; }
    // The press being tracked for a drag start; X is -10 when none is.
    QPoint GetPressPoint() const { return Press; }
    // The inherited click, then the part becomes its query's active part.
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The button down stays down when clicked, as in an exclusive group.
    void nextCheckState() override;

private:
    QPointer<TznUnionNavBar> Bar;
    TznNavMember Part;
    QPoint Press{-10, 0};
};

// A bracket of a bracketed group: a press drags it once past the drag threshold.
class TznBracket : public QLabel {
    Q_OBJECT
public:
    static constexpr int BracketWidth = 10;
    TznNavMember GetGroup() const { return Group; }
    TznUnionNavBar* GetBar() const { return Bar; }

protected:
    TznBracket(TznUnionNavBar* bar, TznNavMember group, const QString& caption);
    // The menu this bracket shows: the group's, unless a side has its own.
    virtual IznUnionNavModel::TMenuKind MenuKind() const {
        return IznUnionNavModel::TMenuKind::Group;
    }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void RegisterAsTarget(TznNavItemKind kind);

    QPointer<TznUnionNavBar> Bar;
    TznNavMember Group;

private:
    bool Pressed = false;
    QPoint PressGlobal;
};

class TznLeftBracket : public TznBracket {
    Q_OBJECT
public:
    TznLeftBracket(TznUnionNavBar* bar, TznNavMember group);
    ~TznLeftBracket() override;

protected:
    IznUnionNavModel::TMenuKind MenuKind() const override {
        return IznUnionNavModel::TMenuKind::LeftBracket;
    }
};

class TznRightBracket : public TznBracket {
    Q_OBJECT
public:
    TznRightBracket(TznUnionNavBar* bar, TznNavMember group);
    ~TznRightBracket() override;

protected:
    IznUnionNavModel::TMenuKind MenuKind() const override {
        return IznUnionNavModel::TMenuKind::RightBracket;
    }
};

// The 16 x 16 glyph of a member's union operator; a click opens the dialect's operators.
class TznUnionOperator : public QWidget {
    Q_OBJECT
public:
    static constexpr int GlyphSide = 16;
    TznUnionOperator(TznUnionNavBar* bar, TznNavMember member);
    ~TznUnionOperator() override;
    TznNavMember GetMember() const { return Member; }

    // Stores a changed text ("union" for an empty one), then caption, layout and repaint.
    void SetOperatorText(const std::string& text);
    void SetOperatorAll(bool all);
    const std::string& GetOperatorText() const { return OperatorText; }
    bool GetOperatorAll() const { return OperatorAll; }
    // Caption: the operator's first letter in lower case, "a" after it for ALL; hint: the
    // operator in lower case, " all" after it for ALL.
    void UpdateCaption();
    const QString& GetCaption() const { return Caption; }
    QString GetHint() const { return toolTip(); }
    // Fills the shared menu with the dialect's operators (the current one ticked) and gives it.
    TznPopupMenu* GetPopupMenu();
    // The operators' menu under the glyph, as a click opens it.
    void OpenMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowMenu(QPoint global);
    QPointer<TznUnionNavBar> Bar;
    TznNavMember Member;
    std::string OperatorText = "union";
    bool OperatorAll = false;
    QString Caption;
};
