// The query builder control's pages: the page control and its tab bar, a query tab per query
// and sub-query with its union navigation bar placed in a corner of the active design area,
// and a union part's panel (design area above, criteria pane below). Kept apart from the
// control, which makes them and applies its options to them.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "designer/model/znQBControlOwner.h"
#include "designer/widgets/znQBResources.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znUnionNavBar.h"

class QSplitter;
class TznQueryBuilder;
class TznQueryTabSheet;

// The page control's tab bar. A tab added or renamed lays out every tab, measuring each
// caption: a load adding hundreds of tabs did that for each. While held (during a batch of the
// control) every tab measures as the first one measured, and the tabs are laid out for real
// once, when the hold ends, before anything paints.
class TznQueryTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TznQueryTabBar(QWidget* parent);
    void Hold() { ++Held; }
    void Release();

protected:
    QSize tabSizeHint(int index) const override;

private:
    int Held = 0;
    mutable QSize HeldSize;
};

// The page control: a tab change makes that page's sub-query active.
class TznQueryBuiderPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TznQueryBuiderPageControl(TznQueryBuilder* control);
    TznQueryBuilder* GetControl() const { return Control; }
    TznQueryTabSheet* SheetAt(int index) const;
    TznQueryTabBar* GetTabBar() const { return TabBar; }

private:
    void Leaving();
    void Change(int index);
    TznQueryBuilder* Control;
    TznQueryTabBar* TabBar;
};

// A union part's panel: the work-area pane above, the splitter and the columns pane below.
class TznUnionSubQueryTabSheet : public QFrame, public IznDesignerComponent {
    Q_OBJECT
public:
    TznUnionSubQueryTabSheet(TznQueryBuilderControlOwner& part, TznQueryBuilder* control,
                             QWidget* parent);
    TznQueryBuilderControlOwner* GetModelOwner() const override { return Part; }
    TznQueryBuilderControlOwner* GetPart() const { return Part; }
    TznQueryBuilderWorkArea* GetWorkArea() const { return WorkArea; }
    QFrame* GetWorkAreaPanel() const { return WorkAreaPanel; }
    QFrame* GetColumnsPane() const { return ColumnsPane; }
    QWidget* GetSplitterHandle() const;
    QSplitter* GetSplitter() const { return Splitter; }
    int GetColumnsPaneHeight() const;
    // Frames, border, splitter height, pane visibility and a changed default pane height.
    void ApplyOptions();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A panel first shown after it was sized (a sub-query's tab) takes its pane height now.
    void showEvent(QShowEvent* event) override;

private:
    void SetPaneHeight(int height);
    void ApplyPendingPaneHeight();
    TznQueryBuilderControlOwner* Part;
    TznQueryBuilder* Control;
    QFrame* WorkAreaPanel;
    TznQueryBuilderWorkArea* WorkArea;
    QSplitter* Splitter;
    QFrame* ColumnsPane;
    int AppliedHeight = -1;  // the default height last given to the pane
    bool PaneCut = false;    // the control was too low for it: given again as it grows
};

// A page per query and sub-query; carries the union navigation bar, placed by its corner.
class TznQueryTabSheet : public QWidget, public IznDesignerComponent {
    Q_OBJECT
public:
    TznQueryTabSheet(TznQueryBuilderControlOwner& subQuery, TznQueryBuilder* control);
    ~TznQueryTabSheet() override;
    TznQueryBuilderControlOwner* GetModelOwner() const override { return SubQuery; }
    TznQueryBuilderControlOwner* GetSubQuery() const { return SubQuery; }
    TznUnionNavBar* GetUnionNavBar() const { return NavBar; }
    // The view of the query's union structure the bar shows; kept by the tab.
    void SetNavModel(std::unique_ptr<IznUnionNavModel> model);
    // The panel of the active union part, when its controls exist.
    TznUnionSubQueryTabSheet* GetActivePanel() const;
    void SetActivePanel(TznUnionSubQueryTabSheet* panel);
    void RefreshCaption();
    // Places the navigation bar at the control's corner of the active design area.
    void AlignControls();
    // The panel of a part shown while the tab is not the current page is made when the tab
    // becomes it (nothing is made for a tab never looked at); owner identifies who asked.
    void SetPendingPanel(const void* owner, std::function<void()> make);
    void ForgetPendingPanel(const void* owner);
    void MakePendingPanel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TznQueryBuilder;
    TznQueryBuilderControlOwner* SubQuery;
    TznQueryBuilder* Control;
    TznUnionNavBar* NavBar;
    bool CaptionQueued = false;  // waits in the control's batch for its caption
    std::unique_ptr<IznUnionNavModel> NavModel;
    QPointer<TznUnionSubQueryTabSheet> ActivePanel;
    const void* PendingOwner = nullptr;
    std::function<void()> PendingMake;
};
