// The database object tree: its rebuild from the query builder's filtered lists, the schema
// grouping, the option flags, the drag start and drag-over rule, and the object images.
#include "activex/TessalyXObjectTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "designer/model/znDatasources.h"
#include "designer/model/znQuery.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBObjectOrder.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"

// ---- images ----

namespace {

// Each picture is drawn on a 16-unit grid and scaled, so both lists show the same shapes.
using TPainterFn = void (*)(QPainter&);

// The frame sits on half units, so the hairlines (pen width 0) fall on pixel centres at 16 pixels;
// the 3-unit header band and the two horizontal and two vertical lines split the body into cells.
void DrawGrid(QPainter& p, QColor header, QColor lines) {
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 3), header);
    p.setPen(QPen(lines, 0));
    p.drawLine(QPointF(2, 8.5), QPointF(14, 8.5));
    p.drawLine(QPointF(2, 11), QPointF(14, 11));
    p.drawLine(QPointF(6.5, 6), QPointF(6.5, 13.5));
    p.drawLine(QPointF(10.5, 6), QPointF(10.5, 13.5));
}

// Blue header; DrawView uses the same grid with green.
void DrawTable(QPainter& p) { DrawGrid(p, QColor(0x2e, 0x5c, 0xb8), QColor(0x9a, 0xa8, 0xc8)); }

void DrawView(QPainter& p) {
    DrawGrid(p, QColor(0x2e, 0x8b, 0x57), QColor(0xa0, 0xc8, 0xa8));
    // a pair of lenses: a view is a table seen through a query
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(0xd8, 0xf0, 0xff));
    p.drawEllipse(QPointF(5, 11.5), 2.4, 2.4);
    p.drawEllipse(QPointF(11, 11.5), 2.4, 2.4);
    p.drawLine(QPointF(7.4, 11.5), QPointF(8.6, 11.5));
}

void DrawProcedure(QPainter& p) {
    // a gear: a procedure is code, not data
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath gear;
    const QPointF c(8, 8);
    // Eight teeth, one every 45 degrees, each a 2.6 by 3 bar running from radius 7 in to radius 4
    // about the centre; together with the radius-5 disc they make one outline.
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(45.0 * i);
        gear.addPolygon(t.map(QPolygonF(QRectF(-1.3, -7, 2.6, 3))));
    }
    gear.addEllipse(c, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x50, 0x20));
    // simplified() merges the overlapping teeth and disc into a single outline before the fill.
    p.drawPath(gear.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(c, 2, 2);
}

void DrawDerivedQuery(QPainter& p) {
    // a small table in brackets: a query used as a table
    p.setPen(QPen(QColor(0x60, 0x20, 0x80), 1.4));
    // Qt angles are in sixteenths of a degree: starting at 90 with a span of 180 draws the left
    // bracket, starting at -90 the right one.
    p.drawArc(QRectF(1, 1, 6, 14), 90 * 16, 180 * 16);
    p.drawArc(QRectF(9, 1, 6, 14), -90 * 16, 180 * 16);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 5.5, 7, 5));
    p.fillRect(QRectF(5, 6, 6, 1.5), QColor(0x60, 0x20, 0x80));
}

void DrawFolder(QPainter& p) {
    p.setPen(QPen(QColor(0x90, 0x70, 0x10), 0));
    p.setBrush(QColor(0xf0, 0xc8, 0x40));
    QPolygonF tab;
    tab << QPointF(1.5, 4.5) << QPointF(6, 4.5) << QPointF(7.5, 2.5) << QPointF(1.5, 2.5);
    p.drawPolygon(tab);
    p.setBrush(QColor(0xf8, 0xd8, 0x60));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
}

QPixmap DrawImage(int size, TPainterFn fn) {
    // A transparent premultiplied image, so whatever the painter leaves untouched stays
    // see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Maps the 16-unit grid onto the image: size 32 gives a factor of 2.
    p.scale(size / 16.0, size / 16.0);
    fn(p);
    // The painter must end before the image is converted.
    p.end();
    return QPixmap::fromImage(image);
}

