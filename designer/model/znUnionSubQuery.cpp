// A union part: load and build of one SELECT block, its menus and design-area commands.
#include "designer/model/znUnionSubQuery.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "designer/model/znLink.h"
#include "designer/model/znSelectList.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znQBStrings.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Calls found with each simple link of the group and of the groups nested in it; the first
// link found answers true for, or nullptr.
template <class F>
TznLink* ForEachSimpleLink(const TznDatasourceGroup* root, F&& found) {
    std::vector<const TznDatasourceGroup*> groups{root};
    while (!groups.empty()) {
        const TznDatasourceGroup* group = groups.back();
        groups.pop_back();
        for (int i = 0; i < group->GetItemCount(); ++i)
            if (auto* nested = dynamic_cast<const TznDatasourceGroup*>(group->GetItem(i)))
                groups.push_back(nested);
        for (int i = 0; i < group->GetLinkCount(); ++i) {
            TznLink* link = group->GetLink(i);
            if (link->IsSimple() && found(link)) return link;
        }
    }
    return nullptr;
}

// A column reference written as the source's qualifier and the field, bound to the source.
std::unique_ptr<TSQLExpressionItem> ColumnOf(TznBaseSyntaxProvider* provider,
                                             TznDatasource& datasource, const std::string& field) {
    TSQLFromSource* source = datasource.GetFromSource();
    auto column = NewNode<TSQLObjectColumn>(provider);
    const std::string alias = source ? source->GetAliasText() : std::string();
    if (!alias.empty()) {
        column->AddInnerPart(alias, source->Alias->Delimited);
    } else if (const TSQLDatabaseObject* name = datasource.GetObjectName()) {
        for (int i = name->GetCount(); i-- > 0;)
            column->AddInnerPart(name->GetPart(i), name->IsPartDelimited(i));
    }
    column->AddInnerPart(field, datasource.GetQueryBuilder() &&
                                    datasource.GetQueryBuilder()->NameNeedsDelimiters(field));
    auto expression = NewNode<TSQLExpressionColumn>(provider, std::move(column));
    if (source) {
        TSQLSourceScope scope{source};
        expression->BindReferences(scope);
    }
    return expression;
}

}  // namespace

// The FROM clause is created before SetUseJoinSyntax so that the flag reaches it as well; with no
// syntax provider the part starts in join syntax. The part then registers with its owning query,
// if there is one.
TznUnionSubQuery::TznUnionSubQuery(TznQueryBuilderControlOwner* owner) : TznQueryBase(owner) {
    TznBaseSyntaxProvider* provider = Provider();
    FromClause = Create<TznFromClause>(this);
    SelectList = Create<TznSelectList>(this);
    SetUseJoinSyntax(provider ? provider->SupportsJoinSyntax() : true);
    if (GetOwningQuery()) GetOwningQuery()->AddPart(this);
}

// Null whenever the part has no query builder. Every caller here checks the result before using
// it.
TznBaseSyntaxProvider* TznUnionSubQuery::Provider() const {
    return GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr;
}

// The flag is kept in the part and copied into the FROM clause. The null check covers any call
// made before the FROM clause exists.
void TznUnionSubQuery::SetUseJoinSyntax(bool value) {
    UseJoinSyntax = value;
    if (FromClause) FromClause->UseJoinSyntax = value;
}

// ---- load ----

void TznUnionSubQuery::LoadFromAST(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    // A null block is rejected before SetAST, so the part never holds an empty AST.
    if (!node) throw std::invalid_argument("A union part loads a SELECT block");
    // The part now owns the block. The loaders below move the SELECT items, WHERE, FROM, GROUP BY
    // and HAVING out of it, so the stored block is left without those pieces. BuildAST later puts
    // them back, rebuilt from the model, on a clone.
    SetAST(std::move(node));
    InBatch(*this, true, [&] {
        TSQLSubQuerySelectExpression* block = GetSelectAST();
        LoadSelectItems(std::move(block->SelectItems));
        // WHERE is taken out before FROM because LoadFromClause may pull join conditions out of
        // it. Only what is left over is loaded as criteria.
        std::unique_ptr<TSQLExpressionItem> where = std::move(block->Where);
        if (block->FromClause)
            where = LoadFromClause(std::move(block->FromClause), std::move(where));
        LoadWhereCriteria(std::move(where));
        LoadGroupBy(std::move(block->GroupBy));
        LoadHavingCriteria(std::move(block->Having));
        // Called inside the batch, so all of the loading is announced as one change.
        Changed();
    });
}

// Forwards to the select list, which owns the column rows.
void TznUnionSubQuery::LoadSelectItems(std::unique_ptr<TSQLSelectItems> items) {
    SelectList->LoadSelectItems(std::move(items));
}

