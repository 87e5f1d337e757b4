// The visual query builder control: the model's query-builder base turned into a Qt widget.
// It lays out the structure-tree pane, the tree splitter and the page control with one tab
// per query, holds every appearance option the designer's controls read, makes the model's
// controls through its factory, serves the model's user-interface requests with Qt (menus,
// dialogs, deferred work, errors) and guards every Qt entry point that calls the model, so a
// model error reaches the user as a message and never leaves an event handler.
#pragma once

#include <QFrame>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znTreeOptions.h"
#include "designer/widgets/znQBColors.h"
#include "designer/widgets/znQBLayoutBatch.h"
#include "designer/widgets/znQBLinkPainters.h"
#include "designer/widgets/znQBResources.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryTabs.h"
#include "designer/widgets/znUnionNavBar.h"

class QSplitter;
class QMenu;
class IznAddObjectTarget;
class TznAddObjectForm;
class TznAddObjectFormOptions;
class TznQueryBuilder;
class TznQueryTabSheet;
class TznUnionSubQueryTabSheet;

enum TznBorderStyle : std::uint8_t { qbbs3D = 0, qbbsFlat = 1, qbbsUltraFlat = 2, qbbsNone = 3 };
enum TznBkImagePos : std::uint8_t { bkipTopLeft = 0, bkipTile = 1 };
enum TTabStyle : std::uint8_t { tsTabs = 0, tsButtons = 1, tsFlatButtons = 2 };

constexpr TColor clNavy{0x800000u};

// The frame of a pane by the border style; an ultra-flat frame is a 1-pixel line in colour.
void ApplyFrame(QFrame* frame, TznBorderStyle style, TColor color);

// Drag events of the work areas: the sender is the active union part.
using TznDragOverEvent = std::function<void(TznQueryBuilderControlOwner* sender, QObject* source,
                                            int x, int y, bool& accept)>;
using TznDragDropEvent =
    std::function<void(TznQueryBuilderControlOwner* sender, QObject* source, int x, int y)>;

// Opens an address; the desktop's by default, replaced in tests so no browser starts.
using TznUrlOpener = std::function<void(const QString& url)>;
void SetUrlOpener(TznUrlOpener opener);
void OpenUrl(const QString& url);

// A model control over a widget the model asked for. The widget is held weakly: when Qt
// deletes it first (its parent went), the handle only forgets it.
class TznWidgetControl : public IznModelControl {
public:
    explicit TznWidgetControl(QWidget* widget) : Widget(widget) {}
    ~TznWidgetControl() override;
    void SetVisible(bool visible) override;
    bool IsBeingDestroyed() const override { return Widget.isNull(); }
    QWidget* GetWidget() const { return Widget.data(); }

protected:
    // A control made later than its handle (a union part's panel) takes its widget here.
    void SetWidget(QWidget* widget) { Widget = widget; }

private:
    QPointer<QWidget> Widget;
};

// The structure tree. Each node's data is the identity of the model object it stands for.
class TznTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TznTreeView(TznQueryBuilder* control);
    // Selects the first node of the object, else of its nearest owner that has one; muted.
    bool SelectObject(TznQueryBuilderControlOwner* object);
    TznQueryBuilderControlOwner* NodeObject(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* FindNode(const TznQueryBuilderControlOwner* object) const;
    int BusyCount() const { return Busy; }
    // Sizes the column to its widest shown node, indent included, as fitting to contents
    // would; each distinct text is measured once. Fitting to contents laid out the text of
    // every node on each of several passes per load, most of the tree's cost.
    void FitColumn();
    // Held while the nodes are remade: the column is sized once, as the hold ends, if it was
    // asked for meanwhile.
    void HoldFit() { ++FitHeld; }
    void ReleaseFit();
    // The width of the vertical scroll bar the shown nodes need but the view does not show
    // yet; 0 when it shows it, or none is needed.
    int VerticalBarRoom() const;
    // Raised while the tree itself changes the selection.
    struct TBusy {
        explicit TBusy(TznTreeView& tree) : Tree(tree) { ++Tree.Busy; }
        ~TBusy() { --Tree.Busy; }
        TznTreeView& Tree;
    };

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The platform's handling first (a node with children expands or collapses), then the
    // node's object edits its properties.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Enter on the current node does what a double click on it does.
    void keyPressEvent(QKeyEvent* event) override;
    // A new font or style measures the texts again.
    void changeEvent(QEvent* event) override;

private:
    void Change();
    void DoubleClick(QTreeWidgetItem* item);
    TznQueryBuilder* Control;
    int Busy = 0;
    int FitHeld = 0;
    bool FitWanted = false;
    QHash<QString, QSize> TextWidths;  // a node text's size as the delegate sizes it
    qsizetype LastShown = 0;           // nodes shown at the last fit
    int ShownHeight = 0;               // their heights added up
};