// Made once and kept for the process: the control's options and every tree point at it.
TznImageList* MakeList(int size, std::initializer_list<TPainterFn> painters) {
    auto* list = new TznImageList(QSize(size, size));
    // Each image's index is its place in the painter list: in the 16-pixel list the folder is
    // index 4, and the 32-pixel list stops after the procedure.
    for (TPainterFn fn : painters) list->Add(QIcon(DrawImage(size, fn)));
    return list;
}

}  // namespace

TznImageList& ObjectImages16() {
    static TznImageList* const list =
        MakeList(16, {DrawTable, DrawView, DrawProcedure, DrawDerivedQuery, DrawFolder});
    return *list;
}

TznImageList& ObjectImages32() {
    static TznImageList* const list = MakeList(32, {DrawTable, DrawView, DrawProcedure});
    return *list;
}

// ---- nodes ----

TznObjectTreeNode::TznObjectTreeNode(int type, const QString& text, int image)
    : QTreeWidgetItem(type) {
    // The image index is kept in ImageRole as well as drawn, because the drag and double-click
    // rules read it back through NodeImageIndex.
    setText(0, text);
    setData(0, ImageRole, image);
    setIcon(0, ObjectImages16().Icon(image));
}

const TznObjectNodeData* NodeData(const QTreeWidgetItem* item) {
    // Only object nodes carry data; roots, schema nodes and a null item give null.
    if (!item || item->type() != TznObjectTreeNode::ObjectNodeType) return nullptr;
    return static_cast<const TznObjectTreeNode*>(item)->Data();
}

int NodeImageIndex(const QTreeWidgetItem* item) {
    // -1 for a null item or for one without ImageRole data.
    if (!item) return -1;
    QVariant v = item->data(0, TznObjectTreeNode::ImageRole);
    return v.isValid() ? v.toInt() : -1;
}

// The last part is the schema, and the other parts are joined from part n-2 down to part 0. For
// parts [c, b, a], the result is "b.c". A name of fewer than two parts is returned as its full
// text.
std::string NameWithoutSchema(const TSQLQualifiedName& name) {
    const int n = name.GetCount();
    if (n < 2) return name.GetText();
    std::string text;
    for (int i = n - 2; i >= 0; --i) {
        text += name.GetPart(i);
        if (i > 0) text += '.';
    }
    return text;
}

// ---- the tree ----

TTessalyXObjectTree::TTessalyXObjectTree(QTreeWidget* tree, TznQueryBuilder* queryBuilder,
                                         std::function<bool()> connected)
    : Tree(tree), QueryBuilder(queryBuilder), Connected(std::move(connected)) {
    // Expanding and collapsing share one handler, which reads the node's current state.
    connect(tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { treeObjectsExpanded(node); });
    connect(tree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* node) { treeObjectsExpanded(node); });
    // Mouse events arrive on the viewport and key events on the tree itself, so both are filtered.
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    EnableKeyboardMenus(tree);
    // The query builder becomes a drop target whose callbacks accept a point only when it maps
    // into the active design area; the destructor removes the registration.
    TznDragController::Instance().RegisterTarget(
        queryBuilder,
        [this](QObject* source, QPoint local) {
            QPoint at;
            return QueryBuilder && DesignAreaPoint(local, at) &&
                   QueryBuilder->DoDragOver(source, at.x(), at.y());
        },
        [this](QObject* source, QPoint local) {
            QPoint at;
            if (QueryBuilder && DesignAreaPoint(local, at))
                QueryBuilder->DoDragDrop(source, at.x(), at.y());
        });
}

TTessalyXObjectTree::~TTessalyXObjectTree() {
    if (QueryBuilder) TznDragController::Instance().UnregisterTarget(QueryBuilder);
}

