// The query builder as the model sees it: everything of the visual control that is not
// drawing. It holds the two plug-ins (syntax and metadata provider), turns SQL text into the
// model (parse now, load later as deferred work) and the model into one-line text, owns the
// main query and knows the active sub-query and all sub-queries, keeps the SQL builders that
// follow the query, the shared popup menu as data, the control's update batch and the options
// the model reads. The Qt widget TznQueryBuilder derives from it and fills the seams: the
// control factory, the user-interface services and the protected hooks (RebuildTree,
// ApplyOptions, ShowActiveSubQuery). Headless, it runs with no factory and with
// TznHeadlessUIServices, whose RunDeferred performs the deferred load.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/model/znMetadataLists.h"
#include "designer/model/znQBControlOwner.h"
#include "designer/model/znQBServices.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znStatements.h"
#include "sqlengine/znSyntaxProvider.h"

class TznBaseMetadataProvider;
class TznQueryBuilderBase;
class TznDatasource;

// What the control asks of its main query, whatever class models queries.
class IznMainQuery {
public:
    virtual ~IznMainQuery() = default;
    // Loads the query from a parsed statement, which it takes over.
    virtual void LoadFromAST(std::unique_ptr<TSQLSelectStatement> statement) = 0;
    // Frees every union part.
    virtual void ClearMembers() = 0;
    // Adds one empty union part and makes it the active one.
    virtual void NewUnionPart() = 0;
};

// How the control makes its main query and the sub-queries that proxies stand for. The main
// query must implement IznMainQuery. A sub-query is made owned by owner and loaded from the
// statement, which it takes over; its BuildAST gives a TSQLSubSelectStatement again.
struct TznQueryModelClasses {
    std::unique_ptr<TznQueryBuilderControlOwner> (*MakeMainQuery)(TznQueryBuilderBase& control);
    TznQueryBuilderControlOwner* (*MakeSubQuery)(TznQueryBuilderControlOwner& owner,
                                                 std::unique_ptr<TSQLSubSelectStatement> statement);
    // The classes the model uses today.
    static const TznQueryModelClasses& Default();
};

// An SQL builder component that follows the query: refreshed after every change of the main
// query, in registration order.
class IznQueryBuilderSQLBuilder {
public:
    virtual ~IznQueryBuilderSQLBuilder() = default;
    virtual void Refresh() = 0;
    // The control is being destroyed and has dropped the builder: forget it, call nothing.
    virtual void QueryBuilderGone(TznQueryBuilderBase*) {}
};

// The control as its syntax provider lists it; a change of dialect empties the query.
class IznQueryBuilderSyntaxClient : public IznQueryBuilderClient {
public:
    virtual void SyntaxChanged() = 0;
};

enum class TznUnionNavBarPosition { unbTopRight, unbTopLeft, unbBottomRight, unbBottomLeft };

// Parse errors: sender, the text, the message, the offending token's text, its position.
using TznOnSQLError =
    std::function<void(TznQueryBuilderBase* sender, const std::string& sql,
                       const std::string& error, const std::string& errToken, TznPos& errTokenPos)>;
// A derived table's field list the database refused to give (an intermediate state of the
// user's edit, such as an aggregate before its GROUP BY): the list stays empty meanwhile.
using TznOnFieldListError = std::function<void(
    TznQueryBuilderBase* sender, TznDatasource* datasource, const std::string& message)>;
// Lets the host change a query tab's caption.
using TznOnGetTabHeaderText = std::function<void(
    TznQueryBuilderBase* sender, TznQueryBuilderControlOwner* forSubQuery, std::string& caption)>;

class TznQueryBuilderBase : public IznQueryBuilderSyntaxClient {
public:
    explicit TznQueryBuilderBase(
        const TznQueryModelClasses& classes = TznQueryModelClasses::Default());
    ~TznQueryBuilderBase() override;
    TznQueryBuilderBase(const TznQueryBuilderBase&) = delete;
    TznQueryBuilderBase& operator=(const TznQueryBuilderBase&) = delete;

