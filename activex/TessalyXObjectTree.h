// The database object tree beside the query builder: roots for tables, views and procedures
// filled from the query builder's filtered lists, optionally grouped under schema nodes, and
// the handlers that add a node's object to a union part (drag and drop, double click). Also
// the form's two image lists, drawn in code.
//
// A node keeps its own copy of its object's name. The query builder's lists own the objects
// they hand out and replace them on every reload; a reload that fails half-way leaves no
// rebuild behind it, so a node that pointed into those lists would read freed memory at the
// next drop or double click.
#pragma once

#include "designer/widgets/znAddObjectOptions.h"

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "designer/model/znMetadataLists.h"
#include "sqlengine/znNames.h"

class TznQueryBuilder;
class TznQueryBuilderControlOwner;
class TznUnionSubQuery;
struct TznPoint;


// Image indexes of the object images.
enum TznObjectImage : int {
    oiTable = 0,
    oiView = 1,
    oiProcedure = 2,
    oiDerivedQuery = 3,
    oiFolder = 4,
};

// 16 x 16: table, view, procedure, derived query, folder. 32 x 32: table, view, procedure.
// Drawn on first use; a Qt application must exist by then.
TznImageList& ObjectImages16();
TznImageList& ObjectImages32();

// What an object node keeps of the object it shows.
struct TznObjectNodeData {
    TznMetadataObjectKind Kind = mokTables;
    std::vector<std::string> Parts;  // index 0 is the innermost part, as in a qualified name
    std::string QuotedText;          // the dotted name with the dialect's quotes where needed
};

// A node of the tree: its image index in ImageRole; object nodes carry their data.
class TznObjectTreeNode : public QTreeWidgetItem {
public:
    static constexpr int ObjectNodeType = QTreeWidgetItem::UserType + 1;
    static constexpr int SchemaNodeType = QTreeWidgetItem::UserType + 2;
    static constexpr int RootNodeType = QTreeWidgetItem::UserType + 3;
    static constexpr int ImageRole = Qt::UserRole + 1;
    // Object nodes: the quoted dotted name, readable by anyone holding the tree widget.
    static constexpr int QuotedNameRole = Qt::UserRole + 2;

    TznObjectTreeNode(int type, const QString& text, int image);
    int ImageIndex() const { return data(0, ImageRole).toInt(); }
    // Object nodes only: nullptr for roots and schema nodes, which have no data.
    const TznObjectNodeData* Data() const { return type() == ObjectNodeType ? &Object : nullptr; }

    TznObjectNodeData Object;
};

// The node's data, or nullptr for a node that has none (or no node).
const TznObjectNodeData* NodeData(const QTreeWidgetItem* item);
// The node's image index; -1 for no node.
int NodeImageIndex(const QTreeWidgetItem* item);

// The parts from the second outermost down to the innermost joined by "."; the whole unquoted
// name for a name of fewer than two parts.
std::string NameWithoutSchema(const TSQLQualifiedName& name);

// A text picture of a tree for tests and diagnostics: one line per node, two spaces of
// indentation per level, "+" or "-" for the expanded state of roots and schema nodes, the
// image index in brackets, the text, and for object nodes " = " and the quoted name. It reads
// the data roles only, so it also serves a tree living in another module.
inline std::string DumpObjectTree(const QTreeWidget& tree) {
    std::string out;
    // Depth-first with an explicit stack, children in order.
    std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
    for (int i = tree.topLevelItemCount(); i-- > 0;) stack.emplace_back(tree.topLevelItem(i), 0);
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        out.append(size_t(depth) * 2, ' ');
        const QVariant quoted = item->data(0, TznObjectTreeNode::QuotedNameRole);
        out += quoted.isValid() ? ' ' : (item->isExpanded() ? '+' : '-');
        const QVariant image = item->data(0, TznObjectTreeNode::ImageRole);
        out += " [" + std::to_string(image.isValid() ? image.toInt() : -1) + "] ";
        out += item->text(0).toStdString();
        if (quoted.isValid()) out += " = " + quoted.toString().toStdString();
        out += '\n';
        for (int i = item->childCount(); i-- > 0;) stack.emplace_back(item->child(i), depth + 1);
    }
    return out;
}

// The tree's content and behaviour. The form owns one; it works on the form's tree widget.
class TTessalyXObjectTree : public QObject {
public:
    // connected tells whether the database connection is open; the tree is left alone while
    // it is not. The query builder becomes a target of the designer's drags: over the design
    // area it shows, a drag asks its OnDragOver and a drop goes to its OnDragDrop.
    TTessalyXObjectTree(QTreeWidget* tree, TznQueryBuilder* queryBuilder,
                        std::function<bool()> connected);
    ~TTessalyXObjectTree() override;

    // Refills the whole tree in one update of its items. Errors of the lists propagate after
    // the update ended; the tree then holds what was added so far. Raises when asked again
    // while a rebuild runs (a host's filter event that writes a flag).
    void RebuildObjectTree();
    bool IsRebuilding() const { return Rebuilding; }
    int GetRebuildCount() const { return RebuildCount; }

