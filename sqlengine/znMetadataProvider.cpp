// The metadata provider base: empty object and relation lists, field lists through OpenDataset.
#include "sqlengine/znMetadataProvider.h"

// The base cannot run a query, so any provider that keeps CanOpenDataset true must override this;
// otherwise every GetFieldNames call raises EznAbstractError.
std::vector<std::string> TznBaseMetadataProvider::OpenDataset(std::string_view) {
    throw EznAbstractError("TznBaseMetadataProvider.OpenDataset");
}

void TznBaseMetadataProvider::LoadTables(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                                         TSQLDatabaseObjectsList& system) {
    // Both lists are cleared even though the base adds nothing, so callers always get empty lists
    // rather than leftovers from an earlier load.
    user.Clear();
    system.Clear();
}

void TznBaseMetadataProvider::LoadViews(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                                        TSQLDatabaseObjectsList& system) {
    user.Clear();
    system.Clear();
}

void TznBaseMetadataProvider::LoadProcedures(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                                             TSQLDatabaseObjectsList& system) {
    user.Clear();
    system.Clear();
}

void TznBaseMetadataProvider::GetFieldNames(std::string_view queryText,
                                            std::vector<std::string>& list) {
    // The list is cleared before the query runs, so an exception from OpenDataset leaves it empty.
    list.clear();
    if (!CanOpenDataset()) return;
    // The names are moved out of the returned vector in result order.
    for (std::string& name : OpenDataset(queryText)) list.push_back(std::move(name));
}

void TznBaseMetadataProvider::LoadRelations(const TSQLQualifiedName&,
                                            TSQLMetadataRelations& relations) {
    relations.clear();
}

void TznBaseMetadataProvider::LoadRelationsOfEach(
    const std::vector<const TSQLQualifiedName*>& names,
    std::vector<TSQLMetadataRelations>& relations) {
    relations.clear();
    // The result is sized first so that relations[i] exists for each call; LoadRelations clears it
    // and may be an override. An empty names vector gives an empty result.
    relations.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) LoadRelations(*names[i], relations[i]);
}