// The model's user-interface services in Qt.
class TznQueryBuilderUIServices : public TznWidgetUIServicesBase {
public:
    explicit TznQueryBuilderUIServices(TznQueryBuilder* control) : Control(control) {}
    void PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) override;
    std::unique_ptr<TznQBPropertiesForm> CreatePropertiesForm(TznPropertiesDialogKind kind,
                                                              TznQueryBuilderControlOwner& object,
                                                              TznFormPosition position) override;
    void PlaceForm(TznQBPropertiesForm& form, TznFormPosition position) override;
    void PostDeferred(std::function<void()> work) override;
    void ShowAbout() override;

    // The menu last popped up (deleted when it closes).
    QMenu* GetLastMenu() const { return LastMenu.data(); }
    // Builds a Qt menu from menu data; actions check that their model object still exists.
    QMenu* BuildMenu(TznPopupMenu& menu, QWidget* parent);

    // The dialogs of the kinds the syntax provider names, made by the dialog issues.
    std::function<std::unique_ptr<TznQBPropertiesForm>(TznPropertiesDialogKind,
                                                       TznQueryBuilderControlOwner&)>
        FormMaker;
    // Where the last form was asked to go, and the centre of the top-level window then.
    TznFormPosition LastFormPosition = TznFormPosition::poDesigned;
    QPoint LastFormCenter;

private:
    TznQueryBuilder* Control;
    QPointer<QMenu> LastMenu;
};

// Counts a nested modal run of the control while it lives (dialogs, message boxes).
class TznModalRun {
public:
    explicit TznModalRun(TznQueryBuilder* control);
    ~TznModalRun();
    TznModalRun(const TznModalRun&) = delete;
    TznModalRun& operator=(const TznModalRun&) = delete;

private:
    QPointer<QWidget> Control;
};

// One node of the structure tree as the control describes it before showing it.
struct TznTreeNodeShape {
    int Parent;  // index of the parent node; -1 for a top-level node
    std::string Text;
    std::uint64_t Id;
    bool Unions;
    bool Expand;  // expanded when new
    bool operator==(const TznTreeNodeShape&) const = default;
};

