// The query builder control, its structure tree, control factory and user-interface services
// (the pages are in znQueryTabs). The model makes its controls
// through the factory here; the control keeps the tabs in step with the model's sub-queries
// after every change and re-applies its options to every panel it made.
#include "designer/widgets/znQueryBuilder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <climits>

#include "designer/model/znLink.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znAddObjectForm.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znDatasourceProps.h"
#include "designer/widgets/znQBAbout.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryNavModel.h"

namespace {

TznUrlOpener& UrlOpenerSlot() {
    static TznUrlOpener opener;
    return opener;
}

constexpr int IdRole = Qt::UserRole + 1;
constexpr int UnionsNodeRole = Qt::UserRole + 2;

bool IsQueryClass(TznModelObjectClass c) {
    return c == TznModelObjectClass::Query || c == TznModelObjectClass::SubQuery;
}

// A page of the page control: the page control shows it, the model does not.
class TznPageControlHandle : public TznWidgetControl {
public:
    using TznWidgetControl::TznWidgetControl;
    void SetVisible(bool) override {}
    // The query asks its tab for its caption and its navigation bar's layout.
    void Repaint() override {
        if (auto* sheet = qobject_cast<TznQueryTabSheet*>(GetWidget())) {
            sheet->RefreshCaption();
            sheet->GetUnionNavBar()->AlignControls();
        }
    }
};

// An item of a navigation bar: a union part's button or a group's bracket, or a member's
// operator glyph. Any change the model announces on it is a new layout of the bar, which reads
// the state (down button, glyph text and visibility) from the model itself.
class TznNavItemHandle : public TznWidgetControl {
public:
    TznNavItemHandle(QWidget* item, TznUnionNavBar* bar, TznNavMember member)
        : TznWidgetControl(item), Bar(bar), Member(member) {}
    void SetVisible(bool visible) override {
        if (!Bar) {
            TznWidgetControl::SetVisible(visible);
            return;
        }
        Bar->SetItemVisible(GetWidget(), visible);
        Bar->AlignControls();
    }
    void Repaint() override {
        if (!Bar) return;
        Bar->UpdateOperatorControl(Member);
        if (QWidget* item = GetWidget()) item->update();
        Bar->AlignControls();
    }

private:
    QPointer<TznUnionNavBar> Bar;
    TznNavMember Member;
};

// A union part's panel: the model shows the active part's panel, which the tab then lays out.
// The grid's model handle: the list writes its cell texts through it into the grid's adapter.
class TznSelectListGridHandle : public TznWidgetControl, public IznSelectListGrid {
public:
    explicit TznSelectListGridHandle(TznQueryBuilderSelectListControl* grid)
        : TznWidgetControl(grid), Grid(grid) {}
    void SetRowCount(int count) override { if (Grid) Grid->GridModel()->SetRowCount(count); }
    void SetColCount(int count) override { if (Grid) Grid->GridModel()->SetColCount(count); }
    void SetCell(int col, int row, const std::string& text) override {
        if (Grid) Grid->GridModel()->SetCell(col, row, text);
    }
    void UpdateEditor() override { if (Grid) Grid->GridModel()->UpdateEditor(); }
    int GetCurrentRow() const override { return Grid ? Grid->GridModel()->GetCurrentRow() : -1; }
    void SetCurrentRow(int row) override { if (Grid) Grid->GridModel()->SetCurrentRow(row); }
    // Makes a cell current (grid numbering: row 1 and column 1 are the first data cells).
    void MoveTo(int row, int col) {
        if (!Grid) return;
        TznSelectListGridModel* model = Grid->GridModel();
        if (row < 1 || row > model->rowCount() || col < 1 || col > model->columnCount()) return;
        Grid->setCurrentIndex(model->index(row - 1, col - 1));
        Grid->scrollTo(Grid->currentIndex());
    }

private:
    QPointer<TznQueryBuilderSelectListControl> Grid;
};

// Whether the object's controls, or those of an object above it, are being destroyed, or the
// object is going.
bool ControlsGoing(const TznQueryBuilderControlOwner* object) {
    for (const TznQueryBuilderControlOwner* at = object; at; at = at->GetOwner())
        if (at->IsDestroying() || at->IsDestroyingControls()) return true;
    return false;
}

// A union part's panel, made when the part is first shown: a part never shown costs only its
// model (a union of thousands of parts made as many panels, design areas and grids up front).
// The part's windows, links and grid need the panel, so the part's content makes its controls
// again once the panel exists.
class TznPartPanelHandle : public TznWidgetControl {
public:
    TznPartPanelHandle(TznQueryBuilderControlOwner& part, TznQueryTabSheet* tab,
                       TznQueryBuilder* control)
        : TznWidgetControl(nullptr), Part(&part), Tab(tab), Control(control) {}
    ~TznPartPanelHandle() override {
        if (Tab) Tab->ForgetPendingPanel(this);
    }
    bool IsBeingDestroyed() const override { return Made && !GetWidget(); }
    void SetVisible(bool visible) override {
        // A tab that becomes current while its query's controls go (another tab went with
        // them) shows nothing: a panel made now would make windows nothing frees.
        if (visible && ControlsGoing(Part)) return;
        if (visible && !Made && Tab && Control &&
            Control->GetPageControl()->currentWidget() != Tab.data()) {
            // Its tab is not the page shown: made when it is.
            Tab->SetPendingPanel(this, [this] { SetVisible(true); });
            return;
        }
        if (Tab) Tab->ForgetPendingPanel(this);
        if (!visible && !Made) return;
        if (visible && !Made) Make();
        auto* panel = qobject_cast<TznUnionSubQueryTabSheet*>(GetWidget());
        if (!panel) return;
        if (visible && Tab) {
            Tab->SetActivePanel(panel);
            // A panel made hidden gets its columns pane height once it is laid out.
            panel->ApplyOptions();
        } else
            panel->setVisible(visible);
        if (visible && MakeContent) {
            MakeContent = false;
            TznLayoutBatch& batch = Control->GetLayoutBatch();
            batch.Begin();
            std::exception_ptr error;
            RunKeepingFirstError(error, [&] {
                for (int i = 0; i < Part->GetChildCount(); ++i) {
                    TznQueryBuilderControlOwner* child = Part->GetChild(i);
                    child->DestroyControls();
                    child->CreateControls();
                }
            });
            RunKeepingFirstError(error, [&] { batch.End(); });
            if (error) std::rethrow_exception(error);
        }
    }

private:
    void Make() {
        Made = true;
        if (!Tab || !Control) return;
        auto* panel = new TznUnionSubQueryTabSheet(*Part, Control, Tab);
        panel->hide();
        panel->setGeometry(Tab->rect());
        panel->ApplyOptions();
        SetWidget(panel);
        Control->OrderTabChain();
        // Made while the part makes its controls, the content's come next anyway; made later,
        // the content made its controls without a panel (none) and makes them again in it.
        MakeContent = Part->AreControlsCreated();
    }

    TznQueryBuilderControlOwner* Part;
    QPointer<TznQueryTabSheet> Tab;
    QPointer<TznQueryBuilder> Control;
    bool Made = false;
    bool MakeContent = false;
};

}  // namespace

void SetUrlOpener(TznUrlOpener opener) { UrlOpenerSlot() = std::move(opener); }