// Returns the WHERE without any conditions that were turned into links. The result depends on the
// provider and on whether the FROM clause held joins (the value LoadFromAST returns).
std::unique_ptr<TSQLExpressionItem> TznUnionSubQuery::LoadFromClause(
    std::unique_ptr<TSQLFromClause> from, std::unique_ptr<TSQLExpressionItem> where) {
    const bool joined = FromClause->LoadFromAST(std::move(from));
    TznBaseSyntaxProvider* provider = Provider();
    // ON conditions always become links, so none is lost whatever the dialect says of joins.
    if (joined) FromClause->ExtractLinks();
    // With no provider, join syntax is simply kept.
    if (!provider) {
        SetUseJoinSyntax(true);
    } else if (!(provider->SupportsJoinSyntax() && joined)) {
        bool found = false;
        if (provider->SupportsOuterJoinsInWhere() || !provider->SupportsJoinSyntax())
            where = FromClause->ExtractLinksFromWhere(std::move(where), found);
        SetUseJoinSyntax(provider->SupportsJoinSyntax() && !found);
    } else {
        SetUseJoinSyntax(true);
    }
    return where;
}

void TznUnionSubQuery::LoadWhereCriteria(std::unique_ptr<TSQLExpressionItem> where) {
    // Loads the WHERE criteria into the select list under gkWhere.
    SelectList->LoadCriteria(std::move(where), gkWhere);
}

void TznUnionSubQuery::LoadGroupBy(std::unique_ptr<TSQLGroupByList> groupBy) {
    // Forwards the GROUP BY to the select list.
    SelectList->LoadGroupBy(std::move(groupBy));
}

void TznUnionSubQuery::LoadHavingCriteria(std::unique_ptr<TSQLExpressionItem> having) {
    // Loads the HAVING criteria under gkHaving, in the same way as WHERE.
    SelectList->LoadCriteria(std::move(having), gkHaving);
}

// Announces the change itself because it is also called outside the load batch, from
// TakeOverOrderBy. The compound flag goes through to the select list unchanged.
void TznUnionSubQuery::LoadOrderBy(std::unique_ptr<TSQLOrderByClause> orderBy, bool compound) {
    SelectList->LoadOrderBy(std::move(orderBy), compound);
    Changed();
}

// ---- build ----

std::unique_ptr<TastNode> TznUnionSubQuery::BuildAST() {
    // With no stored AST, nothing is built.
    if (!GetSelectAST()) return nullptr;
    // Works on a clone, so the stored block stays as it is and repeated builds are independent.
    // Each Build step then replaces one piece of the clone from the model.
    std::unique_ptr<TSQLSubQuerySelectExpression> block = CloneNode(GetSelectAST());
    BuildSelectItems(*block);
    BuildFromClause(*block);
    BuildWhere(*block);
    BuildGroupBy(*block);
    BuildHaving(*block);
    return block;
}

void TznUnionSubQuery::BuildSelectItems(TSQLSubQuerySelectExpression& block) {
    block.SelectItems = SelectList->BuildSelectItems();
}

void TznUnionSubQuery::BuildFromClause(TSQLSubQuerySelectExpression& block) {
    // The built node is taken only if it is a TSQLFromClause. release comes before reset so that
    // ownership passes exactly once. Any other node is destroyed when built goes out of scope, and
    // the clone's FROM is left as it was.
    std::unique_ptr<TastNode> built = FromClause->BuildAST();
    if (auto* from = AstCast<TSQLFromClause>(built.get())) {
        built.release();
        block.FromClause.reset(from);
    }
}

void TznUnionSubQuery::BuildWhere(TSQLSubQuerySelectExpression& block) {
    // The WHERE written is the criteria of the WHERE kinds, with the FROM clause's links added in
    // by AddLinksToWhere.
    block.Where = FromClause->AddLinksToWhere(SelectList->BuildCriteria(gkWhereKinds));
}

void TznUnionSubQuery::BuildGroupBy(TSQLSubQuerySelectExpression& block) {
    block.GroupBy = SelectList->BuildGroupBy();
}

void TznUnionSubQuery::BuildHaving(TSQLSubQuerySelectExpression& block) {
    block.Having = SelectList->BuildCriteria(gkHavingKinds);
}

std::unique_ptr<TSQLOrderByClause> TznUnionSubQuery::BuildOrderBy(TznOrderByForm form) {
    return SelectList->BuildOrderBy(form);
}

// True when at least one row in the select list carries a sort.
bool TznUnionSubQuery::HasOrderBy() const { return !SelectList->GetSortList().empty(); }

void TznUnionSubQuery::ClearSorts() {
    // Nothing to clear, so no batch and no change are announced.
    if (!HasOrderBy()) return;
    InBatch(*this, false, [&] {
        // A row that stood only for the sort goes.
        for (TznSelectItem* row : std::vector<TznSelectItem*>(SelectList->GetSortList())) {
            row->SetSortType(stNone);
            // Only a row with no output, no criteria and grouping kind gkExpression is cleared. A
            // row still used for any of those keeps its other settings.
            if (!row->GetOutput() && row->GetCriteriaCount() == 0 &&
                row->GetGroupingKind() == gkExpression)
                row->ClearRow();
        }
        Changed();
    });
}

void TznUnionSubQuery::TakeOverOrderBy(TznUnionSubQuery& from) {
    // Taking over from itself would clear the very sorts it is about to copy.
    if (&from == this) return;
    // The sorts of a part that did not stand first were never written: the ORDER BY is the
    // first part's, and this part's own give way to it.
    ClearSorts();
    if (!from.HasOrderBy()) return;
    // The sort names the result columns by their places, which this part's columns take.
    // A copy holds the sub-queries as statements; the old part's proxies go with its node.
    std::unique_ptr<TSQLOrderByClause> orderBy = from.BuildOrderBy(TznOrderByForm::Positions);
    // The sorts are built before from.ClearSorts, because clearing empties the list they are built
    // from.
    from.ClearSorts();
    // Loaded with the compound flag set, so the positions are read as columns of the whole union.
    LoadOrderBy(std::move(orderBy), true);
}

