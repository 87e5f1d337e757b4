// The dialect base: name comparison, function lists, quoting, metadata forwarders and the
// extender registry.
#include "sqlengine/znSyntaxProvider.h"

#include <algorithm>
#include <stdexcept>

#include "sqlengine/znFromSources.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"

std::string SQLUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

bool SQLSameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string TznBaseSyntaxProvider::QuoteName(std::string_view name) const {
    // Exactly as the builder quotes a name when it quotes them all.
    auto* self = const_cast<TznBaseSyntaxProvider*>(this);
    return OneLineText(
        self,
        [&](TSQLBuilder& builder, const TSQLBuilderSelectFormat&) {
            builder.WriteIdentifier(name, this);
        },
        true);
}

std::unique_ptr<TSQLFromObject> TznBaseSyntaxProvider::CreateFromObject(
    std::string_view nameText, std::string_view aliasText) {
    std::unique_ptr<TSQLDatabaseObject> name = ParseObjectName(nameText);
    if (!name) {
        // The whole text stands as the offending token: the name parse gives no position.
        TznToken token;
        token.Text = nameText;
        throw EznSQLError(LoadQBString(qbsInvalidFromObject), token);
    }
    auto object = NewNode<TSQLFromObject>(this);
    object->ObjectName = std::move(name);
    if (!aliasText.empty())
        object->Alias = NewNode<TSQLAliasObjectAlias>(this, std::string(aliasText));
    return object;
}

void TznBaseSyntaxProvider::GetComparisonOperators(TSQLStringList& list) const {
    list = {"=", ">", ">=", "<", "<=", "<>"};
}

void TznBaseSyntaxProvider::GetUnionOperators(TSQLStringList& list) const {
    list = {"Union", "Union All"};
}

namespace {

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string TznBaseSyntaxProvider::NormalizeFunctionName(std::string_view name) const {
    const std::string upper = SQLUpperCase(Trim(name));
    TSQLStringList list;
    for (auto lister : {&TznBaseSyntaxProvider::GetAggregateFunctions,
                        &TznBaseSyntaxProvider::GetAggregate1ParamFunctions,
                        &TznBaseSyntaxProvider::GetAggregate1ParamWPrefixFunctions}) {
        (this->*lister)(list);
        for (const std::string& entry : list)
            if (SQLSameText(entry, upper)) return entry;
    }
    return upper;
}

bool TznBaseSyntaxProvider::InList(void (TznBaseSyntaxProvider::*lister)(TSQLStringList&) const,
                                   std::string_view name) const {
    TSQLStringList list;
    (this->*lister)(list);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return SQLSameText(entry, name); });
}

bool TznBaseSyntaxProvider::IsAggregateFunction(std::string_view name) const {
    return InList(&TznBaseSyntaxProvider::GetAggregateFunctions, name);
}

bool TznBaseSyntaxProvider::IsAggregate1ParamFunction(std::string_view name) const {
    return InList(&TznBaseSyntaxProvider::GetAggregate1ParamFunctions, name);
}

bool TznBaseSyntaxProvider::IsAggregate1ParamWPrefixFunction(std::string_view name) const {
    return InList(&TznBaseSyntaxProvider::GetAggregate1ParamWPrefixFunctions, name);
}

bool TznBaseSyntaxProvider::SameObjectName(const TSQLQualifiedName& a,
                                           const TSQLQualifiedName& b) const {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (!SQLSameText(a.GetPart(i), b.GetPart(i))) return false;
    return true;
}

bool TznBaseSyntaxProvider::IsQualifiedBy(const TSQLQualifiedName& column,
                                          const TSQLQualifiedName& object) const {
    const int c = column.GetCount(), o = object.GetCount();
    if (c < 2 || c <= o) return false;
    // Outermost inwards: object part o-1-k against column part c-1-k.
    for (int k = 0; k < o; ++k)
        if (!SQLSameText(object.GetPart(o - 1 - k), column.GetPart(c - 1 - k))) return false;
    return true;
}

void TznBaseSyntaxProvider::AddQueryBuilder(IznQueryBuilderClient* client) {
    if (client &&
        std::find(QueryBuilders.begin(), QueryBuilders.end(), client) == QueryBuilders.end())
        QueryBuilders.push_back(client);
}

void TznBaseSyntaxProvider::RemoveQueryBuilder(IznQueryBuilderClient* client) {
    QueryBuilders.erase(std::remove(QueryBuilders.begin(), QueryBuilders.end(), client),
                        QueryBuilders.end());
}

namespace {

TznBaseMetadataProvider& Need(TznBaseMetadataProvider* metadata) {
    if (!metadata) throw std::invalid_argument(LoadQBString(qbsNoMetadataProvider));
    return *metadata;
}

}  // namespace

void TznBaseSyntaxProvider::LoadTables(TznBaseMetadataProvider* metadata,
                                       TSQLDatabaseObjectsList& user,
                                       TSQLDatabaseObjectsList& system) {
    Need(metadata).LoadTables(this, user, system);
}

void TznBaseSyntaxProvider::LoadViews(TznBaseMetadataProvider* metadata,
                                      TSQLDatabaseObjectsList& user,
                                      TSQLDatabaseObjectsList& system) {
    Need(metadata).LoadViews(this, user, system);
}

void TznBaseSyntaxProvider::LoadProcedures(TznBaseMetadataProvider* metadata,
                                           TSQLDatabaseObjectsList& user,
                                           TSQLDatabaseObjectsList& system) {
    Need(metadata).LoadProcedures(this, user, system);
}

void TznBaseSyntaxProvider::LoadRelations(TznBaseMetadataProvider* metadata,
                                          const TSQLQualifiedName& objectName,
                                          TSQLMetadataRelations& relations) {
    Need(metadata).LoadRelations(objectName, relations);
}

void TznBaseSyntaxProvider::RegisterExtender(const TastClass& nodeClass,
                                             const TastClass& extenderClass) {
    ExtenderRegistry.emplace_back(&nodeClass, &extenderClass);
}

const TastClass* TznBaseSyntaxProvider::FindExtenderClass(const TastClass& nodeClass,
                                                          bool ancestorsAllowed) const {
    const TastClass* best = nullptr;
    int bestDistance = -1;
    for (const auto& [cls, ext] : ExtenderRegistry) {
        if (cls == &nodeClass) return ext;
        if (!ancestorsAllowed) continue;
        int d = nodeClass.ClassDistance(*cls);
        if (d > 0 && (bestDistance < 0 || d < bestDistance)) {
            best = ext;
            bestDistance = d;
        }
    }
    return best;
}