void OpenUrl(const QString& url) {
    if (UrlOpenerSlot()) {
        UrlOpenerSlot()(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void ApplyFrame(QFrame* frame, TznBorderStyle style, TColor color) {
    switch (style) {
        case qbbs3D:
            frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            frame->setLineWidth(1);
            break;
        case qbbsFlat:
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            frame->setLineWidth(1);
            break;
        case qbbsUltraFlat: {
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            frame->setLineWidth(1);
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, ResolveColor(color));
            frame->setPalette(palette);
            break;
        }
        case qbbsNone:
            frame->setFrameStyle(QFrame::NoFrame);
            break;
    }
}

// ---- model control handles ----

TznWidgetControl::~TznWidgetControl() {
    if (QWidget* widget = Widget.data()) delete widget;
}

void TznWidgetControl::SetVisible(bool visible) {
    if (QWidget* widget = Widget.data()) widget->setVisible(visible);
}

// ---- factory ----

class TznQueryBuilderFactory : public IznControlFactory {
public:
    explicit TznQueryBuilderFactory(TznQueryBuilder* control) : Control(control) {}

    std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                   int index) override {
        const TznModelObjectClass kind = owner.GetModelObjectClass();
        if (IsQueryClass(kind) && index == 0) {
            auto* sheet = new TznQueryTabSheet(owner, Control);
            Control->PageControl->insertTab(TabPlace(owner), sheet, QString());
            Control->RememberTab(sheet);
            sheet->RefreshCaption();
            if (auto* query = dynamic_cast<TznSubQuery*>(&owner))
                sheet->SetNavModel(std::make_unique<TznQueryNavModel>(*query));
            Control->OrderTabChain();
            return std::make_unique<TznPageControlHandle>(sheet);
        }
        if ((kind == TznModelObjectClass::UnionSubQuery && (index == 1 || index == 2)) ||
            (kind == TznModelObjectClass::UnionGroup && index >= 0 && index <= 2))
            return CreateNavItem(owner, index);
        if (kind == TznModelObjectClass::UnionSubQuery && index == 0) {
            TznQueryBuilderControlOwner* query = TznQueryBuilder::QueryOf(&owner);
            TznQueryTabSheet* tab = query ? Control->FindTab(query) : nullptr;
            if (!tab) return nullptr;
            return std::make_unique<TznPartPanelHandle>(owner, tab, Control);
        }
        if (index == 0 && IsDatasourceClass(kind))
            return CreateDatasourceWindow(static_cast<TznDatasource&>(owner));
        if (index == 0 && kind == TznModelObjectClass::Link)
            return CreateLinkItem(static_cast<TznLink&>(owner));
        if (index == 0 && kind == TznModelObjectClass::SelectList)
            return CreateSelectListGrid(static_cast<TznSelectList&>(owner));
        // Navigation items come with their widgets.
        return nullptr;
    }

private:
    // Tabs follow the model's order of queries: a new tab goes after the tab of the nearest
    // query before its own. A load makes hundreds of tabs in that order, one after another, so
    // the queries' places are kept between calls and the nearest earlier query usually has the
    // last tab: no call reads every query or every tab.
    int TabPlace(const TznQueryBuilderControlOwner& owner) {
        TznQueryBuilderControlOwner* main = Control->GetMainQuery();
        if (&owner == main) return 0;
        const std::vector<TznQueryBuilderControlOwner*>& queries = Control->GetSubQueries();
        auto place = Places.find(&owner);
        if (place == Places.end() || place->second >= queries.size() ||
            queries[place->second] != &owner) {
            Places.clear();
            for (std::size_t i = 0; i < queries.size(); ++i) Places.emplace(queries[i], i);
            place = Places.find(&owner);
        }
        TznQueryTabSheet* before = nullptr;
        if (place != Places.end())
            for (std::size_t i = place->second; i-- > 0 && !before;)
                if (queries[i] != main) before = Control->FindTab(queries[i]);
        if (!before && main) before = Control->FindTab(main);
        if (!before) return 0;
        TznQueryBuiderPageControl* pages = Control->PageControl;
        if (pages->count() > 0 && pages->widget(pages->count() - 1) == before)
            return pages->count();
        return pages->indexOf(before) + 1;
    }

    static bool IsDatasourceClass(TznModelObjectClass kind) {
        return kind == TznModelObjectClass::Datasource ||
               kind == TznModelObjectClass::DataSourceObject ||
               kind == TznModelObjectClass::DataSourceQuery;
    }

    // The criteria grid fills the columns pane of its union part's panel.
    std::unique_ptr<IznModelControl> CreateSelectListGrid(TznSelectList& list) {
        TznQueryBuilderControlOwner* part = list.GetUnionSubQuery();
        if (!part) part = list.GetOwner();
        auto* handle = part ? dynamic_cast<TznWidgetControl*>(part->GetControl(0)) : nullptr;
        auto* panel = handle ? qobject_cast<TznUnionSubQueryTabSheet*>(handle->GetWidget()) : nullptr;
        if (!panel) return nullptr;
        auto* grid = new TznQueryBuilderSelectListControl(list, Control, panel->GetColumnsPane());
        panel->GetColumnsPane()->layout()->addWidget(grid);
        Control->OrderTabChain();
        return std::make_unique<TznSelectListGridHandle>(grid);
    }

    // The design area of the union part an object belongs to, when the part's panel exists.
    static TznQueryBuilderWorkArea* WorkAreaOf(TznQueryBuilderControlOwner& object) {
        TznQueryBuilderControlOwner* part = object.GetUnionSubQuery();
        auto* handle = part ? dynamic_cast<TznWidgetControl*>(part->GetControl(0)) : nullptr;
        auto* panel = handle ? qobject_cast<TznUnionSubQueryTabSheet*>(handle->GetWidget())
                             : nullptr;
        return panel ? panel->GetWorkArea() : nullptr;
    }

    // The window with its field list; the datasource fills and places it (its InitControl).
    std::unique_ptr<IznModelControl> CreateDatasourceWindow(TznDatasource& datasource) {
        TznQueryBuilderWorkArea* area = WorkAreaOf(datasource);
        if (!area) return nullptr;
        auto handle = std::make_unique<TznDatasourceControlHandle>(
            new TznQueryBuilderDataSourceControl(datasource, area));
        Control->OrderTabChain();
        return handle;
    }

    // On the owning query's bar: a part's button (1) and glyph (2), a group's "(" (0), ")" (1)
    // and glyph (2).
    std::unique_ptr<IznModelControl> CreateNavItem(TznQueryBuilderControlOwner& owner, int index) {
        auto* member = dynamic_cast<TznQueryBase*>(&owner);
        TznQueryTabSheet* tab =
            member && member->GetOwningQuery() ? Control->FindTab(member->GetOwningQuery()) : nullptr;
        if (!tab) return nullptr;
        TznUnionNavBar* bar = tab->GetUnionNavBar();
        const TznNavMember handle = TznQueryNavModel::Handle(member);
        QWidget* item = nullptr;
        if (index == 2)
            item = new TznUnionOperator(bar, handle);
        else if (member->IsGroup())
            item = index == 0 ? static_cast<QWidget*>(new TznLeftBracket(bar, handle))
                              : new TznRightBracket(bar, handle);
        else
            item = new TznUnionButton(bar, handle);
        return std::make_unique<TznNavItemHandle>(item, bar, handle);
    }

    std::unique_ptr<IznModelControl> CreateLinkItem(TznLink& link) {
        TznQueryBuilderWorkArea* area = WorkAreaOf(link);
        if (!area) return nullptr;
        auto* item = new TznQueryBuilderLinkControl(link, area);
        item->RequestRealign();
        return std::make_unique<TznLinkControlHandle>(item);
    }

    TznQueryBuilder* Control;
    // Where each query stood in the model's list when last read.
    std::unordered_map<const TznQueryBuilderControlOwner*, std::size_t> Places;
};

// ---- tree view ----

TznTreeView::TznTreeView(TznQueryBuilder* control) : QTreeWidget(nullptr), Control(control) {
    setHeaderHidden(true);
    setFrameStyle(QFrame::NoFrame);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible when the tree loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    setExpandsOnDoubleClick(true);
    // Long node texts scroll rather than being cut: the column takes the widest shown node.
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TznTreeView::Change);
    connect(this, &QTreeWidget::itemExpanded, this, &TznTreeView::FitColumn);
    connect(this, &QTreeWidget::itemCollapsed, this, &TznTreeView::FitColumn);
}