    // ---- plug-ins ----
    TznBaseSyntaxProvider* GetSyntaxProvider() const { return SyntaxProvider; }
    // Leaves the old provider's list, joins the new one's, then empties the query (also for
    // nullptr). The same provider does nothing.
    void SetSyntaxProvider(TznBaseSyntaxProvider* provider);
    TznBaseMetadataProvider* GetMetadataProvider() const { return MetadataProvider; }
    void SetMetadataProvider(TznBaseMetadataProvider* provider);
    // Whether a name the database reported is reached only by its delimited spelling there.
    // The syntax provider's SameObjectName, where a name without a schema also names the
    // object of that name in the metadata provider's default schema.
    bool SameObjectName(const TSQLQualifiedName& a, const TSQLQualifiedName& b) const;
    bool NameNeedsDelimiters(std::string_view name) const {
        return MetadataProvider && MetadataProvider->NameNeedsDelimiters(name);
    }
    // The owner of a provider calls these before the provider goes.
    void SyntaxProviderGone(TznBaseSyntaxProvider* provider);
    void MetadataProviderGone(TznBaseMetadataProvider* provider);
    // IznQueryBuilderSyntaxClient: the dialect changed; the query is emptied.
    void SyntaxChanged() override { ResetQuery(); }

    // The database object lists, following both providers (the datasources read their kinds
    // here; the host and the add-objects dialog read the filtered lists).
    TznMetadataObjectLists& GetMetadataLists() { return MetadataLists; }
    const TznMetadataObjectLists& GetMetadataLists() const { return MetadataLists; }

    // ---- SQL text ----
    // The main query in one line with QuoteAllIdentifiers; empty when it builds nothing.
    std::string GetSQL();
    // Parses now and, when the statement differs from the current text, loads it later (the
    // deferred work). A parse error propagates unless OnSQLError takes it; either way the
    // model is unchanged.
    void SetSQL(std::string_view text);
    // Reads the current text again and loads it as SetSQL does, also when it reads the same:
    // its names bind, and its field lists come, from the metadata as it is now (another
    // database connected). A statement still pending is the one read again: it is the text
    // set last. A parse error propagates and leaves the model as it is; an empty query is
    // left alone.
    void ReloadSQL();
    // The text as a statement, bound and with field lists loaded; nullptr when OnSQLError took
    // the parse error. Raises "No syntax provider!" / "No metadata provider!".
    std::unique_ptr<TSQLSelectStatement> Parse(std::string_view text);
    bool HasPendingSQL() const { return PendingStatement != nullptr; }
    // The pending statement in one line, as the model writes it on its own (QuoteAllIdentifiers
    // aside), so it reads back as the same statement; none when nothing is pending.
    std::optional<std::string> GetPendingSQL() const;
    // The deferred load: loads the pending statement, if any, in one update batch.
    void LoadPendingSQL();
    // Frees every union part of the main query and adds one empty part.
    void ResetQuery();
    // Runs change (a setting the query's text or its load depends on) and keeps the query:
    // its text is taken before the change and loaded again after it, in one update batch, so
    // the text follows the new setting. A text that cannot be read back now (a table the
    // database no longer describes) leaves the model as it is, and the builders are told of
    // the change. A statement still pending stays pending.
    void KeepQueryThrough(const std::function<void()>& change);

    // ---- model ----
    TznQueryBuilderControlOwner* GetMainQuery() const { return MainQuery.get(); }
    IznMainQuery* GetMainQueryOps() const { return MainQueryOps; }
    TznQueryBuilderControlOwner* GetActiveSubQuery() const { return ActiveSubQuery; }
    void SetActiveSubQuery(TznQueryBuilderControlOwner* subQuery);
    const std::vector<TznQueryBuilderControlOwner*>& GetSubQueries() const { return SubQueries; }
    // Sub-queries join when made and leave when freed.
    void AddSubQuery(TznQueryBuilderControlOwner* subQuery);
    void RemoveSubQuery(TznQueryBuilderControlOwner* subQuery);
    // Every model object tells its control before it goes (menus, active sub-query, lists).
    virtual void ModelObjectGone(TznQueryBuilderControlOwner* object);
    const TznQueryModelClasses& GetModelClasses() const { return ModelClasses; }

