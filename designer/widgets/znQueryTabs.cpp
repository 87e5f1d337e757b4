// The page control, its tab bar, the query tabs with the placing of their union navigation
// bar, and the union parts' panels.
#include "designer/widgets/znQueryTabs.h"

#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryBuilder.h"

// ---- page control ----

TznQueryTabBar::TznQueryTabBar(QWidget* parent) : QTabBar(parent) {
    // As the page control's own bar is made.
    setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    setDrawBase(false);
}

QSize TznQueryTabBar::tabSizeHint(int index) const {
    if (Held == 0) return QTabBar::tabSizeHint(index);
    // Tabs of text alone share one height, which places the pages; widths wait for the end.
    if (!HeldSize.isValid()) HeldSize = QTabBar::tabSizeHint(index);
    return HeldSize;
}

void TznQueryTabBar::Release() {
    if (Held <= 0 || --Held > 0) return;
    HeldSize = QSize();
    // Setting a caption lays the tabs out again, now with their real sizes.
    if (count() > 0) setTabText(0, tabText(0));
}

TznQueryBuiderPageControl::TznQueryBuiderPageControl(TznQueryBuilder* control)
    : QTabWidget(control), Control(control), TabBar(new TznQueryTabBar(this)) {
    // Connected before the page control's own switch of pages, so it runs first.
    connect(TabBar, &QTabBar::currentChanged, this, &TznQueryBuiderPageControl::Leaving);
    setTabBar(TabBar);
    connect(this, &QTabWidget::currentChanged, this, &TznQueryBuiderPageControl::Change);
}

TznQueryTabSheet* TznQueryBuiderPageControl::SheetAt(int index) const {
    return qobject_cast<TznQueryTabSheet*>(widget(index));
}

void TznQueryBuiderPageControl::Leaving() {
    // A cell being edited on the page left would commit as the page hides, in the middle of
    // the switch, and the commit may free queries, the one of the page coming among them: it
    // commits before the switch begins.
    QWidget* page = currentWidget();
    if (!page) return;
    for (QPointer<TznQueryBuilderSelectListControl> grid :
         page->findChildren<TznQueryBuilderSelectListControl*>())
        if (grid) grid->CommitAndCloseEditor();
}

void TznQueryBuiderPageControl::Change(int index) {
    TznQueryTabSheet* sheet = SheetAt(index);
    if (!sheet || !Control) return;
    sheet->MakePendingPanel();
    Control->Guard([&] { Control->SetActiveSubQuery(sheet->GetSubQuery()); });
}

// ---- union part panel ----

TznUnionSubQueryTabSheet::TznUnionSubQueryTabSheet(TznQueryBuilderControlOwner& part,
                                                   TznQueryBuilder* control, QWidget* parent)
    : QFrame(parent), Part(&part), Control(control) {
    setFrameStyle(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setChildrenCollapsible(false);
    layout->addWidget(Splitter);
    WorkAreaPanel = new QFrame(Splitter);
    auto* workLayout = new QVBoxLayout(WorkAreaPanel);
    workLayout->setContentsMargins(0, 0, 0, 0);
    WorkArea = new TznQueryBuilderWorkArea(this, control);
    workLayout->addWidget(WorkArea);
    ColumnsPane = new QFrame(Splitter);
    ColumnsPane->setMinimumHeight(20);
    auto* columnsLayout = new QVBoxLayout(ColumnsPane);
    columnsLayout->setContentsMargins(0, 0, 0, 0);
    Splitter->addWidget(WorkAreaPanel);
    Splitter->addWidget(ColumnsPane);
    // The columns pane keeps its height when the control grows; the design area takes the rest.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    // A height the user drags to is the pane's own: a cut default no longer comes back.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { PaneCut = false; });
}

QWidget* TznUnionSubQueryTabSheet::GetSplitterHandle() const { return Splitter->handle(1); }

int TznUnionSubQueryTabSheet::GetColumnsPaneHeight() const { return ColumnsPane->height(); }

void TznUnionSubQueryTabSheet::SetPaneHeight(int height) {
    const int total = Splitter->height();
    if (total <= 0 || !Splitter->isVisible()) {
        // Not laid out yet: the height is given on the first resize while shown.
        AppliedHeight = -1;
        return;
    }
    // The design area keeps a quarter of the control; a taller pane waits for it to grow.
    const int limit = Control->height() * 6 / 8;
    PaneCut = height > limit;
    height = std::min(height, limit);
    const int handle = ColumnsPane->isVisible() ? Splitter->handleWidth() : 0;
    Splitter->setSizes({std::max(total - height - handle, 1), height});
}

void TznUnionSubQueryTabSheet::ApplyOptions() {
    if (!Control) return;
    layout()->setContentsMargins(Control->GetBorderWidth(), Control->GetBorderWidth(),
                                 Control->GetBorderWidth(), Control->GetBorderWidth());
    ApplyFrame(WorkAreaPanel, Control->GetBorderStyle(), Control->GetBorderColor());
    ApplyFrame(ColumnsPane, Control->GetBorderStyle(), Control->GetBorderColor());
    Splitter->setHandleWidth(Control->GetSplitterHeight());
    const bool columns = Control->GetColumnsPaneVisible();
    ColumnsPane->setVisible(columns);
    Splitter->handle(1)->setVisible(columns);
    // Only a changed default resizes the pane, so a height the user dragged survives.
    const int def = Control->GetDefColumnsPaneHeight();
    if (def != AppliedHeight) {
        AppliedHeight = def;
        SetPaneHeight(def ? def : Control->height() * 3 / 8);
    }
}

void TznUnionSubQueryTabSheet::ApplyPendingPaneHeight() {
    if ((AppliedHeight < 0 || PaneCut) && Control && Splitter->height() > 0 &&
        Splitter->isVisible()) {
        const int def = Control->GetDefColumnsPaneHeight();
        AppliedHeight = def;
        SetPaneHeight(def ? def : Control->height() * 3 / 8);
    }
}

void TznUnionSubQueryTabSheet::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ApplyPendingPaneHeight();
}