void TznTreeView::ReleaseFit() {
    if (FitHeld > 0 && --FitHeld == 0 && FitWanted) FitColumn();
}

void TznTreeView::FitColumn() {
    if (FitHeld > 0) {
        FitWanted = true;
        return;
    }
    FitWanted = false;
    QAbstractItemModel* nodes = model();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int indent = indentation();
    const int rootLevel = rootIsDecorated() ? 1 : 0;
    // Texts no longer shown are dropped now and then, so the cache stays near the tree's size.
    if (TextWidths.size() > 2 * LastShown + 4096) TextWidths.clear();
    int shown = 0, height = 0;
    int width = header()->sectionSizeHint(0);
    // The shown nodes: those whose ancestors are all expanded. An explicit stack, as the
    // nesting is the query's.
    std::vector<std::pair<QModelIndex, int>> stack;
    for (int row = nodes->rowCount() - 1; row >= 0; --row)
        stack.emplace_back(nodes->index(row, 0), rootLevel);
    while (!stack.empty()) {
        const auto [index, level] = stack.back();
        stack.pop_back();
        if (isRowHidden(index.row(), index.parent())) continue;
        ++shown;
        const QString text = index.data(Qt::DisplayRole).toString();
        auto found = TextWidths.constFind(text);
        if (found == TextWidths.constEnd())
            found = TextWidths.insert(text, itemDelegateForIndex(index)->sizeHint(option, index));
        width = std::max(width, level * indent + found->width());
        height += found->height();
        if (isExpanded(index))
            for (int row = nodes->rowCount(index) - 1; row >= 0; --row)
                stack.emplace_back(nodes->index(row, 0, index), level + 1);
    }
    LastShown = shown;
    ShownHeight = height;
    width = std::clamp(width, header()->minimumSectionSize(), header()->maximumSectionSize());
    if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
}

void TznTreeView::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        TextWidths.clear();
        FitColumn();
    }
}

void TznTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt signals the double click before it expands; the dialog must come after.
    QTreeWidgetItem* item =
        event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    const QPersistentModelIndex node = item ? indexFromItem(item) : QModelIndex();
    QTreeWidget::mouseDoubleClickEvent(event);
    if (node.isValid()) DoubleClick(itemFromIndex(node));
}

int TznTreeView::VerticalBarRoom() const {
    const QScrollBar* bar = verticalScrollBar();
    if (bar->isVisible() || verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
        return 0;
    // The view lays its nodes out later and only then shows the bar it needs.
    return ShownHeight > viewport()->height() ? bar->sizeHint().width() : 0;
}

void TznTreeView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && currentItem()) {
        // Activation does what a double click does: the node's object edits its properties.
        event->accept();
        DoubleClick(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

TznQueryBuilderControlOwner* TznTreeView::NodeObject(const QTreeWidgetItem* item) const {
    if (!item || !Control) return nullptr;
    return Control->ObjectById(item->data(0, IdRole).toULongLong());
}

QTreeWidgetItem* TznTreeView::FindNode(const TznQueryBuilderControlOwner* object) const {
    if (!object || !Control) return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<TznTreeView*>(this)); *it; ++it)
        if (NodeObject(*it) == object) return *it;
    return nullptr;
}

bool TznTreeView::SelectObject(TznQueryBuilderControlOwner* object) {
    TBusy busy(*this);
    for (TznQueryBuilderControlOwner* o = object; o; o = o->GetOwner()) {
        if (QTreeWidgetItem* item = FindNode(o)) {
            setCurrentItem(item);
            return true;
        }
    }
    return false;
}

void TznTreeView::Change() {
    if (Busy > 0 || !Control) return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* clicked = selected.first();
    TznQueryBuilderControlOwner* object = NodeObject(clicked);
    if (!object) return;
    const std::uint64_t clickedId = clicked->data(0, IdRole).toULongLong();
    const bool clickedUnions = clicked->data(0, UnionsNodeRole).toBool();
    const TznModelObjectClass kind = object->GetModelObjectClass();
    Control->Guard([&] {
        switch (kind) {
            case TznModelObjectClass::Query:
            case TznModelObjectClass::SubQuery:
                Control->SetActiveSubQuery(object);
                break;
            case TznModelObjectClass::UnionSubQuery:
            case TznModelObjectClass::Datasource:
            case TznModelObjectClass::DataSourceObject:
            case TznModelObjectClass::DataSourceQuery:
            case TznModelObjectClass::SelectItem:
            case TznModelObjectClass::SelectList: {
                // The part's query becomes active and shows the part.
                auto* part = dynamic_cast<TznUnionSubQuery*>(
                    kind == TznModelObjectClass::UnionSubQuery ? object
                                                               : object->GetUnionSubQuery());
                TznSubQuery* query = part ? part->GetOwningQuery() : nullptr;
                if (!query) break;
                Control->SetActiveSubQuery(query);
                query->SetActivePart(part);
                // A row moves its part's grid to the row, first column.
                if (auto* row = dynamic_cast<TznSelectItem*>(object))
                    if (TznSelectList* list = row->GetSelectList())
                        if (auto* grid = dynamic_cast<TznSelectListGridHandle*>(list->GetGrid()))
                            grid->MoveTo(list->IndexOfRow(row) + 1, sgcOutput);
                break;
            }
            default:
                break;  // group and FROM nodes
        }
    });
    // Activating the query selects its node; the node the user chose stays selected.
    TBusy busy(*this);
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->data(0, IdRole).toULongLong() == clickedId &&
            (*it)->data(0, UnionsNodeRole).toBool() == clickedUnions) {
            if (currentItem() != *it) setCurrentItem(*it);
            break;
        }
}

void TznTreeView::DoubleClick(QTreeWidgetItem* item) {
    if (Busy > 0 || !item || !Control) return;
    TznQueryBuilderControlOwner* object = NodeObject(item);
    if (!object) return;
    Control->Guard([&] {
        TznModalRun run(Control);
        object->EditProperties(TznFormPosition::poMainFormCenter);
    });
}

void TznTreeView::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

// ---- services ----