// local is in the query builder's coordinates. It goes through global coordinates to test it
// against the work area's viewport, then maps into the content. The result is false without an
// active panel, with a hidden area or one without content, or when the point is outside the
// viewport.
bool TTessalyXObjectTree::DesignAreaPoint(QPoint local, QPoint& content) const {
    TznUnionSubQueryTabSheet* panel = QueryBuilder ? QueryBuilder->GetActivePanel() : nullptr;
    TznQueryBuilderWorkArea* area = panel ? panel->GetWorkArea() : nullptr;
    if (!area || !area->isVisible() || !area->GetContent()) return false;
    const QPoint global = QueryBuilder->mapToGlobal(local);
    if (!area->viewport()->rect().contains(area->viewport()->mapFromGlobal(global))) return false;
    content = area->GetContent()->mapFromGlobal(global);
    return true;
}

void TTessalyXObjectTree::RebuildObjectTree() {
    // Does nothing without a tree or while not connected.
    if (!Tree || !Connected || !Connected()) return;
    // A rebuild started inside another, for instance from a signal, throws instead of clearing
    // items still being filled.
    if (Rebuilding) throw std::runtime_error("The object tree is being rebuilt");
    Rebuilding = true;
    ++RebuildCount;
    const bool updates = Tree->updatesEnabled();
    Tree->setUpdatesEnabled(false);
    // Restores the update state and clears Rebuilding on every exit, including an exception thrown
    // by BuildRoot.
    struct TEnd {
        TTessalyXObjectTree* Self;
        bool Updates;
        ~TEnd() {
            if (Self->Tree) Self->Tree->setUpdatesEnabled(Updates);
            Self->Rebuilding = false;
        }
    } end{this, updates};

    // The old roots go with the items; none may stay behind for a root a failure skips.
    TablesRoot = ViewsRoot = ProceduresRoot = nullptr;
    // Its keys would point at the roots that clear() deletes.
    SchemaNodes.clear();
    Tree->clear();
    // Roots come in a fixed order, Tables, Views and Procedures; a hidden kind gets no root and
    // its pointer stays null.
    if (TablesNodeVisible) TablesRoot = BuildRoot(mokTables, "Tables", oiTable, TablesNodeExpanded);
    if (ViewsNodeVisible) ViewsRoot = BuildRoot(mokViews, "Views", oiView, ViewsNodeExpanded);
    if (ProceduresNodeVisible)
        ProceduresRoot =
            BuildRoot(mokProcedures, "Procedures", oiProcedure, ProceduresNodeExpanded);
}

QTreeWidgetItem* TTessalyXObjectTree::BuildRoot(TznMetadataObjectKind kind, const char* caption,
                                                int image, bool expanded) {
    TznObjectNameList list;
    QueryBuilder->GetMetadataLists().GetObjects(kind, list, false);
    // Entries in the add-objects dialog's order, one of each text.
    const std::vector<int> order = LocaleAwareOrder(list, true);

    // Filled before it joins the tree, so the view hears of one insertion, not thousands.
    auto root = std::make_unique<TznObjectTreeNode>(TznObjectTreeNode::RootNodeType,
                                                    QString::fromLatin1(caption), oiFolder);
    // The new root gets an empty schema map, so FindOrAddSchemaNode adds to it without scanning
    // children.
    SchemaNodes[root.get()];
    for (int index : order) {
        const TznObjectNameItem& entry = list[size_t(index)];
        const TSQLDatabaseObject& name = *entry.Object;
        const int parts = name.GetCount();
        QTreeWidgetItem* parent = root.get();
        std::string text = entry.Text;
        // Grouping applies only to names of two or more parts: the last part names the schema node
        // and the node shows the rest.
        if (GroupObjectsBySchema && parts >= 2) {
            parent = FindOrAddSchemaNode(root.get(), name.GetPart(parts - 1), image, image);
            text = NameWithoutSchema(name);
        }
        auto* node = new TznObjectTreeNode(TznObjectTreeNode::ObjectNodeType,
                                           QString::fromStdString(text), image);
        node->Object.Kind = kind;
        node->Object.Parts = name.GetParts();
        node->Object.QuotedText = name.GetQuotedText();
        // The quoted text is kept on the node's data and also in QuotedNameRole.
        node->setData(0, TznObjectTreeNode::QuotedNameRole,
                      QString::fromStdString(node->Object.QuotedText));
        parent->addChild(node);
    }
    // The tree owns the root from here on.
    QTreeWidgetItem* added = root.release();
    Tree->addTopLevelItem(added);
    // The root fields are assigned only after this returns, so any itemExpanded signal raised here
    // matches no root in treeObjectsExpanded.
    if (expanded)
        Tree->expandRecursively(Tree->model()->index(Tree->indexOfTopLevelItem(added), 0));
    return added;
}

