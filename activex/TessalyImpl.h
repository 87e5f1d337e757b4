// The control's form: the query builder with the objects tree beside it, the database
// connection with its metadata provider, the plain-text SQL builder, and the host's event
// sink. Everything the automation object exposes is a member of this form; the form itself
// knows nothing of reference counting. Events reach the host only through its sink's Invoke.
#pragma once

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QSplitter>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "activex/TessalyXControls_TLB.h"
#include "activex/TessalyXObjectTree.h"
#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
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

    // ---- the option wrappers (borrowing the option objects; detached before destruction) ----
    ComPtr<TtsyxTreeOptions> TreeOptionsWrapper;
    ComPtr<TtsyxSelectFormat> MainFormatWrapper;
    ComPtr<TtsyxSelectFormat> FromFormatWrapper;
    ComPtr<TtsyxSelectFormat> ExpressionFormatWrapper;

    // ---- the host's sink ----
    // The first non-empty sink fires OnCreate and starts the deferred connect; null detaches.
    void AttachEventSink(IDispatch* sink);
    IDispatch* GetEventSink() const { return HostEventSink.Get(); }
    bool IsFormCreated() const { return FormCreated; }
    // Fires OnDestroy, stops the timer, drops the sink and detaches the option wrappers.
    // Later calls do nothing.
    void BeforeDestruction();
    bool IsDestroyed() const { return Destroyed; }

    // ---- use and the host's window ----
    // Code of the control on the stack (a member, an event fired, a dialog of its own open, a
    // load or a notification): the form must not be freed under it.
    void BeginUse() { ++UseDepth; }
    void EndUse() { --UseDepth; }
    bool InUse() const;
    // The widget the host embedded the form into was deleted while the form was in use: the
    // form was taken out of it (hidden, no parent) and is freed once nothing of it runs.
    bool IsWindowGone() const { return WindowGone; }

    // ---- the busy guard ----
    // While metadata loads, the tree is rebuilt or the model notifies (the host is called back
    // then), members that would free or reload what is being walked are refused.
    bool IsBusy() const { return BusyDepth > 0; }
    // Raises E_UNEXPECTED naming the member when busy.
    void CheckNotBusy(const char* member) const;
    // Called around every event fired (begin true, then false), so the control object can
    // keep itself alive while the host runs.
    std::function<void(bool begin)> FiringHook;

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
    void RebuildObjectTree();
    // Shows the data-link dialog with the full connection string; true when it gave a different
    // string, which is then stored (the connection closed first).
    bool EditConnectionString();
    // Edits a connection string (the data-link dialog); returns the string it was given when
    // cancelled. Tests and hosts may replace it.
    std::function<std::string(const std::string&)> DataLinkDialog;

    // ---- published properties (in declaration order) ----
    int GetSyntaxProvider() const { return xsSQL92; }
    // Any value: the SQL-92 provider stays; reloads metadata once created and connected.
    void SetSyntaxProvider(int value);
    bool GetTreeVisible();
    void SetTreeVisible(bool value);
    int GetBorderStyle() const { return QueryBuilder->GetBorderStyle(); }
    void SetBorderStyle(int value);
    int GetBorderWidth() const { return QueryBuilder->GetBorderWidth(); }
    void SetBorderWidth(int value);
    int GetColumnsPaneSplitterHeight() const { return QueryBuilder->GetSplitterHeight(); }
    void SetColumnsPaneSplitterHeight(int value);
    bool GetColumnsPaneVisible() const { return QueryBuilder->GetColumnsPaneVisible(); }
    void SetColumnsPaneVisible(bool value) { QueryBuilder->SetColumnsPaneVisible(value); }
    int GetTreePaneSplitterWidth() const { return QueryBuilder->GetTreeSplitterWidth(); }
    void SetTreePaneSplitterWidth(int value);
    int GetBkImageDarkness() const { return QueryBuilder->GetBkImageDarkness(); }
    void SetBkImageDarkness(int value);
    int GetAddObjectListStyle() const;
    void SetAddObjectListStyle(int value);
    int GetDefaultTableWidth() const { return QueryBuilder->GetDefaultTableWidth(); }
    void SetDefaultTableWidth(int value);
    int GetDefColumnsPaneHeight() const { return QueryBuilder->GetDefColumnsPaneHeight(); }
    void SetDefColumnsPaneHeight(int value);
    std::uint32_t GetBkColor() const { return QueryBuilder->GetBkColor().Value; }
    void SetBkColor(std::uint32_t value) { QueryBuilder->SetBkColor(TColor(value)); }
    int GetSQLFormatRightMargin() const { return znSQLBuilderPlainText.GetRightMargin(); }
    void SetSQLFormatRightMargin(int value);
    bool GetADOLoginPrompt() const { return GetLoginPrompt(); }
    void SetADOLoginPrompt(bool value) { SetLoginPrompt(value); }
    // 0 simple, 1 Access marks, 2 Enterprise Manager marks; another painter class reads 0.
    int GetQBLinkStyle() const;
    // 0 simple; 1 Access marks; any other value Enterprise Manager marks.
    void SetQBLinkStyle(int value);
    bool GetQBQuoteAllIdentifiers() const { return QueryBuilder->GetQuoteAllIdentifiers(); }
    void SetQBQuoteAllIdentifiers(bool value);
    TznTreeOptions& GetTreeOptions() { return QueryBuilder->GetTreeOptions(); }
    void SetTreeOptions(const TznTreeOptions& value) { QueryBuilder->SetTreeOptions(value); }
    TSQLBuilderSelectFormat& GetSQLFormatMain() { return znSQLBuilderPlainText.MainQueryFormat(); }
    void SetSQLFormatMain(const TSQLBuilderSelectFormat& v) { GetSQLFormatMain().Assign(v); }
    TSQLBuilderSelectFormat& GetSQLFormatFrom() { return znSQLBuilderPlainText.FromSubQueryFormat(); }
    void SetSQLFormatFrom(const TSQLBuilderSelectFormat& v) { GetSQLFormatFrom().Assign(v); }
    TSQLBuilderSelectFormat& GetSQLFormatExpressions() {
        return znSQLBuilderPlainText.ExpressionsSubQueryFormat();
    }
    void SetSQLFormatExpressions(const TSQLBuilderSelectFormat& v) {
        GetSQLFormatExpressions().Assign(v);
    }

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

    // ---- SQL ----
    std::string GetSQL() { return QueryBuilder->GetSQL(); }
    // A text that does not parse raises the parser's error and leaves the query. A statement
    // with a source the database would not describe is loaded all the same, that source kept
    // and marked; the first such refusal is given back (empty when every source was described).
    std::string SetSQL(const std::string& text);
    std::string GetFormattedSQL() { return znSQLBuilderPlainText.GetSQL(); }
    // Loads a statement still waiting for the event loop now, so what a host saves is what it
    // set last. Refused while the control is busy or one of its dialogs is open (a load then
    // would free what they hold); a load that fails brings the query shown before back.
    void CompletePendingLoad();

    // ---- the tree pane ----
    bool GetObjectsTreeVisible() const { return !treeObjects->isHidden(); }
    void SetObjectsTreeVisible(bool value);
    // The tree's width as written or dragged to: kept while the tree is hidden, and while the
    // form is too narrow for it (it is given again as the form grows).
    int GetObjectsTreeWidth() const { return TreeWidth; }
    void SetObjectsTreeWidth(int value);

    // ---- the form's own colour: an OLE colour, kept as written (a system colour is drawn in
    // the palette's colour of its role) ----
    std::uint32_t GetColor() const { return FormColor.Value; }
    void SetColor(std::uint32_t value);

    // Fires one event with positional arguments (first argument first); a failure the sink
    // returns is raised. Nothing happens without a sink.
    void Fire(DISPID id, std::vector<VARIANT*> args = {});