// ---- binding ----

void TznUnionSubQuery::GetVisibleFromSources(std::vector<TSQLFromSource*>& list) {
    // Outward through the parts that hold the queries, without recursion.
    for (TznUnionSubQuery* part = this; part;
         part = dynamic_cast<TznUnionSubQuery*>(part->GetUnionSubQuery()))
        part->FromClause->GetFromSources(list);
}

// ---- controls ----

std::unique_ptr<IznModelControl> TznUnionSubQuery::CreateControl(int index) {
    // Only indexes 0, 1 and 2 make a control; any other index gives nullptr.
    return index >= 0 && index < 3 ? CreateControlFromFactory(index) : nullptr;
}

void TznUnionSubQuery::ShowPanel(bool visible) {
    if (IznModelControl* panel = GetPanel()) panel->SetVisible(visible);
}

void TznUnionSubQuery::InitControl(int index) {
    // The panel is shown at creation only for the owning query's active part.
    if (index == 0 && GetOwningQuery() && GetOwningQuery()->GetActivePart() == this)
        ShowPanel(true);
    // Index 2 is the operator control; it is refreshed both when it is created and whenever it is
    // updated.
    if (index == 2) UpdateOperatorControl();
}

void TznUnionSubQuery::UpdateControl(int index) {
    if (index == 2) UpdateOperatorControl();
}

void TznUnionSubQuery::RealignNavItem() {
    // Repaints the union button, if there is one, after the part has moved.
    if (IznModelControl* button = GetUnionButton()) button->Repaint();
}

// ---- union commands ----

void TznUnionSubQuery::MoveForward() { Step(true); }

// Both directions share Step.
void TznUnionSubQuery::MoveBackward() { Step(false); }

// Does nothing without a parent group or an owning query. RealignNavItem runs even when the part
// did not move.
void TznUnionSubQuery::Step(bool forward) {
    TznUnionGroup* group = GetParentGroup();
    TznSubQuery* query = GetOwningQuery();
    if (!group || !query) return;
    // Brackets and parts move; the operators between the parts stay in their places.
    query->EditKeepingOperators([&] {
        const int i = group->IndexOfMember(this);
        // For example, the first member moving backward gets beside = -1, which is out of range.
        // Inside a bracketed group the part is released before it; at the top level (group ==
        // query) nothing happens.
        const int beside = forward ? i + 1 : i - 1;
        if (beside >= 0 && beside < group->GetMemberCount()) {
            // A group beside the part takes it in; a part beside it swaps with it.
            if (auto* nested = dynamic_cast<TznUnionGroup*>(group->GetMember(beside))) {
                // Moving forward, the part enters the group on its right at that group's start.
                // Moving backward, it enters the group on its left at its end, so the part keeps
                // its place in reading order.
                if (forward)
                    nested->TakeInAtStart(this);
                else
                    nested->TakeInAtEnd(this);
            } else {
                group->MoveMember(i, beside);
            }
        } else if (group != query) {
            // At the edge of a bracketed group the part goes out.
            if (forward)
                group->ReleaseAfter(this);
            else
                group->ReleaseBefore(this);
        }
    });
    RealignNavItem();
}

TznUnionSubQuery* TznUnionSubQuery::NewUnionSubQuery() {
    // A null result means no new part was made, either because there is no group or query or
    // because NewUnionPart returned null.
    TznUnionGroup* group = GetParentGroup();
    TznSubQuery* query = GetOwningQuery();
    if (!group || !query) return nullptr;
    TznUnionSubQuery* part = nullptr;
    // The part is made in a batch of the group, and becomes the active part only once it exists.
    InBatch(*group, true, [&] { part = group->NewUnionPart(); });
    if (part) query->SetActivePart(part);
    return part;
}

TznUnionGroup* TznUnionSubQuery::EncloseWithBrackets() {
    // Returns the new group, or nullptr when there is no parent or owning query, or when
    // NewUnionGroup fails.
    TznUnionGroup* parent = GetParentGroup();
    TznSubQuery* query = GetOwningQuery();
    if (!parent || !query) return nullptr;
    TznUnionGroup* group = nullptr;
    // The part's operator goes with the brackets, so the text keeps its meaning.
    query->EditKeepingOperators([&] {
        const int index = parent->IndexOfMember(this);
        group = parent->NewUnionGroup();
        if (!group) return;
        // The new group arrives as the parent's last member and is shifted to the part's index.
        // For example, with [A, B, C] and B enclosed: [A, B, C, G] becomes [A, G, B, C].
        // SetParentGroup then makes B a member of G.
        parent->ShiftMember(parent->GetMemberCount() - 1, index);
        SetParentGroup(group);
    });
    return group;
}