QTreeWidgetItem* TTessalyXObjectTree::FindOrAddSchemaNode(QTreeWidgetItem* root,
                                                          const std::string& schema, int image,
                                                          int selectedImage) {
    // Qt keeps one image per node; the selected image is always the same here.
    (void)selectedImage;
    // Roots built by this rebuild already have a map; others are scanned once below.
    auto known = SchemaNodes.find(root);
    if (known == SchemaNodes.end()) {
        // A root this rebuild did not make: learn its schema nodes once.
        auto& map = SchemaNodes[root];
        // Existing schema children are learnt by their shown text.
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* child = root->child(i);
            if (child->type() == TznObjectTreeNode::SchemaNodeType)
                map.emplace(child->text(0).toStdString(), child);
        }
        known = SchemaNodes.find(root);
    }
    // Each schema text gets one node under a root. New schema nodes are appended, so they appear
    // in the order their first object comes in the sorted list.
    auto hit = known->second.find(schema);
    if (hit != known->second.end()) return hit->second;
    auto* node = new TznObjectTreeNode(TznObjectTreeNode::SchemaNodeType,
                                       QString::fromStdString(schema), image);
    root->addChild(node);
    known->second.emplace(schema, node);
    return node;
}

void TTessalyXObjectTree::StoreAndRebuild(bool& flag, bool value) {
    // An unchanged value triggers no rebuild, and a change made while not connected only stores
    // the flag.
    if (flag == value) return;
    flag = value;
    if (Connected && Connected()) RebuildObjectTree();
}

void TTessalyXObjectTree::SetExpandedFlag(QTreeWidgetItem* root, bool& flag, bool value) {
    // Changes the live root if there is one; the flag is kept for the next rebuild.
    if (root) root->setExpanded(value);
    flag = value;
}

void TTessalyXObjectTree::treeObjectsExpanded(QTreeWidgetItem* node) {
    if (!node) return;
    // Only the three roots are tracked, so the open state of schema nodes is lost on each rebuild.
    if (node == TablesRoot)
        TablesNodeExpanded = node->isExpanded();
    else if (node == ViewsRoot)
        ViewsNodeExpanded = node->isExpanded();
    else if (node == ProceduresRoot)
        ProceduresNodeExpanded = node->isExpanded();
}