QMenu* TznQueryBuilderUIServices::BuildMenu(TznPopupMenu& menu, QWidget* parent) {
    auto* root = new QMenu(parent);
    // Entries are copied: the menu data may be refilled while this menu is still open.
    struct TLevel {
        QMenu* Menu;
        const std::vector<std::unique_ptr<TznMenuItem>>* Items;
    };
    std::vector<TLevel> pending{{root, &menu.Items()}};
    while (!pending.empty()) {
        const TLevel level = pending.back();
        pending.pop_back();
        for (const auto& item : *level.Items) {
            if (item->IsSeparator()) {
                level.Menu->addSeparator();
                continue;
            }
            const QString caption = QString::fromStdString(item->Caption);
            if (!item->Items.empty()) {
                QMenu* sub = level.Menu->addMenu(caption);
                sub->setEnabled(item->Enabled);
                pending.push_back({sub, &item->Items});
                continue;
            }
            QAction* action = level.Menu->addAction(caption);
            action->setEnabled(item->Enabled);
            if (item->Checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (item->Default) {
                QFont bold = action->font();
                bold.setBold(true);
                action->setFont(bold);
                if (level.Menu == root) root->setDefaultAction(action);
            }
            auto copy = std::make_shared<TznMenuItem>();
            copy->Caption = item->Caption;
            copy->Default = item->Default;
            copy->Checked = item->Checked;
            copy->Enabled = item->Enabled;
            copy->Object = item->Object;
            copy->OnClick = item->OnClick;
            const std::uint64_t id = item->Object ? Control->ObjectId(item->Object) : 0;
            QPointer<TznQueryBuilder> control(Control);
            QObject::connect(action, &QAction::triggered, action, [copy, id, control] {
                if (!control) return;
                // The object may have gone while the menu was open.
                if (id != 0 && !control->ObjectById(id)) return;
                control->Guard([&] { copy->Click(); });
            });
        }
    }
    return root;
}

void TznQueryBuilderUIServices::PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) {
    if (LastMenu) LastMenu->close();
    QMenu* qmenu = BuildMenu(menu, Control);
    qmenu->setAttribute(Qt::WA_DeleteOnClose);
    LastMenu = qmenu;
    qmenu->popup(QPoint(screenPoint.X, screenPoint.Y));
}

std::unique_ptr<TznQBPropertiesForm> TznQueryBuilderUIServices::CreatePropertiesForm(
    TznPropertiesDialogKind kind, TznQueryBuilderControlOwner& object, TznFormPosition position) {
    if (!FormMaker) return nullptr;
    std::unique_ptr<TznQBPropertiesForm> form = FormMaker(kind, object);
    if (form) PlaceForm(*form, position);
    return form;
}

void TznQueryBuilderUIServices::PlaceForm(TznQBPropertiesForm& form, TznFormPosition position) {
    LastFormPosition = position;
    QWidget* top = Control->window();
    LastFormCenter = top->geometry().center();
    auto* widget = dynamic_cast<QWidget*>(&form);
    if (!widget) return;
    if (position == TznFormPosition::poMainFormCenter ||
        position == TznFormPosition::poOwnerFormCenter) {
        widget->adjustSize();
        QRect frame = widget->frameGeometry();
        frame.moveCenter(LastFormCenter);
        widget->move(frame.topLeft());
    }
}

void TznQueryBuilderUIServices::PostDeferred(std::function<void()> work) {
    QPointer<TznQueryBuilder> control(Control);
    QMetaObject::invokeMethod(
        Control,
        [control, work = std::move(work)] {
            if (control) control->RunDeferredWork(work);
        },
        Qt::QueuedConnection);
}

void TznQueryBuilderUIServices::ShowAbout() {
    TznModalRun run(Control);
    TfZnQBAboutForm form(Control);
    form.exec();
}

TznModalRun::TznModalRun(TznQueryBuilder* control) : Control(control) {
    if (control) control->BeginModal();
}

TznModalRun::~TznModalRun() {
    if (auto* control = qobject_cast<TznQueryBuilder*>(Control.data())) control->EndModal();
}

// ---- the control ----

TznQueryBuilder::TznQueryBuilder(QWidget* parent, const TznQueryModelClasses& classes)
    : QWidget(parent), TznQueryBuilderBase(classes), TreeOptions(this), Services(this) {
    SetUIServices(&Services);
    // The property dialogs the SQL-92 dialect names by kind; a host may put its own here.
    Services.FormMaker = [this](TznPropertiesDialogKind kind, TznQueryBuilderControlOwner& object) {
        return znMakePropertiesForm(kind, object, this);
    };
    Factory = std::make_unique<TznQueryBuilderFactory>(this);
    SetControlFactory(Factory.get());
    setAutoFillBackground(true);
    // Every element with a right-click menu opens it for the Menu key and Shift+F10 too.
    EnableKeyboardMenus(this);
    AddObjectFormOptions = std::make_unique<TznAddObjectFormOptions>(this);
    // A metadata refresh makes the add-objects dialog fill its lists again.
    GetMetadataLists().OnMetadataReloading = [this] { AddObjectFormOptions->ListsLoaded = false; };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreeSplitter = new QSplitter(Qt::Horizontal, this);
    TreeSplitter->setChildrenCollapsible(false);
    TreeSplitter->setOpaqueResize(true);
    layout->addWidget(TreeSplitter);

    TreePanel = new QFrame(TreeSplitter);
    TreePanel->setFrameStyle(QFrame::NoFrame);
    auto* treeLayout = new QVBoxLayout(TreePanel);
    InnerTreePanel = new QFrame(TreePanel);
    treeLayout->addWidget(InnerTreePanel);
    auto* innerLayout = new QVBoxLayout(InnerTreePanel);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    TreeView = new TznTreeView(this);
    innerLayout->addWidget(TreeView);
    PageControl = new TznQueryBuiderPageControl(this);
    TreeSplitter->addWidget(TreePanel);
    TreeSplitter->addWidget(PageControl);
    TreeSplitter->setStretchFactor(0, 0);
    TreeSplitter->setStretchFactor(1, 1);
    // 120 pixels of the 8-point font: as much text at the font in use.
    const int tree = ScaledToFont(120, TreeView->font());
    TreeSplitter->setSizes({tree, std::max(300 - tree, 180)});
    TreePanel->setMinimumWidth(40);

    LinkPainter = GetLinkPainters().CreatePainterByName("TznQueryBuilderLinkPainterAccess", this);
    resize(300, 280);
    Width = 300;
    Height = 280;
    // Qt needs no native window: the model's controls are made now.
    CreateModelControls();
    ApplyOptions();
}

TznQueryBuilder::~TznQueryBuilder() { BeforeDestruction(); }

void TznQueryBuilder::BeforeDestruction() {
    if (Destroyed) return;
    Destroyed = true;
    // The model's widgets go while the model and Qt's children both still exist, and the base
    // destructor then runs with no factory and no services of this object. Nothing is laid
    // out while they go.
    LayoutBatch.Begin();
    try {
        DestroyModelControls();
    } catch (...) {
    }
    LayoutBatch.Discard();
    SetControlFactory(nullptr);
    SetUIServices(nullptr);
    if (Services.GetLastMenu()) delete Services.GetLastMenu();
    // The options stop reaching the dialog before it goes.
    AddObjectFormOptions->OnChange = nullptr;
    delete AddObjectForm.data();
}

// ---- add-objects dialog ----

void TznQueryBuilder::SetAddObjectFormOptions(const TznAddObjectFormOptions& options) {
    AddObjectFormOptions->Assign(options);
}

TznAddObjectForm* TznQueryBuilder::GetAddObjectForm() const {
    return qobject_cast<TznAddObjectForm*>(AddObjectForm.data());
}

QWidget* TznQueryBuilder::GetAddObjectFormWidget() const { return AddObjectForm.data(); }

namespace {

// The add operations of a union part, as the add-objects dialog calls them.
class TznUnionPartTarget : public IznAddObjectTarget {
public:
    TznUnionSubQuery* Part = nullptr;
    TznDatasource* AddObject(const std::string& name, const std::string& alias) override {
        return Part->AddObject(name, alias);
    }
    TznDatasource* AddObjectFromText(const std::string& text, const std::string& alias) override {
        return Part->AddObjectFromText(text, alias);
    }
    void CreateLinksFromForeignKeys(TznDatasource* datasource) override {
        Part->CreateLinksFromForeignKeys(datasource);
    }
    void AddObjects(const std::vector<std::string>& names, bool links,
                    const std::function<void(std::size_t done)>& progress) override {
        Part->AddObjects(names, links, progress);
    }
};

}  // namespace

