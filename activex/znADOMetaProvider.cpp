// The metadata provider over a data-layer connection: object lists from the tables rowset,
// relations from the foreign-keys rowset read from both sides, field names from a described
// data set.
#include "activex/znADOMetaProvider.h"

#include <climits>

TznADOMetadataProvider::~TznADOMetadataProvider() { SetConnection(nullptr); }

void TznADOMetadataProvider::SetConnection(TADOConnection* connection) {
    if (connection == FConnection) return;
    if (FConnection) FConnection->RemoveFreeNotification(this);
    FConnection = connection;
    if (FConnection) FConnection->FreeNotification(this);
}

void TznADOMetadataProvider::ConnectionDestroyed(TADOConnection* connection) {
    if (connection == FConnection) FConnection = nullptr;
}

std::string TznADOMetadataProvider::GetDefaultSchema() {
    if (!FConnection) return {};
    const std::string& key = FConnection->GetConnectionString();
    if (FDefaultSchema && FDefaultSchema->first == key) return FDefaultSchema->second;
    std::string schema;
    try {
        FConnection->Open();
        if (FConnection->GetBackendName() == "SQLite") {
            schema = "main";
        } else {
            const TADORecordset data = FConnection->ExecuteQuery("select current_schema", 1);
            if (!data.Rows.empty() && !data.Rows.front().empty() && data.Rows.front().front())
                schema = *data.Rows.front().front();
        }
    } catch (...) {
        // A server that cannot tell leaves unqualified names unmatched.
        return {};
    }
    FDefaultSchema.emplace(key, schema);
    return schema;
}

TADOConnection& TznADOMetadataProvider::Need() const {
    if (!FConnection) throw EADOError("The metadata provider has no connection.");
    // Said as it is: the data layer would only find no database named in an empty string.
    if (FConnection->GetConnectionString().empty())
        throw EADOError(
            "No connection string is set: the database's tables cannot be read until the "
            "control is given one (ConnectionString).");
    return *FConnection;
}

std::unique_ptr<TADODataSet> TznADOMetadataProvider::OpenADODataSet(std::string_view queryText) {
    TADOConnection& connection = Need();
    connection.Open();
    auto dataSet = std::make_unique<TADODataSet>(&connection);
    dataSet->CommandText = std::string(queryText);
    // Only the field definitions are read from it; one row is all the query needs to give.
    dataSet->MaxRecords = 1;
    dataSet->Open();
    return dataSet;
}

std::vector<std::string> TznADOMetadataProvider::OpenDataset(std::string_view queryText) {
    std::unique_ptr<TADODataSet> dataSet = OpenADODataSet(queryText);
    std::vector<std::string> names;
    for (const TADOFieldDef& field : dataSet->GetFieldDefs()) names.push_back(field.Name);
    return names;
}

void TznADOMetadataProvider::GetFieldNames(std::string_view queryText,
                                           std::vector<std::string>& list) {
    list.clear();
    if (!FConnection) return;
    std::vector<std::string> names;
    try {
        // Without a connection string the source cannot be described either.
        TADODataSet dataSet(&Need());
        dataSet.CommandText = std::string(queryText);
        dataSet.MaxRecords = 1;
        dataSet.UpdateFieldDefs();
        for (const TADOFieldDef& field : dataSet.GetFieldDefs()) names.push_back(field.Name);
    } catch (const std::exception& e) {
        if (OnFieldNamesRefused) OnFieldNamesRefused(e.what());
        throw;
    }
    list = std::move(names);
}

bool TznADOMetadataProvider::NameNeedsDelimiters(std::string_view name) const {
    if (!FConnection) return false;
    const TADOIdentifierCase folding = FConnection->GetIdentifierCase();
    if (folding == TADOIdentifierCase::icMixed) return false;
    const bool toUpper = folding == TADOIdentifierCase::icUpper;
    return std::any_of(name.begin(), name.end(), [toUpper](char c) {
        return toUpper ? c >= 'a' && c <= 'z' : c >= 'A' && c <= 'Z';
    });
}

