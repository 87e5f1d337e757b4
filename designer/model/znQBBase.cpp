// The non-visual query builder: providers, SQL text in and out with the deferred load, the
// main query and the sub-query list, the control's update batch, SQL builders, the shared
// menu and the options the model reads.
#include "designer/model/znQBBase.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "designer/model/znQuery.h"
#include "designer/model/znSubQueryProxy.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znQBStrings.h"

namespace {

// Blanks and control characters, as trimming counts them.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

template <class T>
void RemoveFrom(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

const TznQueryModelClasses& TznQueryModelClasses::Default() {
    return QueryModelClasses();
}

std::unique_ptr<TSQLSubQuerySelectExpression> NewEmptySelectBlock(TznBaseSyntaxProvider* provider) {
    auto block = NewNode<TSQLSubQuerySelectExpression>(provider);
    block->Mode = NewNode<TSQLSubQuerySelectModeDefault>(provider);
    block->SelectItems = NewNode<TSQLSelectItems>(provider);
    block->FromClause = NewNode<TSQLFromClause>(provider);
    return block;
}

std::unique_ptr<TSQLSelectStatement> NewEmptySelectStatement(TznBaseSyntaxProvider* provider) {
    auto statement = NewNode<TSQLSelectStatement>(provider);
    statement->Add(NewEmptySelectBlock(provider));
    return statement;
}

// ---- construction and destruction ----

TznQueryBuilderBase::TznQueryBuilderBase(const TznQueryModelClasses& classes)
    : ModelClasses(classes),
      Headless(std::make_unique<TznHeadlessUIServices>()),
      Alive(std::make_shared<TznQueryBuilderBase*>(this)) {
    MetadataLists.OnBusyCursor = [this](bool busy) {
        if (busy)
            GetUIServices().BeginBusy();
        else
            GetUIServices().EndBusy();
    };
    MainQuery = ModelClasses.MakeMainQuery(*this);
    MainQueryOps = dynamic_cast<IznMainQuery*>(MainQuery.get());
    if (!MainQueryOps) {
        ReleaseMainQuery();
        throw std::logic_error("The main query class does not load statements");
    }
    BeginUpdate();
    try {
        MainQueryOps->LoadFromAST(NewNode<TSQLSelectStatement>(nullptr));
        ActiveSubQuery = MainQuery.get();
        MainQueryOps->NewUnionPart();
    } catch (...) {
        EndUpdate();
        ReleaseMainQuery();
        throw;
    }
    EndUpdate();
}

bool TznQueryBuilderBase::SameObjectName(const TSQLQualifiedName& a,
                                         const TSQLQualifiedName& b) const {
    if (!SyntaxProvider) return false;
    if (SyntaxProvider->SameObjectName(a, b)) return true;
    if (a.GetCount() == b.GetCount() || !MetadataProvider) return false;
    return SyntaxProvider->SameObjectIn(a, b, MetadataProvider->GetDefaultSchema());
}

TznQueryBuilderBase::~TznQueryBuilderBase() {
    DestroyingControl = true;
    // Builders outlive their control: each is told, so none keeps a pointer to it.
    const std::vector<IznQueryBuilderSQLBuilder*> builders = std::move(SQLBuilders);
    SQLBuilders.clear();
    for (IznQueryBuilderSQLBuilder* builder : builders) builder->QueryBuilderGone(this);
    MetadataProvider = nullptr;
    if (SyntaxProvider) SyntaxProvider->RemoveQueryBuilder(this);
    SyntaxProvider = nullptr;
    MetadataLists.SetMetadataProvider(nullptr);
    MetadataLists.SetSyntaxProvider(nullptr);
    ReleaseMainQuery();
    PendingStatement.reset();
}

void TznQueryBuilderBase::ReleaseMainQuery() noexcept {
    try {
        TznQueryBuilderControlOwner::FreeRoot(std::move(MainQuery));
    } catch (...) {
        // The query is gone either way; a failing hook cannot stop the control from ending.
    }
    MainQuery.reset();
    MainQueryOps = nullptr;
    ActiveSubQuery = nullptr;
}

// ---- plug-ins ----

void TznQueryBuilderBase::SetSyntaxProvider(TznBaseSyntaxProvider* provider) {
    if (provider == SyntaxProvider) return;
    if (SyntaxProvider) SyntaxProvider->RemoveQueryBuilder(this);
    SyntaxProvider = provider;
    // The lists are freed and, for a provider, made anew.
    MetadataLists.SetSyntaxProvider(provider);
    if (SyntaxProvider) SyntaxProvider->AddQueryBuilder(this);
    // A statement parsed by the old dialect is not loaded under the new one.
    PendingStatement.reset();
    ResetQuery();
}

void TznQueryBuilderBase::SetMetadataProvider(TznBaseMetadataProvider* provider) {
    if (provider == MetadataProvider) return;
    MetadataProvider = provider;
    MetadataLists.SetMetadataProvider(provider);
}

void TznQueryBuilderBase::SyntaxProviderGone(TznBaseSyntaxProvider* provider) {
    if (!provider || provider != SyntaxProvider) return;
    // The query's nodes point at the provider, so they go with it: the query is emptied
    // rather than left writing through a dead dialect.
    SyntaxProvider = nullptr;
    MetadataLists.SetSyntaxProvider(nullptr);
    PendingStatement.reset();
    ResetQuery();
}

void TznQueryBuilderBase::MetadataProviderGone(TznBaseMetadataProvider* provider) {
    if (provider && provider == MetadataProvider) {
        MetadataProvider = nullptr;
        MetadataLists.SetMetadataProvider(nullptr);
    }
}

// ---- SQL text ----

std::string TznQueryBuilderBase::GetSQL() {
    return MainQuery ? MainQuery->GetSQLText() : std::string();
}

std::unique_ptr<TSQLSelectStatement> TznQueryBuilderBase::Parse(std::string_view text) {
    if (!SyntaxProvider) throw std::runtime_error(LoadQBString(qbsNoSyntaxProvider));
    if (!MetadataProvider) throw std::runtime_error(LoadQBString(qbsNoMetadataProvider));
    std::string_view trimmed = text;
    while (!trimmed.empty() && IsTrimmed(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsTrimmed(trimmed.back())) trimmed.remove_suffix(1);
    std::unique_ptr<TSQLSelectStatement> statement;
    if (trimmed.empty()) {
        statement = NewEmptySelectStatement(SyntaxProvider);
    } else {
        try {
            statement = SyntaxProvider->ParseSelectStatement(text);
        } catch (const EznSQLError& error) {
            if (!OnSQLError) throw;
            TznPos position = error.GetTokenPos();
            OnSQLError(this, std::string(text), error.what(), error.GetTokenText(), position);
            return nullptr;
        }
    }
    // Nodes made by this parse have set the mark before it is read here.
    if (znPostParseHooksMade.load(std::memory_order_relaxed)) {
        statement->AfterParse();
        TSQLNamedQueryScope namedQueries;
        statement->BindNamedQueries(namedQueries);
    }
    statement->LoadMetadata(MetadataProvider);
    TSQLSourceScope sources;
    statement->BindReferences(sources);
    return statement;
}

void TznQueryBuilderBase::SetSQL(std::string_view text) {
    std::unique_ptr<TSQLSelectStatement> statement = Parse(text);
    PendingStatement = std::move(statement);
    if (!PendingStatement) return;
    // Folding keeps the length, so texts of two lengths differ without folding either, and
    // the new text is written only as far as the current one goes.
    const std::string current = GetSQL();
    const std::optional<std::string> pending =
        PendingStatement->GetSQLUpTo(current.size(), QuoteAllIdentifiers);
    if (pending && pending->size() == current.size() &&
        FoldSQLForCompare(*pending, SyntaxProvider) == FoldSQLForCompare(current, SyntaxProvider)) {
        PendingStatement.reset();
        return;
    }
    PostPendingLoad();
}

std::optional<std::string> TznQueryBuilderBase::GetPendingSQL() const {
    if (!PendingStatement) return std::nullopt;
    return PendingStatement->GetSQL(false);
}

void TznQueryBuilderBase::ReloadSQL() {
    const std::string text = PendingStatement ? *GetPendingSQL() : GetSQL();
    // An empty query has nothing to bind: loading it again would only announce it again.
    if (!SyntaxProvider || text == NewEmptySelectStatement(SyntaxProvider)->GetSQL()) return;
    std::unique_ptr<TSQLSelectStatement> statement = Parse(text);
    if (!statement) return;
    PendingStatement = std::move(statement);
    PostPendingLoad();
}

void TznQueryBuilderBase::PostPendingLoad() {
    std::weak_ptr<TznQueryBuilderBase*> alive = Alive;
    GetUIServices().PostDeferred([alive] {
        if (auto control = alive.lock()) (*control)->LoadPendingSQL();
    });
}

void TznQueryBuilderBase::LoadPendingSQL() {
    if (!PendingStatement || !MainQueryOps) return;
    LoadStatement(std::move(PendingStatement));
}

void TznQueryBuilderBase::LoadStatement(std::unique_ptr<TSQLSelectStatement> statement) {
    std::exception_ptr error;
    BeginClearingUpdate();
    try {
        MainQueryOps->ClearMembers();
        MainQueryOps->LoadFromAST(std::move(statement));
    } catch (...) {
        error = std::current_exception();
    }
    try {
        EndUpdate();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
}

void TznQueryBuilderBase::KeepQueryThrough(const std::function<void()>& change) {
    std::unique_ptr<TSQLSelectStatement> statement;
    const bool query = !DestroyingControl && MainQueryOps;
    if (query && SyntaxProvider && MetadataProvider) {
        // The text as the model writes it on its own: read back with every identifier
        // quoted, each would keep its quotes when quoting everything is switched off again.
        const bool quoteAll = std::exchange(QuoteAllIdentifiers, false);
        std::string text;
        try {
            text = GetSQL();
        } catch (...) {
            QuoteAllIdentifiers = quoteAll;
            throw;
        }
        QuoteAllIdentifiers = quoteAll;
        // Our own text: a failure to read it back is no parse error of the host's.
        TznOnSQLError onError = std::exchange(OnSQLError, nullptr);
        try {
            statement = Parse(text);
        } catch (...) {
            statement.reset();
        }
        OnSQLError = std::move(onError);
    }
    change();
    if (statement)
        LoadStatement(std::move(statement));
    else if (query)
        NotifySQLBuilders();
}

void TznQueryBuilderBase::ResetQuery() {
    if (DestroyingControl || !MainQueryOps) return;
    BeginClearingUpdate();
    std::exception_ptr error;
    try {
        MainQueryOps->ClearMembers();
        // The statement the members hang from goes too: it was made by the dialect of the
        // last load, which may be gone.
        MainQueryOps->LoadFromAST(NewNode<TSQLSelectStatement>(SyntaxProvider));
        MainQueryOps->NewUnionPart();
    } catch (...) {
        error = std::current_exception();
    }
    try {
        EndUpdate();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
}

// ---- model ----

void TznQueryBuilderBase::SetActiveSubQuery(TznQueryBuilderControlOwner* subQuery) {
    if (!subQuery) subQuery = MainQuery.get();
    if (subQuery == ActiveSubQuery) return;
    ActiveSubQuery = subQuery;
    if (ModelControlsCreated) ShowActiveSubQuery();
    SelectInTree(subQuery);
}

void TznQueryBuilderBase::AddSubQuery(TznQueryBuilderControlOwner* subQuery) {
    if (!subQuery || subQuery->ListedAsSubQuery) return;
    subQuery->ListedAsSubQuery = true;
    SubQueries.push_back(subQuery);
}

void TznQueryBuilderBase::RemoveSubQuery(TznQueryBuilderControlOwner* subQuery) {
    // Every model object passes here as it goes; most are no sub-query.
    if (!subQuery || !subQuery->ListedAsSubQuery) return;
    subQuery->ListedAsSubQuery = false;
    EraseLast(SubQueries, subQuery);
}

void TznQueryBuilderBase::ModelObjectGone(TznQueryBuilderControlOwner* object) {
    RemoveSubQuery(object);
    Menu.ForgetObject(object);
    if (object == ActiveSubQuery) {
        ActiveSubQuery = object == MainQuery.get() ? nullptr : MainQuery.get();
        if (ModelControlsCreated && !DestroyingControl) ShowActiveSubQuery();
    }
}

std::string TznQueryBuilderBase::GetTabCaption(TznQueryBuilderControlOwner* subQuery) {
    // Only the characters the caption shows are written, not every level nested in it.
    std::string caption =
        subQuery == MainQuery.get()
            ? LoadQBString(qbsMain)
            : AbbreviateCaption(TznCaptionText(*subQuery, QuoteAllIdentifiers, CaptionLength));
    if (OnGetTabHeaderText) OnGetTabHeaderText(this, subQuery, caption);
    return caption;
}

void TznQueryBuilderBase::BeginUpdate() {
    if (++UpdateCount == 1 && MainQuery) {
        if (ClearingQuery)
            MainQuery->BeginUpdateJoiningLate();
        else
            MainQuery->BeginUpdate(true);
    }
}

void TznQueryBuilderBase::BeginClearingUpdate() {
    // Through the virtual BeginUpdate, so a widget layer's batch opens as for any other.
    ClearingQuery = true;
    std::exception_ptr error;
    RunKeepingFirstError(error, [&] { BeginUpdate(); });
    ClearingQuery = false;
    if (error) std::rethrow_exception(error);
}

void TznQueryBuilderBase::EndUpdate() {
    if (UpdateCount <= 0) throw EznModelError("error");
    if (--UpdateCount == 0 && MainQuery) MainQuery->EndUpdate();
}

// ---- SQL builders ----

void TznQueryBuilderBase::AddSQLBuilder(IznQueryBuilderSQLBuilder* builder) {
    AddUniqueObject(SQLBuilders, builder);
}

void TznQueryBuilderBase::RemoveSQLBuilder(IznQueryBuilderSQLBuilder* builder) {
    RemoveFrom(SQLBuilders, builder);
}

void TznQueryBuilderBase::NotifySQLBuilders() {
    RebuildTree();
    // A builder may leave the list while it refreshes.
    const std::vector<IznQueryBuilderSQLBuilder*> builders = SQLBuilders;
    for (IznQueryBuilderSQLBuilder* builder : builders)
        if (std::find(SQLBuilders.begin(), SQLBuilders.end(), builder) != SQLBuilders.end())
            builder->Refresh();
    if (OnModelChanged) OnModelChanged();
}

// ---- seams ----

void TznQueryBuilderBase::CreateModelControls() {
    if (ModelControlsCreated || !MainQuery) return;
    ModelControlsCreated = true;
    MainQuery->CreateControls();
    ShowActiveSubQuery();
}

void TznQueryBuilderBase::DestroyModelControls() {
    if (!ModelControlsCreated) return;
    ModelControlsCreated = false;
    if (MainQuery) MainQuery->DestroyControls();
}

// ---- shared popup menu ----

TznMenuItem* TznQueryBuilderBase::AddMenuItem(TznMenuItem* parent, std::string caption,
                                              TznMenuClick onClick, bool isDefault, bool checked,
                                              bool enabled, TznQueryBuilderControlOwner* object) {
    return Menu.Add(parent, std::move(caption), std::move(onClick), isDefault, checked, enabled,
                    object);
}

void TznQueryBuilderBase::AddAboutMenuItems() {
    Menu.Add(nullptr, "-", nullptr, false, false, true, nullptr);
    Menu.Add(
        nullptr, LoadQBString(qbsAbout), [this](TznMenuItem&) { ShowAbout(); }, false, false, true,
        nullptr);
}

// ---- options ----

void TznQueryBuilderBase::SetQuoteAllIdentifiers(bool value) {
    if (value == QuoteAllIdentifiers) return;
    KeepQueryThrough([&] { QuoteAllIdentifiers = value; });
}

void TznQueryBuilderBase::SetCanReorderDatasources(bool value) {
    if (value == CanReorderDatasources) return;
    KeepQueryThrough([&] { CanReorderDatasources = value; });
}

void TznQueryBuilderBase::SetUnionNavBarPos(TznUnionNavBarPosition value) {
    if (value == UnionNavBarPos) return;
    UnionNavBarPos = value;
    ApplyOptions();
}

void TznQueryBuilderBase::SetColumnsPaneVisible(bool value) {
    if (value == ColumnsPaneVisible) return;
    ColumnsPaneVisible = value;
    ApplyOptions();
}

void TznQueryBuilderBase::SetDefaultTableWidth(int value) {
    if (value == DefaultTableWidth) return;
    DefaultTableWidth = value;
    ApplyOptions();
}

void TznQueryBuilderBase::SetUseTableIcons(bool value) {
    if (value == UseTableIcons) return;
    UseTableIcons = value;
    ApplyOptions();
}

void TznQueryBuilderBase::SetDefColumnsPaneHeight(int value) {
    if (value < 60) value = 0;
    if (value == DefColumnsPaneHeight) return;
    DefColumnsPaneHeight = value;
    ApplyOptions();
    AppliedColumnsPaneHeight = value;
}

void TznQueryBuilderBase::ApplyOptions() {
    if (ModelControlsCreated && MainQuery && MainQuery->AreControlsCreated())
        MainQuery->UpdateControls();
}