QTreeWidgetItem* TTessalyXObjectTree::SelectedNode() const {
    if (!Tree) return nullptr;
    // With several items selected, only the first counts.
    const QList<QTreeWidgetItem*> selected = Tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

bool TTessalyXObjectTree::QueryBuilderDragOver(TznQueryBuilderControlOwner*, QObject* source, int,
                                               int) {
    // Only drags that started from this tree are accepted.
    if (!Tree || source != Tree.data()) return false;
    QTreeWidgetItem* node = SelectedNode();
    // Procedure nodes are refused, and so are roots and schema nodes, which have no data.
    return NodeData(node) && NodeImageIndex(node) < oiProcedure;
}

bool TTessalyXObjectTree::eventFilter(QObject* watched, QEvent* event) {
    if (Tree && watched == Tree.data() && event->type() == QEvent::KeyPress) {
        // Enter on an object node adds it as a double click does; on other nodes the view's
        // own handling runs.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Any modifier but the keypad one lets the view handle the key, so Ctrl+Enter is not
        // taken; the key is consumed even when there is no query builder.
        if (enter && !(key->modifiers() & ~Qt::KeypadModifier) && NodeData(SelectedNode())) {
            if (QueryBuilder) QueryBuilder->Guard([this] { treeObjectsDblClick(); });
            return true;
        }
    }
    // All the events below come only from the viewport.
    if (!Tree || watched != Tree->viewport()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag starts only from a node, which the press also selects.
            Pressed = mouse->button() == Qt::LeftButton &&
                      Tree->itemAt(mouse->position().toPoint()) != nullptr;
            // The press position is kept for the drag threshold test.
            PressGlobal = mouse->globalPosition().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a move with the left button held, after a press on a node, can start a drag.
            if (!Pressed || !(mouse->buttons() & Qt::LeftButton)) break;
            if (!TznDragController::PastThreshold(PressGlobal, mouse->globalPosition().toPoint()))
                break;
            // Cleared before Start, so one press starts at most one drag; a started drag is
            // consumed so the view does not also act on the move.
            Pressed = false;
            if (TznDragController::Instance().Start(Tree.data())) return true;
            break;
        }
        case QEvent::MouseButtonRelease:
            Pressed = false;
            break;
        case QEvent::MouseButtonDblClick:
            // The press before it selected the node; the view still toggles a parent's state.
            if (QueryBuilder) QueryBuilder->Guard([this] { treeObjectsDblClick(); });
            // Falls through to the default handling, so the view also sees the double click.
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- adding a node's object ----

void TTessalyXObjectTree::AddNodeObject(TznUnionSubQuery& part, const TznObjectNodeData& data,
                                        const TznPoint* at) {
    // A copy: the node may go while the model notifies.
    const std::string name = data.QuotedText;
    // The error is kept so that EndUpdate runs after any failure.
    std::exception_ptr failure;
    part.BeginUpdate(true);
    try {
        // With a point the object is placed there; otherwise the part chooses the spot.
        TznDatasource* datasource = at ? part.AddObjectAt(name, *at) : part.AddObject(name);
        // Foreign-key links are made only for a datasource that is a TznDataSourceObject; any
        // other result, null included, skips them.
        if (dynamic_cast<TznDataSourceObject*>(datasource)) {
            try {
                part.CreateLinksFromForeignKeys(datasource);
            } catch (...) {
                // Links are a convenience: the datasource stays without them.
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The update ends whatever happened; the adding error is the one the user hears of.
    try {
        // An EndUpdate error is raised only when the adding succeeded; otherwise it is dropped and
        // the adding error is rethrown below.
        part.EndUpdate();
    } catch (...) {
        if (!failure) throw;
    }
    if (failure) std::rethrow_exception(failure);
}

void TTessalyXObjectTree::QueryBuilderDragDrop(TznQueryBuilderControlOwner* sender, QObject* source,
                                               int x, int y) {
    // The sender must be a union sub-query part.
    auto* part = dynamic_cast<TznUnionSubQuery*>(sender);
    if (!part) throw std::runtime_error("Invalid class typecast");
    // A drop follows an accepted drag-over; the rule is asked again all the same.
    if (!QueryBuilderDragOver(sender, source, x, y)) return;
    const TznPoint at{x, y};
    // The drag-over check just passed guarantees that the selected node has data.
    AddNodeObject(*part, *NodeData(SelectedNode()), &at);
}

void TTessalyXObjectTree::treeObjectsDblClick() {
    QTreeWidgetItem* node = SelectedNode();
    const TznObjectNodeData* data = NodeData(node);
    // Procedures and nodes without data are ignored.
    if (!data || NodeImageIndex(node) == oiProcedure) return;
    auto* query =
        QueryBuilder ? dynamic_cast<TznSubQuery*>(QueryBuilder->GetActiveSubQuery()) : nullptr;
    TznUnionSubQuery* part = query ? query->GetActivePart() : nullptr;
    if (!part) return;
    AddNodeObject(*part, *data, nullptr);
}