void TznADOMetadataProvider::LoadObjects(const char* userType, const char* systemType,
                                         TSQLDatabaseObjectsList& user,
                                         TSQLDatabaseObjectsList& system) {
    TADOConnection& connection = Need();
    connection.Open();
    TADODataSet dataSet(&connection);
    dataSet.OpenSchema(TSchemaInfo::siTables, {});
    user.Clear();
    system.Clear();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        const std::string type = dataSet.AsString("TABLE_TYPE");
        TSQLDatabaseObjectsList* list = type == userType     ? &user
                                        : type == systemType ? &system
                                                             : nullptr;
        if (!list) continue;
        TSQLDatabaseObject* name = list->AddNew();
        name->AddInnerPart(dataSet.AsString("TABLE_NAME"));
        const std::string schema = dataSet.AsString("TABLE_SCHEMA");
        if (!schema.empty()) name->AddOuterPart(schema);
    }
}

void TznADOMetadataProvider::LoadTables(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                                        TSQLDatabaseObjectsList& system) {
    LoadObjects("TABLE", "SYSTEM TABLE", user, system);
}

void TznADOMetadataProvider::LoadViews(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                                       TSQLDatabaseObjectsList& system) {
    LoadObjects("VIEW", "SYSTEM VIEW", user, system);
}

namespace {

std::unique_ptr<TSQLQualifiedName> RelationSide(TznBaseSyntaxProvider* syntax,
                                                const TADODataSet& dataSet, const char* table,
                                                const char* schema) {
    auto name = NewNode<TSQLDatabaseObject>(syntax);
    name->AddInnerPart(dataSet.AsString(table));
    const std::string outer = dataSet.AsString(schema);
    if (!outer.empty()) name->AddOuterPart(outer);
    return name;
}

// One relation per key: a row whose ORDINAL does not rise above the last one starts the next.
void ReadRelations(TznBaseSyntaxProvider* syntax, TADODataSet& dataSet,
                   TSQLMetadataRelations& relations) {
    // Started afresh for every pass, so the first row always starts a relation.
    long long previous = INT_MAX;
    TSQLMetadataRelation* current = nullptr;
    for (; !dataSet.Eof(); dataSet.Next()) {
        const long long ordinal = dataSet.AsInteger("ORDINAL");
        if (ordinal <= previous || !current) {
            auto relation = std::make_unique<TSQLMetadataRelation>();
            relation->PrimaryKeyObject =
                RelationSide(syntax, dataSet, "PK_TABLE_NAME", "PK_TABLE_SCHEMA");
            relation->ForeignKeyObject =
                RelationSide(syntax, dataSet, "FK_TABLE_NAME", "FK_TABLE_SCHEMA");
            current = relation.get();
            relations.push_back(std::move(relation));
        }
        current->PrimaryKeyColumns.push_back(dataSet.AsString("PK_COLUMN_NAME"));
        current->ForeignKeyColumns.push_back(dataSet.AsString("FK_COLUMN_NAME"));
        previous = ordinal;
    }
}

}  // namespace

void TznADOMetadataProvider::LoadRelations(const TSQLQualifiedName& objectName,
                                           TSQLMetadataRelations& relations) {
    if (!FConnection) return;
    try {
        TADODataSet dataSet(FConnection);
        TADOValue name = objectName.GetName();
        TADOValue schema;
        if (objectName.GetCount() > 1) schema = objectName.GetPart(1);
        // Restrictions in OLE DB order: PK catalog, schema, table; FK catalog, schema, table.
        dataSet.OpenSchema(TSchemaInfo::siForeignKeys,
                           {std::nullopt, schema, name, std::nullopt, std::nullopt, std::nullopt});
        if (!dataSet.IsEmpty()) {
            dataSet.Sort("FK_TABLE_SCHEMA, FK_TABLE_NAME, FK_NAME, ORDINAL");
            dataSet.First();
            ReadRelations(objectName.SyntaxProvider, dataSet, relations);
        }
        dataSet.OpenSchema(TSchemaInfo::siForeignKeys,
                           {std::nullopt, std::nullopt, std::nullopt, std::nullopt, schema, name});
        if (!dataSet.IsEmpty()) {
            dataSet.Sort("FK_TABLE_SCHEMA, PK_TABLE_NAME, FK_NAME, ORDINAL");
            dataSet.First();
            ReadRelations(objectName.SyntaxProvider, dataSet, relations);
        }
    } catch (...) {
        // Relations are a convenience: the caller gets those read before the failure.
    }
}