class TznQueryBuilder : public QWidget,
                        public TznQueryBuilderBase,
                        public IznLinkPainterOwner,
                        public IznTreeOptionsHost {
    Q_OBJECT
public:
    explicit TznQueryBuilder(QWidget* parent = nullptr,
                             const TznQueryModelClasses& classes = TznQueryModelClasses::Default());
    ~TznQueryBuilder() override;

    // Re-applies the appearance options, in order: tabs, tree pane, the model's controls.
    void ApplyOptions() override;
    // Repaints the active union part's design area.
    void InvalidateWorkArea();

    // The text is remembered so a failed load can say what failed.
    void SetSQL(std::string_view text);

    // The model's batch holds the widgets' layout work; it runs once when the batch ends.
    void BeginUpdate() override;
    void EndUpdate() override;
    TznLayoutBatch& GetLayoutBatch() { return LayoutBatch; }

    // ---- appearance options ----
    int GetBorderWidth() const { return BorderWidth; }
    void SetBorderWidth(int value);
    TznBorderStyle GetBorderStyle() const { return BorderStyle; }
    void SetBorderStyle(TznBorderStyle value);
    TColor GetBorderColor() const { return BorderColor; }
    void SetBorderColor(TColor value);
    int GetSplitterHeight() const { return SplitterHeight; }
    void SetSplitterHeight(int value);
    int GetTreeSplitterWidth() const { return TreeSplitterWidth; }
    void SetTreeSplitterWidth(int value);
    TColor GetTableColor() const { return TableColor; }
    void SetTableColor(TColor value);
    const QFont& GetTableFont() const { return TableFont; }
    void SetTableFont(const QFont& font);
    const QImage& GetBkImage() const { return BkImage; }
    void SetBkImage(const QImage& image);
    TznBkImagePos GetBkImagePos() const { return BkImagePos; }
    void SetBkImagePos(TznBkImagePos value);
    TznBkImageDarkness GetBkImageDarkness() const { return BkImageDarkness; }
    void SetBkImageDarkness(TznBkImageDarkness value);
    TColor GetBkColor() const { return BkColor; }
    void SetBkColor(TColor value);
    bool GetTabHotTrack() const { return TabHotTrack; }
    void SetTabHotTrack(bool value);
    TTabStyle GetTabStyle() const { return TabStyle; }
    void SetTabStyle(TTabStyle value);
    TznTreeOptions& GetTreeOptions() { return TreeOptions; }
    void SetTreeOptions(const TznTreeOptions& options) { TreeOptions.Assign(options); }

    // ---- link drawing style ----
    TznQueryBuilderLinkPainter* GetLinkPainter() const { return LinkPainter.get(); }
    void SetLinkPainter(std::unique_ptr<TznQueryBuilderLinkPainter> painter);
    // The painter links draw with: the control's, else the default one.
    const TznQueryBuilderLinkPainter& GetEffectiveLinkPainter() const;
    std::string GetLinkPainterClassName() const;
    void SetLinkPainterClassName(const std::string& name);
    const TznLinkPainterClass* GetLinkPainterClass() const;
    void SetLinkPainterClass(const TznLinkPainterClass* painterClass);

    // ---- add-objects dialog ----
    // Appearance and remembered size of the dialog; the setter copies (Assign).
    TznAddObjectFormOptions& GetAddObjectFormOptions() { return *AddObjectFormOptions; }
    void SetAddObjectFormOptions(const TznAddObjectFormOptions& options);
    // The dialog, once made (by the first ShowAddObjectDialog).
    TznAddObjectForm* GetAddObjectForm() const;
    QWidget* GetAddObjectFormWidget() const;
    // Makes the dialog on first use, runs it modally, then refreshes the SQL builders. A missing
    // provider raises before the dialog shows.
    void ShowAddObjectDialog() override;
    // Where the dialog adds: the active union part's add operations (nothing without one).
    // A host or test may put its own target here; without one it is the active sub-query's
    // active union part.
    std::function<IznAddObjectTarget*()> AddObjectTargetProvider;
    IznAddObjectTarget* GetAddObjectTarget();

    // ---- drag and drop from the design areas ----
    TznDragOverEvent OnDragOver;
    TznDragDropEvent OnDragDrop;
    // The work areas forward here; a field list of a datasource is refused.
    bool DoDragOver(QObject* source, int x, int y);
    void DoDragDrop(QObject* source, int x, int y);
    // A source the work areas refuse (the datasource field lists register themselves).
    static bool IsFieldListSource(QObject* source);

    // ---- user interface ----
    TznQueryBuilderUIServices& GetServices() { return Services; }
    // Errors reach the user here; a message box owned by the control unless replaced.
    std::function<void(const QString& message)> ErrorReport;
    void ReportError(const QString& message);
    // Runs model work from a Qt entry point: a model error becomes a message.
    template <class F>
    void Guard(F&& work) noexcept {
        try {
            work();
        } catch (const std::exception& e) {
            ReportError(QString::fromStdString(e.what()));
        } catch (...) {
            ReportError(QStringLiteral("Unknown error"));
        }
    }
    // Nested modal runs; a deferred load waits while any is open.
    int GetModalCount() const { return ModalCount; }
    void BeginModal();
    void EndModal();
    // Runs one piece of deferred work (queued by the services).
    void RunDeferredWork(const std::function<void()>& work);
    bool IsLoadWaiting() const { return LoadWaiting; }

    // ---- widgets ----
    QFrame* GetTreePanel() const { return TreePanel; }
    QFrame* GetInnerTreePanel() const { return InnerTreePanel; }
    TznTreeView* GetTreeView() const { return TreeView; }
    QSplitter* GetTreeSplitter() const { return TreeSplitter; }
    TznQueryBuiderPageControl* GetPageControl() const { return PageControl; }
    TznQueryTabSheet* FindTab(const TznQueryBuilderControlOwner* subQuery) const;
    // A new tab is found by its query from now on.
    void RememberTab(TznQueryTabSheet* sheet);
    TznUnionSubQueryTabSheet* GetActivePanel() const;
    // The query objects as the tree shows them: main query first, then sub-queries in order.
    std::vector<TznQueryBuilderControlOwner*> QueryObjects() const;
    // The nearest query or sub-query an object belongs to.
    static TznQueryBuilderControlOwner* QueryOf(TznQueryBuilderControlOwner* object);
    // A model object still alive under this control (menus and queued work check this).
    bool IsLiveObject(const TznQueryBuilderControlOwner* object) const;
    // The identity of a model object, never reused while the control lives.
    std::uint64_t ObjectId(const TznQueryBuilderControlOwner* object);
    TznQueryBuilderControlOwner* ObjectById(std::uint64_t id) const;
    int GetTreeRebuildCount() const { return TreeRebuilds; }
    int GetApplyCount() const { return ApplyCount; }

    // Sets the tabs' captions from their queries; inside a batch, once when it ends.
    void RefreshCaptions(const std::vector<TznQueryTabSheet*>& tabs);
    // Puts the control's Tab stops in the order of its layout, one after another from the
    // structure tree on: the query tabs, then on each query's page its union bar, and for each
    // union part the design area, its windows and the grid. Widgets are made as the model
    // needs them, long after the host placed its own after the control; without this they
    // came after the host's. Inside a batch, once when it ends.
    void OrderTabChain();

    void SelectInTree(TznQueryBuilderControlOwner* object) override;
    void RebuildTree() override;
    void ModelObjectGone(TznQueryBuilderControlOwner* object) override;

protected:
    void ShowActiveSubQuery() override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    friend class TznQueryBuilderFactory;
    void BeforeDestruction();
    void SyncModelControls();
    void ApplyTreePaneFrame();
    void RebuildTreeNow();
    // A rebuild once the current event is handled: an object the tree shows went outside a
    // change notification (a derived table's query goes after its datasource's).
    void QueueTreeRebuild();
    // Widens the tree pane once, at the first load shown, to the widest node (at most a third
    // of the control).
    void FitTreePane();

    int BorderWidth = 0;
    TznBorderStyle BorderStyle = qbbs3D;
    TColor BorderColor = clNavy;
    int SplitterHeight = 3;
    int TreeSplitterWidth = 2;
    TColor TableColor = clWindow;
    QFont TableFont;
    QImage BkImage;
    TznBkImagePos BkImagePos = bkipTopLeft;
    TznBkImageDarkness BkImageDarkness = bgidWhite;
    TColor BkColor = clWhite;
    bool TabHotTrack = false;
    TTabStyle TabStyle = tsTabs;
    TznTreeOptions TreeOptions;
    std::unique_ptr<TznQueryBuilderLinkPainter> LinkPainter;
    std::unique_ptr<TznAddObjectFormOptions> AddObjectFormOptions;
    std::unique_ptr<IznAddObjectTarget> ActivePartTarget;
    QPointer<QWidget> AddObjectForm;

    TznQueryBuilderUIServices Services;
    TznLayoutBatch LayoutBatch;
    std::unique_ptr<IznControlFactory> Factory;
    QFrame* TreePanel = nullptr;
    QFrame* InnerTreePanel = nullptr;
    TznTreeView* TreeView = nullptr;
    QSplitter* TreeSplitter = nullptr;
    TznQueryBuiderPageControl* PageControl = nullptr;

    int ModalCount = 0;
    bool LoadWaiting = false;
    std::vector<std::function<void()>> WaitingWork;
    std::string LastSetText;
    std::vector<QPointer<TznQueryTabSheet>> CaptionQueue;
    // Each query's tab; an entry whose tab went stays until a sweep.
    std::unordered_map<const TznQueryBuilderControlOwner*, QPointer<TznQueryTabSheet>> Tabs;
    bool InRebuild = false;
    bool TreeRebuildQueued = false;
    bool TreePaneFitWanted = false;
    bool TreePaneFitted = false;
    int TreeRebuilds = 0;
    // What the tree shows, node by node in the order they are made, and the item of each.
    std::vector<TznTreeNodeShape> TreeShape;
    std::vector<QTreeWidgetItem*> TreeItems;
    int ApplyCount = 0;
    std::unordered_map<const TznQueryBuilderControlOwner*, std::uint64_t> Ids;
    std::unordered_map<std::uint64_t, TznQueryBuilderControlOwner*> ById;
    std::uint64_t NextId = 1;
    bool Destroyed = false;
};