IznAddObjectTarget* TznQueryBuilder::GetAddObjectTarget() {
    if (AddObjectTargetProvider) return AddObjectTargetProvider();
    auto* subQuery = dynamic_cast<TznSubQuery*>(GetActiveSubQuery());
    TznUnionSubQuery* part = subQuery ? subQuery->GetActivePart() : nullptr;
    if (!part) return nullptr;
    if (!ActivePartTarget) ActivePartTarget = std::make_unique<TznUnionPartTarget>();
    static_cast<TznUnionPartTarget&>(*ActivePartTarget).Part = part;
    return ActivePartTarget.get();
}

void TznQueryBuilder::ShowAddObjectDialog() {
    if (!AddObjectForm) {
        auto* form = new TznAddObjectForm(this);
        AddObjectForm = form;
        AddObjectFormOptions->OnChange = [this](TznUpdatablePersistent*) {
            if (TznAddObjectForm* open = GetAddObjectForm()) open->OptionsChanged();
        };
    }
    GetAddObjectForm()->ShowModal();
    NotifySQLBuilders();
}

void TznQueryBuilder::SetSQL(std::string_view text) {
    LastSetText = std::string(text);
    if (!TreePaneFitted) TreePaneFitWanted = true;
    TznQueryBuilderBase::SetSQL(text);
}

void TznQueryBuilder::BeginUpdate() {
    LayoutBatch.Begin();
    if (PageControl) PageControl->GetTabBar()->Hold();
    TznQueryBuilderBase::BeginUpdate();
}

void TznQueryBuilder::EndUpdate() {
    // The held layout runs after the model's own end of batch (its tree and captions) too.
    std::exception_ptr error;
    RunKeepingFirstError(error, [&] { TznQueryBuilderBase::EndUpdate(); });
    RunKeepingFirstError(error, [&] { LayoutBatch.End(); });
    RunKeepingFirstError(error, [&] {
        if (PageControl) PageControl->GetTabBar()->Release();
    });
    if (error) std::rethrow_exception(error);
}

void TznQueryBuilder::ReportError(const QString& message) {
    if (ErrorReport) {
        ErrorReport(message);
        return;
    }
    TznModalRun run(this);
    QMessageBox::critical(this, QStringLiteral("Error"), message);
}

void TznQueryBuilder::BeginModal() { ++ModalCount; }

void TznQueryBuilder::EndModal() {
    if (ModalCount > 0) --ModalCount;
    if (ModalCount == 0 && !WaitingWork.empty()) {
        std::vector<std::function<void()>> work;
        work.swap(WaitingWork);
        LoadWaiting = false;
        for (auto& w : work) Services.PostDeferred(std::move(w));
    }
}

void TznQueryBuilder::RunDeferredWork(const std::function<void()>& work) {
    if (Destroyed) return;
    if (ModalCount > 0) {
        // A load now would free what the open dialog holds; it runs when the dialog returns.
        WaitingWork.push_back(work);
        LoadWaiting = true;
        return;
    }
    const bool loading = HasPendingSQL();
    std::string previous;
    if (loading) Guard([&] { previous = GetSQL(); });
    const std::string failedText = LastSetText;
    try {
        work();
    } catch (const std::exception& e) {
        if (loading) {
            // The failed load emptied the query: the text shown before comes back.
            try {
                if (previous.empty()) {
                    ResetQuery();
                } else {
                    TznQueryBuilderBase::SetSQL(previous);
                    if (HasPendingSQL()) LoadPendingSQL();
                }
            } catch (...) {
                try {
                    ResetQuery();
                } catch (...) {
                }
            }
        }
        if (loading && OnSQLError) {
            TznPos pos{};
            Guard([&] { OnSQLError(this, failedText, e.what(), std::string(), pos); });
        } else {
            ReportError(QString::fromStdString(e.what()));
        }
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
}

std::vector<TznQueryBuilderControlOwner*> TznQueryBuilder::QueryObjects() const {
    std::vector<TznQueryBuilderControlOwner*> result;
    if (GetMainQuery()) result.push_back(GetMainQuery());
    for (TznQueryBuilderControlOwner* sub : GetSubQueries())
        if (sub != GetMainQuery()) result.push_back(sub);
    return result;
}

TznQueryBuilderControlOwner* TznQueryBuilder::QueryOf(TznQueryBuilderControlOwner* object) {
    // Owner chains are bounded by the model's depth limit.
    for (TznQueryBuilderControlOwner* o = object; o; o = o->GetOwner())
        if (IsQueryClass(o->GetModelObjectClass())) return o;
    return nullptr;
}

TznQueryTabSheet* TznQueryBuilder::FindTab(const TznQueryBuilderControlOwner* subQuery) const {
    if (!PageControl || !subQuery) return nullptr;
    const auto found = Tabs.find(subQuery);
    // A tab gone, or one whose query's address a new query took, is no answer.
    if (found == Tabs.end() || !found->second || found->second->GetSubQuery() != subQuery)
        return nullptr;
    return found->second.data();
}

void TznQueryBuilder::RememberTab(TznQueryTabSheet* sheet) {
    // Entries of tabs gone are swept once they could outnumber the live ones: each sweep
    // follows as many new tabs as it reads entries.
    if (Tabs.size() >= 2 * std::size_t(PageControl->count()) + 16)
        std::erase_if(Tabs, [](const auto& entry) { return entry.second.isNull(); });
    Tabs.insert_or_assign(sheet->GetSubQuery(), sheet);
}

TznUnionSubQueryTabSheet* TznQueryBuilder::GetActivePanel() const {
    TznQueryTabSheet* tab = FindTab(GetActiveSubQuery());
    return tab ? tab->GetActivePanel() : nullptr;
}

bool TznQueryBuilder::IsLiveObject(const TznQueryBuilderControlOwner* object) const {
    return object && Ids.count(object) != 0;
}

std::uint64_t TznQueryBuilder::ObjectId(const TznQueryBuilderControlOwner* object) {
    if (!object) return 0;
    auto [it, added] = Ids.try_emplace(object, NextId);
    if (added) {
        ById[NextId] = const_cast<TznQueryBuilderControlOwner*>(object);
        ++NextId;
    }
    return it->second;
}

TznQueryBuilderControlOwner* TznQueryBuilder::ObjectById(std::uint64_t id) const {
    auto it = ById.find(id);
    return it == ById.end() ? nullptr : it->second;
}

void TznQueryBuilder::ModelObjectGone(TznQueryBuilderControlOwner* object) {
    TznQueryBuilderBase::ModelObjectGone(object);
    auto it = Ids.find(object);
    if (it != Ids.end()) {
        ById.erase(it->second);
        Ids.erase(it);
        // A node may still show it.
        QueueTreeRebuild();
    }
}

void TznQueryBuilder::QueueTreeRebuild() {
    if (TreeRebuildQueued || Destroyed) return;
    TreeRebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        TreeRebuildQueued = false;
        if (!Destroyed && TreeOptions.TreeVisible()) RebuildTreeNow();
    });
}