void TznUnionSubQuery::AddUnionMenuItems(TznMenuItem* parent) {
    TznQueryBuilderBase* control = GetQueryBuilder();
    if (!control) return;
    TznBaseSyntaxProvider* provider = Provider();
    // Inside a sub-query, the sub-query capabilities of the provider decide; otherwise the
    // top-level ones do. Without a provider, both commands are disabled.
    const bool sub = GetOwningQuery() && GetOwningQuery()->IsSubQuery();
    const bool unions =
        provider && (sub ? provider->SupportsSubQueryUnions() : provider->SupportsUnions());
    const bool brackets = provider && (sub ? provider->SupportsSubQueryUnionBrackets()
                                           : provider->SupportsUnionBrackets());
    AddCommandMenuItem<TznUnionSubQuery, &TznUnionSubQuery::NewUnionSubQuery>(
        *control, parent, LoadQBString(qbsNewUnionSubQuery), unions, this);
    AddCommandMenuItem<TznUnionSubQuery, &TznUnionSubQuery::EncloseWithBrackets>(
        *control, parent, LoadQBString(qbsEncloseWithBrackets), brackets, this);
    // Remove is enabled only while the owning query allows a part to be removed.
    AddCommandMenuItem<TznUnionSubQuery, &TznUnionSubQuery::Delete>(
        *control, parent, LoadQBString(qbsRemove),
        GetOwningQuery() && GetOwningQuery()->CanRemovePart(), this);
}

// Builds the menu of the part's union button. Without a control or a parent group there is no
// menu.
TznPopupMenu* TznUnionSubQuery::GetPopupMenu() {
    TznQueryBuilderBase* control = GetQueryBuilder();
    TznUnionGroup* group = GetParentGroup();
    if (!control || !group) return nullptr;
    control->ClearPopupMenu();
    // In a bracketed group, both moves are always possible, because at an edge the part leaves the
    // group. At the top level, the first part cannot move backward and the last cannot move
    // forward. For example, index 0 of 3 enables only Move forward.
    const bool nested = group != GetOwningQuery();
    const int index = group->IndexOfMember(this);
    AddCommandMenuItem<TznUnionSubQuery, &TznUnionSubQuery::MoveBackward>(
        *control, nullptr, LoadQBString(qbsMoveBackward), nested || index > 0, this);
    AddCommandMenuItem<TznUnionSubQuery, &TznUnionSubQuery::MoveForward>(
        *control, nullptr, LoadQBString(qbsMoveForward),
        nested || index < group->GetMemberCount() - 1, this);
    // The "-" caption makes a separator.
    control->AddMenuItem(nullptr, "-", nullptr, false, false, true, nullptr);
    AddUnionMenuItems(nullptr);
    control->AddAboutMenuItems();
    return &control->GetPopupMenu();
}

// Builds the design-area menu. The popup menu is cleared first, so items from an earlier menu do
// not remain.
TznPopupMenu* TznUnionSubQuery::GetDesignAreaPopupMenu() {
    TznQueryBuilderBase* control = GetQueryBuilder();
    if (!control) return nullptr;
    TznBaseSyntaxProvider* provider = Provider();
    control->ClearPopupMenu();
    control->AddMenuItem(
        nullptr, LoadQBString(qbsAddTable),
        [](TznMenuItem& item) {
            // The command reaches its builder through the item's Object, not through this part.
            // This guards against an item whose object is null or has no builder.
            if (item.Object && item.Object->GetQueryBuilder())
                item.Object->GetQueryBuilder()->ShowAddObjectDialog();
        },
        false, false, true, this);
    const bool sub = GetOwningQuery() && GetOwningQuery()->IsSubQuery();
    const bool derived = provider && (sub ? provider->SupportsSubQueryDerivedTables()
                                          : provider->SupportsDerivedTables());
    AddCommandMenuItem<TznUnionSubQuery, &TznUnionSubQuery::AddDerivedTable>(
        *control, nullptr, LoadQBString(qbsAddDerivedTable), derived, this);
    TznMenuItem* unionMenu =
        control->AddMenuItem(nullptr, LoadQBString(qbsUnion), nullptr, false, false, true, this);
    AddUnionMenuItems(unionMenu);
    bool editable = false;
    // Edit is enabled when the provider has a properties form class for this part, or, for an
    // SQL-92 provider, when its dialog kind for the part's class is anything but None.
    if (provider) {
        if (provider->GetPropertiesFormClass(this)) {
            editable = true;
        } else if (auto* sql92 = dynamic_cast<TznSQL92SyntaxProvider*>(provider)) {
            editable = sql92->GetPropertiesDialogKind(GetModelObjectClass()) !=
                       TznPropertiesDialogKind::None;
        }
    }
    control->AddMenuItem(
        nullptr, LoadQBString(qbsEditDialog),
        [](TznMenuItem& item) {
            if (item.Object) item.Object->Edit();
        },
        true, false, editable, this);
    control->AddAboutMenuItems();
    return &control->GetPopupMenu();
}

// ---- design-area commands ----

TznDatasource* TznUnionSubQuery::AddLoadedSource(TznDatasource* datasource,
                                                 std::unique_ptr<TSQLFromSource> node,
                                                 TznPoint position) {
    // If loading fails, the new datasource is freed and the error rethrown, so no half-loaded
    // datasource stays in the FROM clause.
    try {
        datasource->LoadFromAST(std::move(node));
        datasource->LoadFieldList();
    } catch (...) {
        datasource->Free();
        throw;
    }
    // The position is set only after a successful load. Controls are made only when the part's
    // controls already exist.
    datasource->Left = position.X;
    datasource->Top = position.Y;
    if (AreControlsCreated() && datasource->CanCreateControls()) datasource->CreateControls();
    return datasource;
}

