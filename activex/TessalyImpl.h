// The control's form: the query builder with the objects tree beside it, the database
// connection with its metadata provider, the plain-text SQL builder, and the host's event
// sink. Everything the automation object exposes is a member of this form; the form itself
// knows nothing of reference counting. Events reach the host only through its sink's Invoke.
#pragma once

#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QSplitter>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "activex/TessalyXControls_TLB.h"
#include "activex/TessalyXObjectTree.h"
#include "activex/znADOMetaProvider.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSQLBuilders.h"
#include "designer/widgets/znQueryBuilder.h"
#include "platform/com/ComVariant.h"

// The connection string as the control hands it out: every password key removed unless the
// string itself asks for "Persist Security Info=True". A string that does not parse is
// given as empty, so nothing of it leaks.
std::string ConnectionStringForDisplay(std::string_view text);

class TTessalyX : public QWidget {
    Q_OBJECT
public:
    explicit TTessalyX(QWidget* parent = nullptr);
    // Runs the before-destruction step unless the owner already did.
    ~TTessalyX() override;

    // ---- components, in resource order ----
    TznQueryBuilder* QueryBuilder = nullptr;
    QSplitter* splVertical = nullptr;
    QTreeWidget* treeObjects = nullptr;
    TADOConnection ADOConnection;
    TznADOMetadataProvider znMetadataProvider;
    TznSQLBuilderPlainText znSQLBuilderPlainText;
    QTimer* Timer = nullptr;
    TznSQL92SyntaxProvider OwnSyntaxProvider;

    // ---- the host's sink ----
    // The first non-empty sink fires OnCreate and starts the deferred connect; null detaches.
    void AttachEventSink(IDispatch* sink);
    IDispatch* GetEventSink() const { return HostEventSink.Get(); }
    bool IsFormCreated() const { return FormCreated; }
    // Fires OnDestroy, stops the timer and drops the sink. Later calls do nothing.
    void BeforeDestruction();

    // ---- connection ----
    std::string GetConnectionString() const;
    // Closes an open connection (it is not reopened) and cancels a pending deferred connect.
    void SetConnectionString(const std::string& value);
    bool GetConnected() const { return ADOConnection.GetConnected(); }
    // Cancels a pending deferred connect; True opens (an empty string stays closed) and
    // refreshes the metadata.
    void SetConnected(bool value);
    void Connect() { SetConnected(true); }
    void Disconnect() { SetConnected(false); }
    bool GetLoginPrompt() const { return ADOConnection.LoginPrompt; }
    void SetLoginPrompt(bool value) { ADOConnection.LoginPrompt = value; }
    void RefreshMetadata();
    // Refills the object tree from the query builder's filtered lists (nothing while closed).
    void RebuildObjectTree() { ObjectTree->RebuildObjectTree(); }

    // ---- SQL ----
    std::string GetSQL() { return QueryBuilder->GetSQL(); }
    // A text that does not parse raises the parser's error and leaves the query.
    void SetSQL(const std::string& text) { QueryBuilder->SetSQL(text); }
    std::string GetFormattedSQL() { return znSQLBuilderPlainText.GetSQL(); }

    // ---- the tree pane ----
    bool GetObjectsTreeVisible() const { return !treeObjects->isHidden(); }
    void SetObjectsTreeVisible(bool value);
    int GetObjectsTreeWidth() const { return treeObjects->width(); }
    void SetObjectsTreeWidth(int value);

    // ---- the object tree's options and roots (TessalyXObjectTree) ----
    TTessalyXObjectTree& GetObjectTree() { return *ObjectTree; }
    bool GetTablesNodeVisible() const { return ObjectTree->GetTablesNodeVisible(); }
    void SetTablesNodeVisible(bool value) { ObjectTree->SetTablesNodeVisible(value); }
    bool GetTablesNodeExpanded() const { return ObjectTree->GetTablesNodeExpanded(); }
    void SetTablesNodeExpanded(bool value) { ObjectTree->SetTablesNodeExpanded(value); }
    bool GetViewsNodeVisible() const { return ObjectTree->GetViewsNodeVisible(); }
    void SetViewsNodeVisible(bool value) { ObjectTree->SetViewsNodeVisible(value); }
    bool GetViewsNodeExpanded() const { return ObjectTree->GetViewsNodeExpanded(); }
    void SetViewsNodeExpanded(bool value) { ObjectTree->SetViewsNodeExpanded(value); }
    bool GetProceduresNodeVisible() const { return ObjectTree->GetProceduresNodeVisible(); }
    void SetProceduresNodeVisible(bool value) { ObjectTree->SetProceduresNodeVisible(value); }
    bool GetProceduresNodeExpanded() const { return ObjectTree->GetProceduresNodeExpanded(); }
    void SetProceduresNodeExpanded(bool value) { ObjectTree->SetProceduresNodeExpanded(value); }
    bool GetGroupObjectsBySchema() const { return ObjectTree->GetGroupObjectsBySchema(); }
    void SetGroupObjectsBySchema(bool value) { ObjectTree->SetGroupObjectsBySchema(value); }
    QTreeWidgetItem* TablesRoot() const { return ObjectTree->GetTablesRoot(); }
    QTreeWidgetItem* ViewsRoot() const { return ObjectTree->GetViewsRoot(); }
    QTreeWidgetItem* ProceduresRoot() const { return ObjectTree->GetProceduresRoot(); }

    // Fires one event with positional arguments (first argument first); a failure the sink
    // returns is raised. Nothing happens without a sink.
    void Fire(DISPID id, std::vector<VARIANT*> args = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Lays the children out at once, so size-dependent setters see real sizes before showing.
    void resizeEvent(QResizeEvent* event) override;

private:
    void TimerTimer();
    void FocusChanged(QWidget* old, QWidget* now);
    void FilterEvent(DISPID id, const std::string& name, bool& visible);
    // The one guard of every Qt entry point: an error becomes the designer's error report.
    template <class F>
    void GuardQt(F&& work) noexcept {
        if (QueryBuilder) QueryBuilder->Guard(std::forward<F>(work));
    }

    std::unique_ptr<TTessalyXObjectTree> ObjectTree;
    ComPtr<IDispatch> HostEventSink;
    bool FormCreated = false;
    bool Destroyed = false;
};