void TznQueryBuilder::FitTreePane() {
    if (!TreeView || !TreeSplitter || !isVisible() || width() <= 0 ||
        !TreeOptions.TreeVisible())
        return;
    const QList<int> sizes = TreeSplitter->sizes();
    if (sizes.size() < 2 || sizes[0] <= 0) return;
    TreePaneFitWanted = false;
    TreePaneFitted = true;
    TreeView->FitColumn();
    // The pane's own width around the text column: frames, margins, a vertical scroll bar
    // (also one the tree needs but has not shown yet).
    const int around = sizes[0] - TreeView->viewport()->width() + TreeView->VerticalBarRoom();
    const int need = std::min(around + TreeView->header()->sectionSize(0) + 2, width() / 3);
    if (need <= sizes[0]) return;
    TreeSplitter->setSizes({need, std::max(sizes[0] + sizes[1] - need, 1)});
}

void TznQueryBuilder::ShowActiveSubQuery() {
    if (TznQueryTabSheet* tab = FindTab(GetActiveSubQuery()))
        if (PageControl->currentWidget() != tab) PageControl->setCurrentWidget(tab);
}

void TznQueryBuilder::SelectInTree(TznQueryBuilderControlOwner* object) {
    if (TreeView && !InRebuild) TreeView->SelectObject(object);
}

void TznQueryBuilder::RefreshCaptions(const std::vector<TznQueryTabSheet*>& tabs) {
    if (Destroyed || !PageControl) return;
    if (LayoutBatch.IsActive()) {
        // Held for the batch's end, where all its tabs take their captions at once.
        for (TznQueryTabSheet* tab : tabs)
            if (tab && !tab->CaptionQueued) {
                tab->CaptionQueued = true;
                CaptionQueue.emplace_back(tab);
            }
        LayoutBatch.Defer(PageControl, TznLayoutBatch::TKind::Caption, [this] {
            std::vector<QPointer<TznQueryTabSheet>> queue;
            queue.swap(CaptionQueue);
            std::vector<TznQueryTabSheet*> live;
            for (const QPointer<TznQueryTabSheet>& tab : queue)
                if (tab) {
                    tab->CaptionQueued = false;
                    live.push_back(tab.data());
                }
            RefreshCaptions(live);
        });
        return;
    }
    std::unordered_map<const QWidget*, int> index;
    if (tabs.size() > 1)
        for (int i = 0; i < PageControl->count(); ++i) index.emplace(PageControl->widget(i), i);
    std::vector<std::pair<int, QString>> changed;
    for (TznQueryTabSheet* tab : tabs) {
        int at = -1;
        if (tabs.size() > 1) {
            const auto found = index.find(tab);
            if (found != index.end()) at = found->second;
        } else {
            at = PageControl->indexOf(tab);
        }
        if (at < 0) continue;
        Guard([&] {
            // An unchanged caption is not set again: the tab bar would lay out and repaint anyway.
            QString caption = QString::fromStdString(GetTabCaption(tab->GetSubQuery()));
            if (PageControl->tabText(at) != caption) changed.emplace_back(at, std::move(caption));
        });
    }
    QTabBar* bar = PageControl->tabBar();
    // A shown tab bar lays out every tab for each changed caption; hidden, it lays them out
    // once as it shows again. The page control's own layout is not touched meanwhile, so the
    // pages keep their size. A bar with the focus keeps it: it is not hidden.
    if (changed.size() > 1 && bar->isVisible() && !bar->hasFocus()) {
        bar->hide();
        for (const auto& [at, caption] : changed) bar->setTabText(at, caption);
        bar->show();
        return;
    }
    for (const auto& [at, caption] : changed) PageControl->setTabText(at, caption);
}

void TznQueryBuilder::OrderTabChain() {
    if (Destroyed || !TreeView || !PageControl) return;
    if (LayoutBatch.Defer(this, TznLayoutBatch::TKind::FocusOrder, [this] { OrderTabChain(); }))
        return;
    // The control's Tab stops as the window's chain has them now, each with its place in the
    // layout; the chain is circular, and the control's stops are a part of the window's.
    using TPlace = std::array<int, 4>;
    std::unordered_map<const QWidget*, int> panelIndex;
    auto placeOf = [&](QWidget* w) -> TPlace {
        if (w == TreeView || TreeView->isAncestorOf(w)) return {0, 0, 0, 0};
        // The page control hands its focus to its tab bar: it goes right before the bar, the
        // bar's scroll buttons right after it.
        QTabBar* tabs = PageControl->tabBar();
        if (w == PageControl) return {1, 0, 0, 0};
        if (w == tabs) return {1, 0, 0, 1};
        if (tabs->isAncestorOf(w)) return {1, 0, 0, 2};
        TznUnionSubQueryTabSheet* panel = nullptr;
        TznQueryTabSheet* sheet = nullptr;
        for (QWidget* p = w; p && p != this && !sheet; p = p->parentWidget()) {
            if (!panel) panel = qobject_cast<TznUnionSubQueryTabSheet*>(p);
            sheet = qobject_cast<TznQueryTabSheet*>(p);
        }
        if (!sheet) return {3, 0, 0, 0};
        const int tab = PageControl->indexOf(sheet);
        QWidget* bar = sheet->GetUnionNavBar();
        if (!panel) return {2, tab, w == bar || bar->isAncestorOf(w) ? 0 : INT_MAX, 0};
        if (!panelIndex.count(panel)) {
            int i = 0;
            for (auto* p : sheet->findChildren<TznUnionSubQueryTabSheet*>(
                     QString(), Qt::FindDirectChildrenOnly))
                panelIndex[p] = ++i;
        }
        // The design area, its windows, then the grid of the columns pane.
        QWidget* area = panel->GetWorkArea();
        const int within = w == area                                  ? 0
                           : area->isAncestorOf(w)                    ? 1
                           : panel->GetColumnsPane()->isAncestorOf(w) ? 2
                                                                      : 3;
        return {2, tab, panelIndex[panel], within};
    };
    std::vector<std::pair<TPlace, QWidget*>> stops;
    QWidget* w = TreeView;
    do {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) stops.emplace_back(placeOf(w), w);
        w = w->nextInFocusChain();
    } while (w && w != TreeView);
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each stop right after the one before it: they end as one run from the tree's place, and
    // what stood among them (the host's widgets) comes after the run.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1].second, stops[i].second);
}

void TznQueryBuilder::SyncModelControls() {
    if (Destroyed || !AreModelControlsCreated()) return;
    // Sub-queries made by a load after the controls exist get theirs now.
    for (TznQueryBuilderControlOwner* sub : QueryObjects())
        if (!sub->AreControlsCreated()) sub->CreateControls();
    std::vector<TznQueryTabSheet*> tabs;
    for (int i = 0; i < PageControl->count(); ++i)
        if (TznQueryTabSheet* sheet = PageControl->SheetAt(i)) tabs.push_back(sheet);
    RefreshCaptions(tabs);
    ShowActiveSubQuery();
}

void TznQueryBuilder::RebuildTree() {
    SyncModelControls();
    if (TreeOptions.TreeVisible()) RebuildTreeNow();
}