// ---- adding many objects ----

struct TznUnionSubQuery::TAddBatch {
    // The names the datasources answer to (their alias, else their own name), upper case.
    std::unordered_set<std::string> Taken;
    // The object datasources by their own name, lower case, in FROM order.
    std::unordered_map<std::string, std::vector<TznDatasource*>> ByName;
    // Both ends of every simple link (either way round), fields upper case.
    std::set<std::tuple<const TznDatasource*, std::string, const TznDatasource*, std::string>>
        Links;

    // Byte-wise lower case, used for the ByName keys.
    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // Each datasource is listed under its alias, or else under part 0 of its object name, the same
    // rule FreeAliasFor uses without a batch. Only object datasources enter ByName, keyed by
    // GetName in lower case.
    void AddDatasource(TznDatasource* datasource) {
        const std::string own = datasource->GetAlias();
        const TSQLDatabaseObject* name = datasource->GetObjectName();
        if (!own.empty())
            Taken.insert(Upper(own));
        else if (name && name->GetCount() > 0)
            Taken.insert(Upper(name->GetPart(0)));
        if (name && name->GetCount() > 0 && dynamic_cast<TznDataSourceObject*>(datasource))
            ByName[Lower(name->GetName())].push_back(datasource);
    }
    // Both orientations are stored, so HasLink needs one lookup whichever way round it is asked.
    // Datasources are compared by pointer and field names in upper case.
    void AddLink(const TznDatasource* a, const std::string& fa, const TznDatasource* b,
                 const std::string& fb) {
        Links.emplace(a, Upper(fa), b, Upper(fb));
        Links.emplace(b, Upper(fb), a, Upper(fa));
    }
    bool HasLink(const TznDatasource* a, const std::string& fa, const TznDatasource* b,
                 const std::string& fb) const {
        return Links.count({a, Upper(fa), b, Upper(fb)}) > 0;
    }
};

// added holds one entry per name, in order, and may hold nullptr where AddObjectIn returned it.
// progress receives the count added so far.
std::vector<TznDatasource*> TznUnionSubQuery::AddObjects(
    const std::vector<std::string>& names, bool links,
    const std::function<void(std::size_t done)>& progress) {
    TznQueryBuilderBase* control = GetQueryBuilder();
    TznBaseSyntaxProvider* provider = Provider();
    std::vector<TznDatasource*> added;
    if (!control || !provider) return added;
    TznBaseMetadataProvider* metadata = control->GetMetadataProvider();
    // A metadata provider is required only when links are asked for. The check runs before
    // anything changes.
    if (links && !metadata) throw std::runtime_error(LoadQBString(qbsNoMetadataProvider));
    // One batch of the control: the query announces its change, the tree is rebuilt and the
    // windows are laid out once, at the end.
    control->BeginUpdate();
    std::exception_ptr error;
    // The body's error is kept, so EndUpdate always pairs with BeginUpdate. The first error is
    // rethrown afterwards.
    RunKeepingFirstError(error, [&] {
        TAddBatch batch;
        std::vector<TznDatasource*> present;
        FromClause->GetDatasources(present);
        // The batch starts from the datasources and links already in the FROM clause, so the
        // free-alias and duplicate-link checks skip the model scans.
        for (TznDatasource* datasource : present) batch.AddDatasource(datasource);
        ForEachSimpleLink(FromClause, [&](TznLink* link) {
            batch.AddLink(link->GetLeftDatasource(), link->GetLeftFieldName(),
                          link->GetRightDatasource(), link->GetRightFieldName());
            return false;
        });
        added.reserve(names.size());
        for (const std::string& name : names) {
            // Each new datasource joins batch.Taken as it is added. For example, with orders
            // present, two more "orders" become orders1 and then orders2.
            TznDatasource* datasource = AddObjectIn(name, TznPoint{}, std::string(), &batch);
            added.push_back(datasource);
            if (progress) progress(added.size());
        }
        if (!links) return;
        // The keys of every new object at once; each object's links then go to the
        // datasources present when it was added, as one add after another would have them.
        std::vector<const TSQLQualifiedName*> objects;
        std::vector<TznDatasource*> owners;
        for (TznDatasource* datasource : added)
            if (datasource && dynamic_cast<TznDataSourceObject*>(datasource) &&
                datasource->GetObjectName()) {
                objects.push_back(datasource->GetObjectName());
                owners.push_back(datasource);
            }
        std::vector<TSQLMetadataRelations> relations;
        // One call loads the relations of every object. relations[i] is read as the relations of
        // owners[i].
        provider->LoadRelationsOfEach(metadata, objects, relations);
        // Partners come from the datasources present when each object was added.
        TAddBatch partners;
        // A new batch keeps the known links but rebuilds Taken and ByName. Each owner is added
        // just before its own links are made, so it can link to the datasources present at the
        // start and to the new objects added before it.
        partners.Links = std::move(batch.Links);
        for (TznDatasource* datasource : present) partners.AddDatasource(datasource);
        for (std::size_t i = 0; i < owners.size(); ++i) {
            partners.AddDatasource(owners[i]);
            CreateLinksFromRelations(owners[i], relations[i], &partners);
        }
    });
    RunKeepingFirstError(error, [&] { control->EndUpdate(); });
    if (error) std::rethrow_exception(error);
    return added;
}