    // The schema node under root with exactly that text (case-sensitive), added at the end of
    // root's children when there is none. Only schema nodes are matched, never object nodes.
    QTreeWidgetItem* FindOrAddSchemaNode(QTreeWidgetItem* root, const std::string& schema,
                                         int image, int selectedImage);

    // ---- options ----
    // A new value is stored and, when connected, the tree rebuilt; the same value does nothing.
    bool GetTablesNodeVisible() const { return TablesNodeVisible; }
    void SetTablesNodeVisible(bool value) { StoreAndRebuild(TablesNodeVisible, value); }
    bool GetViewsNodeVisible() const { return ViewsNodeVisible; }
    void SetViewsNodeVisible(bool value) { StoreAndRebuild(ViewsNodeVisible, value); }
    bool GetProceduresNodeVisible() const { return ProceduresNodeVisible; }
    void SetProceduresNodeVisible(bool value) { StoreAndRebuild(ProceduresNodeVisible, value); }
    bool GetGroupObjectsBySchema() const { return GroupObjectsBySchema; }
    void SetGroupObjectsBySchema(bool value) { StoreAndRebuild(GroupObjectsBySchema, value); }
    // The root alone takes the state when it exists; the flag is always stored.
    bool GetTablesNodeExpanded() const { return TablesNodeExpanded; }
    void SetTablesNodeExpanded(bool value) {
        SetExpandedFlag(TablesRoot, TablesNodeExpanded, value);
    }
    bool GetViewsNodeExpanded() const { return ViewsNodeExpanded; }
    void SetViewsNodeExpanded(bool value) { SetExpandedFlag(ViewsRoot, ViewsNodeExpanded, value); }
    bool GetProceduresNodeExpanded() const { return ProceduresNodeExpanded; }
    void SetProceduresNodeExpanded(bool value) {
        SetExpandedFlag(ProceduresRoot, ProceduresNodeExpanded, value);
    }

    // The roots as last built; nullptr for a root not shown.
    QTreeWidgetItem* GetTablesRoot() const { return TablesRoot; }
    QTreeWidgetItem* GetViewsRoot() const { return ViewsRoot; }
    QTreeWidgetItem* GetProceduresRoot() const { return ProceduresRoot; }

    // ---- handlers ----
    // The tree's expanded and collapsed signals: a root's state goes to its flag.
    void treeObjectsExpanded(QTreeWidgetItem* node);
    // A drag over the design area: only a table or view node of this tree is taken.
    bool QueryBuilderDragOver(TznQueryBuilderControlOwner* sender, QObject* source, int x, int y);

    // Adds the selected node's object at the drop point of the union part that sent the drop,
    // with its foreign-key links; a sender that is no union part is an error.
    void QueryBuilderDragDrop(TznQueryBuilderControlOwner* sender, QObject* source, int x, int y);
    // Adds the selected table or view to the union part the query builder shows; nothing for
    // no selection, a procedure, a root or a schema node.
    void treeObjectsDblClick();

    // The selected node, or nullptr.
    QTreeWidgetItem* SelectedNode() const;
    // A point of the query builder (its own coordinates) in the content coordinates of the
    // design area it shows; false outside that area's visible part.
    bool DesignAreaPoint(QPoint local, QPoint& content) const;

protected:
    // Starts drags of the tree's nodes through the designer's drag controller and takes the
    // tree's double clicks and Enter on an object node.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StoreAndRebuild(bool& flag, bool value);
    // AddObjectAt (at given) or AddObject, then the links, inside one propagated update of
    // the part that ends whatever happens; errors of the links are dropped.
    void AddNodeObject(TznUnionSubQuery& part, const TznObjectNodeData& data, const TznPoint* at);
    void SetExpandedFlag(QTreeWidgetItem* root, bool& flag, bool value);
    QTreeWidgetItem* BuildRoot(TznMetadataObjectKind kind, const char* caption, int image,
                               bool expanded);

    QPointer<QTreeWidget> Tree;
    QPointer<TznQueryBuilder> QueryBuilder;
    std::function<bool()> Connected;

    bool TablesNodeVisible = true;
    bool TablesNodeExpanded = true;
    bool ViewsNodeVisible = true;
    bool ViewsNodeExpanded = true;
    bool ProceduresNodeVisible = true;
    bool ProceduresNodeExpanded = true;
    bool GroupObjectsBySchema = true;

    QTreeWidgetItem* TablesRoot = nullptr;
    QTreeWidgetItem* ViewsRoot = nullptr;
    QTreeWidgetItem* ProceduresRoot = nullptr;
    // Schema nodes by their exact text, per root, as built by the current tree.
    std::unordered_map<const QTreeWidgetItem*, std::unordered_map<std::string, QTreeWidgetItem*>>
        SchemaNodes;

    bool Rebuilding = false;
    int RebuildCount = 0;
    // The press a drag may start from.
    bool Pressed = false;
    QPoint PressGlobal;
};