void TznUnionSubQueryTabSheet::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Sized while hidden, the splitter was not shown yet when the resize came.
    ApplyPendingPaneHeight();
}

// ---- query tab ----

TznQueryTabSheet::TznQueryTabSheet(TznQueryBuilderControlOwner& subQuery,
                                   TznQueryBuilder* control)
    : QWidget(nullptr), SubQuery(&subQuery), Control(control) {
    NavBar = new TznUnionNavBar(this);
    if (control) NavBar->SetLayoutBatch(&control->GetLayoutBatch());
    // Every layout of the bar changes its width: it goes back to its corner.
    NavBar->OnPlaced = [this] { AlignControls(); };
    NavBar->ReportError = [this](const QString& message) {
        if (Control) Control->ReportError(message);
    };
}

TznQueryTabSheet::~TznQueryTabSheet() {
    // The bar goes before the model view it reads.
    delete NavBar;
}

void TznQueryTabSheet::SetNavModel(std::unique_ptr<IznUnionNavModel> model) {
    NavBar->SetModel(model.get(), false);
    NavModel = std::move(model);
}

TznUnionSubQueryTabSheet* TznQueryTabSheet::GetActivePanel() const { return ActivePanel.data(); }

void TznQueryTabSheet::SetActivePanel(TznUnionSubQueryTabSheet* panel) {
    if (ActivePanel && ActivePanel != panel) ActivePanel->hide();
    ActivePanel = panel;
    if (panel) {
        panel->setGeometry(rect());
        panel->show();
    }
    AlignControls();
}

void TznQueryTabSheet::SetPendingPanel(const void* owner, std::function<void()> make) {
    PendingOwner = owner;
    PendingMake = std::move(make);
}

void TznQueryTabSheet::ForgetPendingPanel(const void* owner) {
    if (PendingOwner != owner) return;
    PendingOwner = nullptr;
    PendingMake = nullptr;
}

void TznQueryTabSheet::MakePendingPanel() {
    if (!PendingMake) return;
    const std::function<void()> make = std::move(PendingMake);
    PendingOwner = nullptr;
    PendingMake = nullptr;
    if (Control) Control->Guard(make);
}

void TznQueryTabSheet::RefreshCaption() {
    auto* pages = qobject_cast<QTabWidget*>(parentWidget() ? parentWidget()->parentWidget()
                                                           : nullptr);
    if (!pages || !Control) return;
    Control->RefreshCaptions({this});
}

void TznQueryTabSheet::AlignControls() {
    if (!Control) return;
    if (Control->GetLayoutBatch().Defer(this, TznLayoutBatch::TKind::Tab,
                                        [this] { AlignControls(); }))
        return;
    QRect reference = rect();
    if (TznUnionSubQueryTabSheet* panel = ActivePanel.data()) {
        panel->setGeometry(rect());
        QWidget* viewport = panel->GetWorkArea()->viewport();
        reference = QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
        // A bar that is not showing still takes its room, so the corner stays put.
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (!panel->GetWorkArea()->verticalScrollBar()->isVisible())
            reference.setRight(reference.right() - extent);
        if (!panel->GetWorkArea()->horizontalScrollBar()->isVisible())
            reference.setBottom(reference.bottom() - extent);
    }
    // Never wider than the reference: the bar scrolls its items instead, and leaves room for
    // the first column of windows, whose captions it would cover.
    const int room = std::min(Control->GetDefaultTableWidth() + 30, reference.width() / 2);
    NavBar->SetAvailableWidth(std::max(reference.width() - room, 0));
    const int w = NavBar->width();
    const int h = NavBar->height();
    int left = reference.left();
    int top = reference.top();
    switch (Control->GetUnionNavBarPos()) {
        case TznUnionNavBarPosition::unbTopRight:
            left = reference.right() + 1 - w;
            break;
        case TznUnionNavBarPosition::unbTopLeft:
            break;
        case TznUnionNavBarPosition::unbBottomRight:
            left = reference.right() + 1 - w;
            top = reference.bottom() + 1 - h;
            break;
        case TznUnionNavBarPosition::unbBottomLeft:
            top = reference.bottom() + 1 - h;
            break;
    }
    NavBar->setGeometry(left, top, w, h);
    NavBar->raise();
    NavBar->ShowItemsInView();
}

void TznQueryTabSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AlignControls();
}

void TznQueryTabSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AlignControls();
}