protected:
    // Watches the parent the form is embedded in, to be taken out of it when it is deleted.
    bool event(QEvent* event) override;
    // OnPaint fires right after the paint, from the event loop: host code never runs while Qt
    // paints the host's window (where a Close or a delete of that window cannot be undone).
    void paintEvent(QPaintEvent* event) override;
    // A left click is OnClick on release; a double click is OnClick (its first click), then
    // OnDblClick, and its second release is no click of its own.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Lays the children out at once, so size-dependent setters see real sizes before showing.
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TznBusyScope;
    void TimerTimer();
    // Stores a new connection string (the connection closed already); a change makes the next
    // connect load the query again.
    void StoreConnectionString(const std::string& value);
    void DetachWrappers();
    // Gives the tree its kept width as far as the form allows.
    void ApplyTreeWidth();
    void FocusChanged(QWidget* old, QWidget* now);
    void FilterEvent(DISPID id, const std::string& name, bool& visible);
    // The parent is being deleted (it has not deleted its children yet).
    void EmbeddingDestroyed();
    // Frees the form once it is no longer in use.
    void DeleteWhenUnused();
    // The one guard of every Qt entry point: an error becomes the designer's error report.
    template <class F>
    void GuardQt(F&& work) noexcept {
        if (QueryBuilder) QueryBuilder->Guard(std::forward<F>(work));
    }

    ComPtr<IDispatch> HostEventSink;
    std::unique_ptr<TTessalyXObjectTree> ObjectTree;
    bool FormCreated = false;
    bool Destroyed = false;
    bool WindowGone = false;
    int UseDepth = 0;
    QMetaObject::Connection ParentWatch;
    // The connection string changed since the query was last read against a connection.
    bool QueryReloadWanted = false;
    int BusyDepth = 0;
    int TreeWidth = 173;
    TColor FormColor = clBtnFace;
    bool EndingDoubleClick = false;  // the release after a double click is no click
};

// Marks the form busy for its lifetime.
class TznBusyScope {
public:
    explicit TznBusyScope(TTessalyX& form) : Form(form) { ++Form.BusyDepth; }
    ~TznBusyScope() { --Form.BusyDepth; }
    TznBusyScope(const TznBusyScope&) = delete;
    TznBusyScope& operator=(const TznBusyScope&) = delete;

private:
    TTessalyX& Form;
};
