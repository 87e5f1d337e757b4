// The metadata provider over a data-layer connection: object lists from the tables rowset,
// relations from the foreign-keys rowset read from both sides, field names from a described
// data set.
#include "activex/znADOMetaProvider.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>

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

// A value of a row of a rowset, by field name: Null reads as "" (and as 0 for a number).
std::string Text(const TADORecordset& rows, const std::vector<TADOValue>& row, const char* field) {
    const int at = rows.FieldIndex(field);
    if (at < 0) throw EADOError("The rowset has no field \"" + std::string(field) + "\".");
    return row[at].value_or(std::string());
}

long long Integer(const TADORecordset& rows, const std::vector<TADOValue>& row, const char* field) {
    const std::string text = Text(rows, row, field);
    if (text.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        throw EADOError("The value of \"" + std::string(field) + "\" is not a whole number.");
    return n;
}

std::unique_ptr<TSQLQualifiedName> RelationSide(TznBaseSyntaxProvider* syntax,
                                                const TADORecordset& rows,
                                                const std::vector<TADOValue>& row,
                                                const char* table, const char* schema) {
    auto name = NewNode<TSQLDatabaseObject>(syntax);
    name->AddInnerPart(Text(rows, row, table));
    const std::string outer = Text(rows, row, schema);
    if (!outer.empty()) name->AddOuterPart(outer);
    return name;
}

// One relation per key: a row whose ORDINAL does not rise above the last one starts the next.
void ReadRelations(TznBaseSyntaxProvider* syntax, const TADORecordset& rows,
                   TSQLMetadataRelations& relations) {
    // Started afresh for every pass, so the first row always starts a relation.
    long long previous = INT_MAX;
    TSQLMetadataRelation* current = nullptr;
    for (const std::vector<TADOValue>& row : rows.Rows) {
        const long long ordinal = Integer(rows, row, "ORDINAL");
        if (ordinal <= previous || !current) {
            auto relation = std::make_unique<TSQLMetadataRelation>();
            relation->PrimaryKeyObject =
                RelationSide(syntax, rows, row, "PK_TABLE_NAME", "PK_TABLE_SCHEMA");
            relation->ForeignKeyObject =
                RelationSide(syntax, rows, row, "FK_TABLE_NAME", "FK_TABLE_SCHEMA");
            current = relation.get();
            relations.push_back(std::move(relation));
        }
        current->PrimaryKeyColumns.push_back(Text(rows, row, "PK_COLUMN_NAME"));
        current->ForeignKeyColumns.push_back(Text(rows, row, "FK_COLUMN_NAME"));
        previous = ordinal;
    }
}

// The two passes over the keys of one object: the keys that point at it, then those it holds.
constexpr const char* kPointingAtOrder = "FK_TABLE_SCHEMA, FK_TABLE_NAME, FK_NAME, ORDINAL";
constexpr const char* kHeldOrder = "FK_TABLE_SCHEMA, PK_TABLE_NAME, FK_NAME, ORDINAL";

void ReadPass(TznBaseSyntaxProvider* syntax, TADORecordset rows, const char* order,
              TSQLMetadataRelations& relations) {
    if (rows.Rows.empty()) return;
    rows.Sort(order);
    ReadRelations(syntax, rows, relations);
}

}  // namespace

void TznADOMetadataProvider::LoadRelations(const TSQLQualifiedName& objectName,
                                           TSQLMetadataRelations& relations) {
    if (!FConnection) return;
    try {
        TADOValue name = objectName.GetName();
        TADOValue schema;
        if (objectName.GetCount() > 1) schema = objectName.GetPart(1);
        // Restrictions in OLE DB order: PK catalog, schema, table; FK catalog, schema, table.
        ReadPass(objectName.SyntaxProvider,
                 FConnection->OpenSchema(
                     TSchemaInfo::siForeignKeys,
                     {std::nullopt, schema, name, std::nullopt, std::nullopt, std::nullopt}),
                 kPointingAtOrder, relations);
        ReadPass(objectName.SyntaxProvider,
                 FConnection->OpenSchema(
                     TSchemaInfo::siForeignKeys,
                     {std::nullopt, std::nullopt, std::nullopt, std::nullopt, schema, name}),
                 kHeldOrder, relations);
    } catch (...) {
        // Relations are a convenience: the caller gets those read before the failure.
    }
}

void TznADOMetadataProvider::LoadRelationsOfEach(
    const std::vector<const TSQLQualifiedName*>& names,
    std::vector<TSQLMetadataRelations>& relations) {
    relations.clear();
    relations.resize(names.size());
    if (!FConnection || names.empty()) return;
    // Every key of the database in one request, where the database gives them unrestricted
    // (an ODBC driver wants a table named): then each object's passes are picked from them as
    // the restrictions would pick them, in the database's order.
    TADORecordset all;
    try {
        all = FConnection->OpenSchema(TSchemaInfo::siForeignKeys, {});
    } catch (...) {
        TznBaseMetadataProvider::LoadRelationsOfEach(names, relations);
        return;
    }
    try {
        const int pkTable = all.FieldIndex("PK_TABLE_NAME"), pkSchema = all.FieldIndex("PK_TABLE_SCHEMA");
        const int fkTable = all.FieldIndex("FK_TABLE_NAME"), fkSchema = all.FieldIndex("FK_TABLE_SCHEMA");
        if (pkTable < 0 || pkSchema < 0 || fkTable < 0 || fkSchema < 0)
            throw EADOError("The foreign-keys rowset lacks a field.");
        auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        // Rows by the table they name on each side, in the rowset's order.
        std::unordered_map<std::string, std::vector<std::size_t>> byPrimary, byForeign;
        for (std::size_t i = 0; i < all.Rows.size(); ++i) {
            byPrimary[lower(all.Rows[i][pkTable].value_or(""))].push_back(i);
            byForeign[lower(all.Rows[i][fkTable].value_or(""))].push_back(i);
        }
        for (std::size_t n = 0; n < names.size(); ++n) {
            const TSQLQualifiedName& objectName = *names[n];
            const std::string name = objectName.GetName();
            const TADOValue schema =
                objectName.GetCount() > 1 ? TADOValue(objectName.GetPart(1)) : std::nullopt;
            auto pick = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& index,
                            int table, int tableSchema) {
                TADORecordset rows;
                rows.Fields = all.Fields;
                auto hit = index.find(lower(name));
                if (hit == index.end()) return rows;
                for (std::size_t i : hit->second) {
                    const std::vector<TADOValue>& row = all.Rows[i];
                    if (lower(row[table].value_or("")) != lower(name)) continue;
                    if (schema && row[tableSchema] != schema) continue;
                    rows.Rows.push_back(row);
                }
                return rows;
            };
            ReadPass(objectName.SyntaxProvider, pick(byPrimary, pkTable, pkSchema),
                     kPointingAtOrder, relations[n]);
            ReadPass(objectName.SyntaxProvider, pick(byForeign, fkTable, fkSchema), kHeldOrder,
                     relations[n]);
        }
    } catch (...) {
        // As for one object: the relations read before the failure.
    }
}