// Returns an empty string when the object's own name is free, and the first free name1, name2, ...
// otherwise. It also returns empty when the object, its name, the provider or the FROM clause is
// missing.
std::string TznUnionSubQuery::FreeAliasFor(const TSQLFromObject* object, TAddBatch* batch) {
    TznBaseSyntaxProvider* provider = Provider();
    if (!object || !object->ObjectName || object->ObjectName->GetCount() == 0 || !provider ||
        !FromClause)
        return {};
    if (batch) {
        // With a batch, names are compared byte-wise in upper case against Taken. Without one,
        // they are compared with SQLSameText against the aliases or own names collected here.
        const std::string base = object->ObjectName->GetPart(0);
        if (!batch->Taken.count(Upper(base))) return {};
        for (int n = 1;; ++n) {
            std::string candidate = base + std::to_string(n);
            if (!batch->Taken.count(Upper(candidate))) return candidate;
        }
    }
    std::vector<TznDatasource*> all;
    FromClause->GetDatasources(all);
    std::vector<std::string> taken;  // the names the datasources answer to
    for (TznDatasource* datasource : all) {
        const std::string own = datasource->GetAlias();
        const TSQLDatabaseObject* objectName = datasource->GetObjectName();
        if (!own.empty())
            taken.push_back(own);
        else if (objectName && objectName->GetCount() > 0)
            taken.push_back(objectName->GetPart(0));
    }
    // A source answers to its own name whatever schema qualifies it: public.customers beside
    // customers names the same thing twice.
    const std::string base = object->ObjectName->GetPart(0);
    if (std::none_of(taken.begin(), taken.end(),
                     [&](const std::string& t) { return SQLSameText(t, base); }))
        return {};
    // The loop ends because the taken list is finite. For example, with customers and customers1
    // taken, it returns customers2.
    for (int n = 1;; ++n) {
        std::string candidate = base + std::to_string(n);
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const std::string& t) { return SQLSameText(t, candidate); }))
            return candidate;
    }
}

TznDatasource* TznUnionSubQuery::AddObject(const std::string& name, const std::string& alias) {
    return AddObjectAt(name, TznPoint{}, alias);
}

TznDatasource* TznUnionSubQuery::AddObjectAt(const std::string& name, TznPoint position,
                                             const std::string& alias) {
    return AddObjectIn(name, position, alias, nullptr);
}

TznDatasource* TznUnionSubQuery::AddObjectIn(const std::string& name, TznPoint position,
                                             const std::string& alias, TAddBatch* batch) {
    TznBaseSyntaxProvider* provider = Provider();
    // Returns nullptr, with nothing changed, when there is no builder or provider.
    if (!GetQueryBuilder() || !provider) return nullptr;
    // Made before anything changes: a name that does not parse adds nothing.
    std::unique_ptr<TSQLFromSource> node = provider->CreateFromObject(name, alias);
    // The new source is added without a join kind.
    node->JoinKind.reset();
    // The same object twice (a self-join) would make every column ambiguous: the new one gets
    // the first free alias of the form name1, name2, ...
    if (alias.empty() && !node->Alias) {
        const std::string free = FreeAliasFor(AstCast<TSQLFromObject>(node.get()), batch);
        if (!free.empty()) node->Alias = NewNode<TSQLAliasObjectAlias>(provider, free);
    }
    TznDatasource* datasource = nullptr;
    InBatch(*FromClause, true, [&] {
        // A part with no FROM clause yet gets an empty one first.
        if (!FromClause->GetFromSource()) FromClause->LoadFromAST(NewNode<TSQLFromClause>(provider));
        datasource = AddLoadedSource(Create<TznDataSourceObject>(FromClause), std::move(node),
                                     position);
    });
    // Registered in the batch so that the next free-alias check in the same batch sees this name.
    if (batch && datasource) batch->AddDatasource(datasource);
    return datasource;
}

TznDatasource* TznUnionSubQuery::AddObjectFromText(const std::string& text,
                                                   const std::string& alias) {
    // The text path uses the default position.
    return AddObjectFromTextAt(text, TznPoint{}, alias);
}

TznDatasource* TznUnionSubQuery::AddObjectFromTextAt(const std::string& text, TznPoint position,
                                                     const std::string& alias) {
    TznBaseSyntaxProvider* provider = Provider();
    if (!GetQueryBuilder() || !provider) return nullptr;
    // Parsed first: on a parse error nothing is created, so no datasource lacks its source.
    std::unique_ptr<TSQLFromSource> node = provider->ParseFromObject(text);
    // Both the join kind and any ON condition in the text are dropped. A given alias applies only
    // when the text named none. Unlike AddObjectIn, no free alias is computed here.
    node->JoinKind.reset();
    node->OnCondition.reset();
    if (!alias.empty() && !node->Alias) node->Alias = NewNode<TSQLAliasObjectAlias>(provider, alias);
    TznDatasource* datasource = nullptr;
    InBatch(*FromClause, false, [&] {
        if (!FromClause->GetFromSource()) FromClause->LoadFromAST(NewNode<TSQLFromClause>(provider));
        // A plain TznDatasource is made, not a TznDataSourceObject, so the object-only steps
        // (ByName, foreign-key links) pass it by. The FROM clause is then asked to reorder.
        datasource =
            AddLoadedSource(Create<TznDatasource>(FromClause), std::move(node), position);
        FromClause->RequestReorder();
    });
    return datasource;
}