    // "Main" for the main query; otherwise the sub-query's text cut by AbbreviateCaption;
    // then OnGetTabHeaderText may change it.
    std::string GetTabCaption(TznQueryBuilderControlOwner* subQuery);

    // The control's update batch: the first level opens a propagated batch of the main query,
    // the last closes it. A control overrides both to hold its own layout work for the batch
    // and calls the inherited ones.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int GetUpdateCount() const { return UpdateCount; }

    // ---- SQL builders ----
    void AddSQLBuilder(IznQueryBuilderSQLBuilder* builder);
    void RemoveSQLBuilder(IznQueryBuilderSQLBuilder* builder);
    const std::vector<IznQueryBuilderSQLBuilder*>& GetSQLBuilders() const { return SQLBuilders; }
    // After every change of the main query: the structure tree, then every builder in order.
    void NotifySQLBuilders();
    // Called by NotifySQLBuilders after the tree (tests and hosts watch changes here).
    std::function<void()> OnModelChanged;

    // ---- seams ----
    IznControlFactory* GetControlFactory() const { return ControlFactory; }
    void SetControlFactory(IznControlFactory* factory) { ControlFactory = factory; }
    // The services in use: the ones set, else the control's own headless services.
    IznUIServices& GetUIServices() const { return UIServices ? *UIServices : *Headless; }
    void SetUIServices(IznUIServices* services) { UIServices = services; }
    TznHeadlessUIServices& GetHeadlessServices() const { return *Headless; }
    // Makes the main query's controls (and its descendants'), once.
    void CreateModelControls();
    void DestroyModelControls();
    bool AreModelControlsCreated() const { return ModelControlsCreated; }

    // ---- shared popup menu ----
    TznPopupMenu& GetPopupMenu() { return Menu; }
    void ClearPopupMenu() { Menu.Clear(); }
    TznMenuItem* AddMenuItem(TznMenuItem* parent, std::string caption, TznMenuClick onClick,
                             bool isDefault, bool checked, bool enabled,
                             TznQueryBuilderControlOwner* object);
    // A separator and "About Tessaly...".
    void AddAboutMenuItems();
    void PopupMenuAt(TznPoint screenPoint) { GetUIServices().PopupMenu(Menu, screenPoint); }
    void ShowAbout() { GetUIServices().ShowAbout(); }
    // Opens the add-objects dialog for the active union part; nothing headless.
    virtual void ShowAddObjectDialog() {}

    // ---- options the model reads ----
    bool GetQuoteAllIdentifiers() const { return QuoteAllIdentifiers; }
    // A change keeps the query, which is then written the new way (KeepQueryThrough).
    void SetQuoteAllIdentifiers(bool value);
    bool GetCanReorderDatasources() const { return CanReorderDatasources; }
    // A change keeps the query, loaded again under the new rule (KeepQueryThrough).
    void SetCanReorderDatasources(bool value);
    bool SnapToGrid = true;
    int GridSize = 2;
    TznUnionNavBarPosition GetUnionNavBarPos() const { return UnionNavBarPos; }
    void SetUnionNavBarPos(TznUnionNavBarPosition value);
    bool GetColumnsPaneVisible() const { return ColumnsPaneVisible; }
    void SetColumnsPaneVisible(bool value);
    int GetDefaultTableWidth() const { return DefaultTableWidth; }
    void SetDefaultTableWidth(int value);
    bool GetUseTableIcons() const { return UseTableIcons; }
    void SetUseTableIcons(bool value);
    int GetDefColumnsPaneHeight() const { return DefColumnsPaneHeight; }
    int GetAppliedColumnsPaneHeight() const { return AppliedColumnsPaneHeight; }
    // Below 60 means automatic (0). A larger height is kept as written, also when it is more
    // than the control can give now: the union parts cut the pane to 6/8 of the control's
    // height when they apply it, and give it the written height once the control is tall
    // enough (a control loads its state before its host gives it its size).
    void SetDefColumnsPaneHeight(int value);
    // The control's height in pixels.
    int Height = 280;
    int Width = 300;