void TznQueryBuilder::RebuildTreeNow() {
    if (!TreeView || Destroyed) return;
    ++TreeRebuilds;
    // The nodes are described first and the widget is touched only when the description
    // differs from what it shows: most edits (criteria, sorting, grouping) leave the tree as it
    // is, and clearing, refilling and re-measuring hundreds of nodes took most of such an edit.
    std::vector<TznTreeNodeShape> shape;
    auto makeNode = [&](int parent, std::string text, TznQueryBuilderControlOwner* object,
                        bool unions, bool expand = false) {
        shape.push_back({parent, std::move(text), ObjectId(object), unions, expand});
        return int(shape.size()) - 1;
    };
    auto textOf = [&](TznQueryBuilderControlOwner* object) {
        std::string text;
        Guard([&] { text = object->GetSQLText(); });
        return text;
    };
    // The datasources' texts find the links each owns through one index for the rebuild.
    TznOwnedLinks ownedLinks;
    // A union part's output columns and FROM sources.
    auto addPartContent = [&](int under, TznUnionSubQuery* part) {
        if (TznSelectList* list = part->GetSelectList(); list && TreeOptions.ShowFields()) {
            const int fields = makeNode(under, TreeOptions.FieldsNodeText(), list, false,
                                        TreeOptions.ExpandFieldsNodes());
            for (int i = 0; i < list->Count(); ++i) {
                TznSelectItem* row = list->Items(i);
                if (!row->GetOutput()) continue;
                std::string text;
                Guard([&] { text = row->GetExpressionText(); });
                makeNode(fields, std::move(text), row, false);
            }
        }
        if (TznFromClause* from = part->GetFromClause(); from && TreeOptions.ShowFrom()) {
            const int fromNode = makeNode(under, TreeOptions.FromNodeText(), from, false,
                                          TreeOptions.ExpandFromNodes());
            // Nested datasource groups are flattened into one level.
            std::vector<TznDatasource*> sources;
            from->GetDatasources(sources);
            for (TznDatasource* source : sources) {
                std::string text;
                Guard([&] { text = source->GetSQLText(ownedLinks); });
                makeNode(fromNode, std::move(text), source, false);
            }
        }
    };
    // A group's members in order: "()" for a nested group, the part's one-line SQL for a part.
    // An explicit stack, as the nesting is the input's; each node is made at its member's place.
    auto addGroup = [&](int groupNode, TznUnionGroup* root) {
        std::vector<std::pair<TznUnionGroup*, int>> stack{{root, groupNode}};
        while (!stack.empty()) {
            const auto [group, node] = stack.back();
            stack.pop_back();
            for (TznQueryBase* member : group->GetMembers()) {
                if (member->IsGroup()) {
                    auto* nested = static_cast<TznUnionGroup*>(member);
                    stack.push_back({nested, makeNode(node, "()", nested, false)});
                } else if (auto* part = dynamic_cast<TznUnionSubQuery*>(member)) {
                    addPartContent(makeNode(node, textOf(part), part, false), part);
                }
            }
        }
    };
    // Query nodes from the main query down; an explicit stack, as the nesting is the input's.
    // Each query's node is complete (its union content, then its sub-queries' nodes in order)
    // before the next query is taken, so children keep their order.
    std::vector<std::pair<TznSubQuery*, int>> queries;
    if (auto* main = dynamic_cast<TznSubQuery*>(GetMainQuery())) queries.push_back({main, -1});
    while (!queries.empty()) {
        const auto [query, parent] = queries.back();
        queries.pop_back();
        std::string caption;
        // Captured as a copy: clang 14 cannot capture a structured binding.
        Guard([&, query = query] { caption = GetTabCaption(query); });
        const int node = makeNode(parent, std::move(caption), query, false,
                                  parent < 0 || TreeOptions.ExpandQueryNodes());
        const auto& members = query->GetMembers();
        if (members.size() == 1 && !members.front()->IsGroup()) {
            if (auto* part = dynamic_cast<TznUnionSubQuery*>(members.front()))
                addPartContent(node, part);
        } else {
            addGroup(makeNode(node, TreeOptions.UnionsNodeText(), query, true), query);
        }
        for (int i = query->GetSubQueryCount() - 1; i >= 0; --i)
            queries.push_back({query->GetSubQuery(i), node});
    }
    if (shape == TreeShape && TreeView->topLevelItemCount() > 0) return;

    // A node is found again by its object's identity and whether it is a unions node, which
    // shares its query's object.
    struct TKey {
        std::uint64_t Id;
        bool IsUnions;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& k) const { return std::hash<std::uint64_t>()(k.Id * 2 + k.IsUnions); }
    };
    auto keyOf = [](const QTreeWidgetItem* item) {
        return TKey{item->data(0, IdRole).toULongLong(), item->data(0, UnionsNodeRole).toBool()};
    };
    struct TSaved {
        TKey Key;
        bool Expanded;
        bool Selected;
    };
    std::vector<TSaved> saved;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        QTreeWidgetItem* item = *it;
        saved.push_back({keyOf(item), item->childCount() == 0 || item->isExpanded(),
                         item->isSelected()});
    }
    InRebuild = true;
    // Raised for the whole rebuild, restore included: rebuilding never drives the model.
    TznTreeView::TBusy busy(*TreeView);
    TreeView->HoldFit();
    // Nodes in the same places (a reload of a like statement, a renamed column) are kept and
    // take their new objects and texts: remaking them repainted the whole tree and its scroll
    // bars, most of a load's cost with the tree shown. Their expansion and selection end as a
    // remade tree's would.
    bool sameNodes = TreeView->topLevelItemCount() > 0 && TreeItems.size() == shape.size();
    for (std::size_t i = 0; sameNodes && i < shape.size(); ++i)
        sameNodes = shape[i].Parent == TreeShape[i].Parent && shape[i].Unions == TreeShape[i].Unions;
    std::vector<QTreeWidgetItem*> items;
    if (sameNodes) {
        items = std::move(TreeItems);
        {
            // An object's identity is not shown: the views need not hear of it.
            const QSignalBlocker quiet(TreeView->model());
            for (std::size_t i = 0; i < shape.size(); ++i)
                if (shape[i].Id != TreeShape[i].Id)
                    items[i]->setData(0, IdRole, QVariant::fromValue<qulonglong>(shape[i].Id));
        }
        for (std::size_t i = 0; i < shape.size(); ++i)
            if (shape[i].Text != TreeShape[i].Text) {
                items[i]->setText(0, QString::fromStdString(shape[i].Text));
                TreeView->FitColumn();
            }
    } else {
        TreeView->setUpdatesEnabled(false);
        TreeView->clear();
        items.reserve(shape.size());
        // Built apart from the tree and handed to it whole: the tree's model then announces one
        // insert instead of one per node.
        QList<QTreeWidgetItem*> topLevel;
        for (const TznTreeNodeShape& node : shape) {
            auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(node.Text)});
            item->setData(0, IdRole, QVariant::fromValue<qulonglong>(node.Id));
            item->setData(0, UnionsNodeRole, node.Unions);
            if (node.Parent < 0)
                topLevel.push_back(item);
            else
                items[node.Parent]->addChild(item);
            items.push_back(item);
        }
        TreeView->addTopLevelItems(topLevel);
        TreeView->FitColumn();
    }

    // New nodes follow the options; the user's expansion and selection come back for nodes
    // that existed before: the first node in index order with the same key takes the saved
    // state.
    std::unordered_map<const QTreeWidgetItem*, std::size_t> place;
    for (std::size_t i = 0; i < items.size(); ++i) place.emplace(items[i], i);
    std::vector<char> expand(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) expand[i] = shape[i].Expand;
    std::unordered_map<TKey, QTreeWidgetItem*, TKeyHash> first;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) first.try_emplace(keyOf(*it), *it);
    QTreeWidgetItem* current = nullptr;
    for (const TSaved& record : saved) {
        auto found = first.find(record.Key);
        if (found == first.end()) continue;
        QTreeWidgetItem* item = found->second;
        if (item->childCount() > 0) expand[place.at(item)] = record.Expanded;
        if (record.Selected) current = item;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->isExpanded() != bool(expand[i])) items[i]->setExpanded(expand[i]);
    if (current) {
        if (TreeView->currentItem() != current || !current->isSelected())
            TreeView->setCurrentItem(current);
    } else if (TreeView->currentItem() || !TreeView->selectedItems().isEmpty()) {
        TreeView->setCurrentItem(nullptr);
        TreeView->clearSelection();
    }
    TreeShape = std::move(shape);
    TreeItems = std::move(items);
    TreeView->ReleaseFit();
    if (!sameNodes) TreeView->setUpdatesEnabled(true);
    InRebuild = false;
    if (TreePaneFitWanted && !HasPendingSQL()) FitTreePane();
}