TznDataSourceQuery* TznUnionSubQuery::AddDerivedTable() {
    TznBaseSyntaxProvider* provider = Provider();
    // Two FROM sources with one alias make an invalid statement: the first free QueryN.
    std::vector<TznDatasource*> present;
    // Only aliases are compared, in upper case. For example, with Query1 present, the first free
    // name is Query2.
    FromClause->GetDatasources(present);
    std::string name;
    for (int n = 1;; ++n) {
        name = "Query" + std::to_string(n);
        const std::string upper = Upper(name);
        bool taken = false;
        for (TznDatasource* datasource : present)
            taken = taken || Upper(datasource->GetAlias()) == upper;
        if (!taken) break;
    }
    auto node = NewNode<TSQLFromQuery>(provider);
    node->Alias = NewNode<TSQLAliasObjectAsAlias>(provider, name);
    node->Query = NewNode<TSQLSubSelectStatement>(provider);
    // The derived table starts as a sub-select holding one empty SELECT block.
    node->Query->Add(NewEmptySelectBlock(provider));
    TznDataSourceQuery* datasource = nullptr;
    InBatch(*FromClause, true, [&] {
        if (!FromClause->GetFromSource()) FromClause->LoadFromAST(NewNode<TSQLFromClause>(provider));
        datasource = Create<TznDataSourceQuery>(FromClause);
        // A failed load frees the datasource and rethrows, as in AddLoadedSource.
        try {
            datasource->LoadFromAST(std::move(node));
        } catch (...) {
            datasource->Free();
            throw;
        }
        if (AreControlsCreated() && datasource->CanCreateControls()) datasource->CreateControls();
    });
    return datasource;
}

void TznUnionSubQuery::FindDatasources(const TSQLQualifiedName& objectName,
                                       std::vector<TznDatasource*>& list) {
    FromClause->FindDatasources(objectName, list);
}

void TznUnionSubQuery::CreateLinksFromForeignKeys(TznDatasource* datasource) {
    TznQueryBuilderBase* control = GetQueryBuilder();
    TznBaseMetadataProvider* metadata = control ? control->GetMetadataProvider() : nullptr;
    // Throws without a metadata provider before looking at the datasource. A null or non-object
    // datasource then returns silently.
    if (!metadata) throw std::runtime_error(LoadQBString(qbsNoMetadataProvider));
    TznBaseSyntaxProvider* provider = Provider();
    const TSQLDatabaseObject* name = datasource ? datasource->GetObjectName() : nullptr;
    if (!provider || !name || !dynamic_cast<TznDataSourceObject*>(datasource)) return;
    TSQLMetadataRelations relations;
    provider->LoadRelations(metadata, *name, relations);
    CreateLinksFromRelations(datasource, relations, nullptr);
}

// Without a batch, the model is searched and each link goes through CreateLink. With a batch, the
// batch's name index and link set are used instead.
void TznUnionSubQuery::CreateLinksFromRelations(TznDatasource* datasource,
                                                const TSQLMetadataRelations& relations,
                                                TAddBatch* batch) {
    TznQueryBuilderBase* control = GetQueryBuilder();
    const TSQLDatabaseObject* name = datasource ? datasource->GetObjectName() : nullptr;
    if (!control || !name) return;
    InBatch(*FromClause, true, [&] {
        for (const auto& relation : relations) {
            if (!relation->PrimaryKeyObject || !relation->ForeignKeyObject) continue;
            // If this datasource's object is not the relation's primary-key object, it is taken as
            // the foreign-key side.
            const bool primary = control->SameObjectName(*name, *relation->PrimaryKeyObject);
            const TSQLQualifiedName& other =
                primary ? *relation->ForeignKeyObject : *relation->PrimaryKeyObject;
            std::vector<TznDatasource*> partners;
            if (batch) {
                // The datasources of the other object's own name, then by the same rule as
                // FindDatasources.
                auto hit = batch->ByName.find(TAddBatch::Lower(other.GetName()));
                if (hit != batch->ByName.end())
                    for (TznDatasource* candidate : hit->second)
                        if (control->SameObjectName(*candidate->GetObjectName(), other))
                            partners.push_back(candidate);
            } else {
                FindDatasources(other, partners);
            }
            // Columns are paired by index up to the shorter list. For example, 2 primary-key
            // columns and 3 foreign-key columns give 2 links per partner.
            const size_t columns =
                std::min(relation->PrimaryKeyColumns.size(), relation->ForeignKeyColumns.size());
            for (TznDatasource* partner : partners) {
                // A datasource is never linked to itself here.
                if (partner == datasource) continue;
                for (size_t i = 0; i < columns; ++i) {
                    TznDatasource* pk = primary ? datasource : partner;
                    TznDatasource* fk = primary ? partner : datasource;
                    const std::string& pkColumn = relation->PrimaryKeyColumns[i];
                    const std::string& fkColumn = relation->ForeignKeyColumns[i];
                    // A key may come from both of its tables (a self-reference always does),
                    // and the link may be drawn already: one link each.
                    if (batch ? batch->HasLink(pk, pkColumn, fk, fkColumn)
                              : HasLinkBetween(pk, pkColumn, fk, fkColumn))
                        continue;
                    if (!batch) {
                        CreateLink(pk, pkColumn, fk, fkColumn);
                        continue;
                    }
                    // With a batch, NewLink is called directly and the link recorded, since
                    // HasLink has just ruled out a duplicate.
                    NewLink(pk, pkColumn, fk, fkColumn);
                    batch->AddLink(pk, pkColumn, fk, fkColumn);
                }
            }
        }
    });
}