    TznOnSQLError OnSQLError;
    TznOnGetTabHeaderText OnGetTabHeaderText;
    TznOnFieldListError OnFieldListError;

protected:
    // Re-applies the appearance options: the base updates the model's controls; the widget
    // adds its own layout first and calls the inherited one.
    virtual void ApplyOptions();
    // Rebuilds the structure tree when it exists; nothing headless.
    virtual void RebuildTree() {}
    // Shows the active sub-query's tab when the controls exist; nothing headless.
    virtual void ShowActiveSubQuery() {}
    // Selects a model object's node in the structure tree; nothing headless.
    virtual void SelectInTree(TznQueryBuilderControlOwner*) {}
    bool IsDestroyingControl() const { return DestroyingControl; }

private:
    void ReleaseMainQuery() noexcept;
    // Posts the deferred load of PendingStatement.
    void PostPendingLoad();
    // BeginUpdate for a batch that starts by freeing every union part.
    void BeginClearingUpdate();
    // Replaces every union part by the statement's, in one update batch.
    void LoadStatement(std::unique_ptr<TSQLSelectStatement> statement);

    TznQueryModelClasses ModelClasses;
    TznBaseSyntaxProvider* SyntaxProvider = nullptr;
    TznBaseMetadataProvider* MetadataProvider = nullptr;
    std::unique_ptr<TznQueryBuilderControlOwner> MainQuery;
    IznMainQuery* MainQueryOps = nullptr;
    TznQueryBuilderControlOwner* ActiveSubQuery = nullptr;
    std::vector<TznQueryBuilderControlOwner*> SubQueries;
    std::vector<IznQueryBuilderSQLBuilder*> SQLBuilders;
    std::unique_ptr<TSQLSelectStatement> PendingStatement;
    int UpdateCount = 0;
    // Set while ResetQuery and LoadPendingSQL open their batch: they free every union part
    // first, so the main query's members join the batch as they go (BeginUpdateJoiningLate).
    bool ClearingQuery = false;
    bool ModelControlsCreated = false;
    bool DestroyingControl = false;
    IznControlFactory* ControlFactory = nullptr;
    IznUIServices* UIServices = nullptr;
    std::unique_ptr<TznHeadlessUIServices> Headless;
    // Deferred work holds this weakly, so work that runs after the control went does nothing.
    std::shared_ptr<TznQueryBuilderBase*> Alive;
    TznPopupMenu Menu;
    TznMetadataObjectLists MetadataLists;

    bool QuoteAllIdentifiers = false;
    bool CanReorderDatasources = true;
    TznUnionNavBarPosition UnionNavBarPos = TznUnionNavBarPosition::unbTopRight;
    bool ColumnsPaneVisible = true;
    int DefaultTableWidth = 80;
    bool UseTableIcons = true;
    int DefColumnsPaneHeight = 0;
    int AppliedColumnsPaneHeight = 0;
};

// One SELECT with an empty select list and an empty FROM clause, shaped as the parser shapes
// one: what an empty text loads and what a new union part starts from.
std::unique_ptr<TSQLSelectStatement> NewEmptySelectStatement(TznBaseSyntaxProvider* provider);
std::unique_ptr<TSQLSubQuerySelectExpression> NewEmptySelectBlock(TznBaseSyntaxProvider* provider);