void TznQueryBuilder::ApplyTreePaneFrame() {
    TreePanel->layout()->setContentsMargins(BorderWidth + 4, BorderWidth + 4, BorderWidth + 4,
                                            BorderWidth + 4);
    ApplyFrame(InnerTreePanel, BorderStyle, BorderColor);
}

void TznQueryBuilder::ApplyOptions() {
    if (Destroyed || !PageControl) return;
    ++ApplyCount;
    // 1. Tabs.
    QString sheet;
    if (TabStyle == tsButtons)
        sheet = QStringLiteral(
            "QTabBar::tab { border: 1px solid palette(mid); border-radius: 3px; padding: 3px 10px;"
            " margin: 2px; background: palette(button); }"
            "QTabBar::tab:selected { background: palette(midlight); border-color: palette(dark); }");
    else if (TabStyle == tsFlatButtons)
        sheet = QStringLiteral(
            "QTabBar::tab { border: none; padding: 4px 10px; margin: 2px; background: transparent; }"
            "QTabBar::tab:selected { background: palette(midlight); }");
    if (TabHotTrack) {
        if (sheet.isEmpty())
            sheet = QStringLiteral("QTabBar::tab { padding: 3px 10px; }");
        sheet += QStringLiteral("QTabBar::tab:hover { background: palette(highlight);"
                                " color: palette(highlighted-text); }");
    }
    PageControl->tabBar()->setStyleSheet(sheet);
    PageControl->tabBar()->setAttribute(Qt::WA_Hover, TabHotTrack);
    PageControl->setDocumentMode(TabStyle != tsTabs);
    // 2./3. Tree pane.
    if (TreeOptions.TreeVisible()) {
        TreePanel->show();
        TreeSplitter->setHandleWidth(TreeSplitterWidth);
        ApplyTreePaneFrame();
        RebuildTreeNow();
    } else {
        TreePanel->hide();
    }
    // 4. The model's controls, then the panels and tabs this control made.
    TznQueryBuilderBase::ApplyOptions();
    for (int i = 0; i < PageControl->count(); ++i) {
        TznQueryTabSheet* tab = PageControl->SheetAt(i);
        if (!tab) continue;
        for (auto* panel : tab->findChildren<TznUnionSubQueryTabSheet*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            panel->ApplyOptions();
            // The windows take the table look and redraw their captions; the links follow.
            TznQueryBuilderWorkArea* area = panel->GetWorkArea();
            for (TznQueryBuilderDataSourceControl* window : area->Windows()) {
                window->ApplyTableLook();
                window->RepaintFrame();
            }
            area->AlignControls();
            area->GetContent()->update();
        }
        tab->AlignControls();
    }
}

void TznQueryBuilder::InvalidateWorkArea() {
    if (TznUnionSubQueryTabSheet* panel = GetActivePanel()) {
        panel->GetWorkArea()->viewport()->update();
        panel->GetWorkArea()->GetContent()->update();
    }
}

void TznQueryBuilder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Width = width();
    Height = height();
    // A load made while hidden widens the tree once the control is shown at its size.
    if (TreePaneFitWanted && !HasPendingSQL() && TreeView && TreeView->topLevelItemCount() > 0)
        FitTreePane();
}

void TznQueryBuilder::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

bool TznQueryBuilder::IsFieldListSource(QObject* source) {
    return source && source->property("tessalyFieldList").toBool();
}

bool TznQueryBuilder::DoDragOver(QObject* source, int x, int y) {
    if (IsFieldListSource(source)) return false;
    if (!OnDragOver || !GetActiveSubQuery()) return false;
    TznUnionSubQueryTabSheet* panel = GetActivePanel();
    bool accept = true;
    Guard([&] { OnDragOver(panel ? panel->GetPart() : GetActiveSubQuery(), source, x, y, accept); });
    return accept;
}

void TznQueryBuilder::DoDragDrop(QObject* source, int x, int y) {
    if (IsFieldListSource(source)) return;
    if (!OnDragDrop || !GetActiveSubQuery()) return;
    TznUnionSubQueryTabSheet* panel = GetActivePanel();
    Guard([&] { OnDragDrop(panel ? panel->GetPart() : GetActiveSubQuery(), source, x, y); });
}

// ---- option setters ----

#define ZN_APPLY_SETTER(Name, Type)          \
    void TznQueryBuilder::Set##Name(Type value) { \
        if (Name == value) return;           \
        Name = value;                        \
        ApplyOptions();                      \
    }
#define ZN_REPAINT_SETTER(Name, Type)        \
    void TznQueryBuilder::Set##Name(Type value) { \
        if (Name == value) return;           \
        Name = value;                        \
        InvalidateWorkArea();                \
    }

ZN_APPLY_SETTER(BorderWidth, int)
ZN_APPLY_SETTER(BorderStyle, TznBorderStyle)
ZN_APPLY_SETTER(BorderColor, TColor)
ZN_APPLY_SETTER(SplitterHeight, int)
ZN_APPLY_SETTER(TreeSplitterWidth, int)
ZN_APPLY_SETTER(TableColor, TColor)
ZN_APPLY_SETTER(TabHotTrack, bool)
ZN_APPLY_SETTER(TabStyle, TTabStyle)
ZN_REPAINT_SETTER(BkImagePos, TznBkImagePos)
ZN_REPAINT_SETTER(BkImageDarkness, TznBkImageDarkness)
ZN_REPAINT_SETTER(BkColor, TColor)

void TznQueryBuilder::SetTableFont(const QFont& font) {
    TableFont = font;
    ApplyOptions();
}

void TznQueryBuilder::SetBkImage(const QImage& image) {
    BkImage = image.copy();
    InvalidateWorkArea();
}

void TznQueryBuilder::SetLinkPainter(std::unique_ptr<TznQueryBuilderLinkPainter> painter) {
    if (painter.get() == LinkPainter.get()) {
        painter.release();
        return;
    }
    LinkPainter = std::move(painter);
    InvalidateWorkArea();
}

const TznQueryBuilderLinkPainter& TznQueryBuilder::GetEffectiveLinkPainter() const {
    return LinkPainter ? *LinkPainter : DefaultLinkPainter();
}

std::string TznQueryBuilder::GetLinkPainterClassName() const {
    return LinkPainter ? std::string(LinkPainter->GetClass().ClassName) : std::string();
}

void TznQueryBuilder::SetLinkPainterClassName(const std::string& name) {
    LinkPainter.reset();
    LinkPainter = GetLinkPainters().CreatePainterByName(name, this);
    InvalidateWorkArea();
}

const TznLinkPainterClass* TznQueryBuilder::GetLinkPainterClass() const {
    return LinkPainter ? &LinkPainter->GetClass() : nullptr;
}

void TznQueryBuilder::SetLinkPainterClass(const TznLinkPainterClass* painterClass) {
    LinkPainter.reset();
    LinkPainter = GetLinkPainters().CreatePainterByClass(painterClass, this);
    InvalidateWorkArea();
}