bool TznUnionSubQuery::HasLinkBetween(const TznDatasource* datasource1, const std::string& field1,
                                      const TznDatasource* datasource2,
                                      const std::string& field2) const {
    // True when FindLinkBetween finds a simple link joining the two columns.
    return FindLinkBetween(datasource1, field1, datasource2, field2) != nullptr;
}

TznLink* TznUnionSubQuery::FindLinkBetween(const TznDatasource* datasource1,
                                           const std::string& field1,
                                           const TznDatasource* datasource2,
                                           const std::string& field2) const {
    // Datasources are matched by pointer and fields with SQLSameText, in either orientation. The
    // walk stops at the first match.
    return ForEachSimpleLink(FromClause, [&](TznLink* link) {
        auto joins = [&](const TznDatasource* l, const std::string& lf, const TznDatasource* r,
                         const std::string& rf) {
            return link->GetLeftDatasource() == l && link->GetRightDatasource() == r &&
                   SQLSameText(link->GetLeftFieldName(), lf) &&
                   SQLSameText(link->GetRightFieldName(), rf);
        };
        return joins(datasource1, field1, datasource2, field2) ||
               joins(datasource2, field2, datasource1, field1);
    });
}

TznLink* TznUnionSubQuery::CreateLink(TznDatasource* datasource1, const std::string& field1,
                                      TznDatasource* datasource2, const std::string& field2) {
    // Throws on a null datasource, before looking for an existing link.
    if (!datasource1 || !datasource2) throw std::invalid_argument("A link needs two datasources");
    // The same two columns are joined once, whichever side each stands on.
    if (TznLink* existing = FindLinkBetween(datasource1, field1, datasource2, field2))
        return existing;
    return NewLink(datasource1, field1, datasource2, field2);
}

TznLink* TznUnionSubQuery::NewLink(TznDatasource* datasource1, const std::string& field1,
                                   TznDatasource* datasource2, const std::string& field2) {
    TznBaseSyntaxProvider* provider = Provider();
    // The condition is "datasource1.field1 = datasource2.field2", each side qualified and bound by
    // ColumnOf.
    auto condition = std::make_unique<TSQLExpressionOperatorBinary>(
        provider, ColumnOf(provider, *datasource1, field1), "=",
        ColumnOf(provider, *datasource2, field2));
    // The flag passed is the negation of UseJoinSyntax. Controls are made only once the link
    // exists and the part's controls do.
    TznLink* link = FromClause->AddLinkAST(nullptr, std::move(condition), !UseJoinSyntax, true);
    if (link && AreControlsCreated() && link->CanCreateControls()) link->CreateControls();
    return link;
}

// ---- destruction ----

void TznUnionSubQuery::BeforeDestruction() {
    // Errors are kept so that every later step still runs. The first one is rethrown at the end.
    std::exception_ptr error;
    TznSubQuery* query = GetOwningQuery();
    // The ORDER BY hand-over and the change of active part are skipped while the owning query
    // itself is being destroyed.
    if (query && !query->IsDestroying()) {
        RunKeepingFirstError(error, [&] {
            const std::vector<TznUnionSubQuery*>& order = query->GetPartOrder();
            // No removal drops the ORDER BY: when the first part goes, the part that stands
            // first next takes it. A later part's sort was never written and goes with it.
            if (!order.empty() && order.front() == this)
                for (TznUnionSubQuery* part : order)
                    if (part != this) {
                        part->TakeOverOrderBy(*this);
                        break;
                    }
            // The active part becomes the next part in order, or else the previous one, or nullptr
            // when this was the only part.
            if (query->GetActivePart() == this) {
                auto at = std::find(order.begin(), order.end(), this);
                TznUnionSubQuery* next = nullptr;
                if (at != order.end()) {
                    if (at + 1 != order.end())
                        next = *(at + 1);
                    else if (at != order.begin())
                        next = *(at - 1);
                }
                query->SetActivePart(next);
            }
        });
    }
    // The inherited teardown always runs, and the part is always removed from its query.
    RunKeepingFirstError(error, [&] { TznQueryBase::BeforeDestruction(); });
    if (query) query->RemovePart(this);
    // FromClause is set to null after removal.
    FromClause = nullptr;
    if (error) std::rethrow_exception(error);
}
