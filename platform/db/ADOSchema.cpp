// The column layout of the two schema rowsets, shared by both backends, and the stable names
// given to foreign keys the database leaves unnamed.
#include <cstdlib>
#include <set>

#include "platform/db/ADOBackend.h"

// The five columns of the tables rowset; a row's values sit in this same order, so code filling
// rows by index must keep to it.
std::vector<TADOFieldDef> TablesRowsetFields() {
    return {{"TABLE_CATALOG"}, {"TABLE_SCHEMA"}, {"TABLE_NAME"}, {"TABLE_TYPE"}, {"DESCRIPTION"}};
}

// ORDINAL alone is built with a second argument of true; the SQLite backend's FieldDef sets that
// flag for columns whose declared type contains "int".
std::vector<TADOFieldDef> ForeignKeysRowsetFields() {
    return {{"PK_TABLE_CATALOG"}, {"PK_TABLE_SCHEMA"}, {"PK_TABLE_NAME"}, {"PK_COLUMN_NAME"},
            {"FK_TABLE_CATALOG"}, {"FK_TABLE_SCHEMA"}, {"FK_TABLE_NAME"}, {"FK_COLUMN_NAME"},
            {"ORDINAL", true},    {"UPDATE_RULE"},     {"DELETE_RULE"},   {"PK_NAME"},
            {"FK_NAME"}};
}

// Groups consecutive rows into keys, then gives each unnamed key one name shared by all its rows,
// built from the referencing table and its columns.
void NameUnnamedForeignKeys(TADORecordset& rowset) {
    // A null value reads as an empty string, so a missing ordinal parses as 0 and a missing name
    // adds nothing.
    auto text = [](const TADOValue& v) { return v.value_or(std::string()); };
    // Names are collected up front, so a generated name never collides with one that appears later
    // in the rowset.
    std::set<std::string> used;
    for (const auto& row : rowset.Rows)
        if (row[fkFkName] && !row[fkFkName]->empty()) used.insert(*row[fkFkName]);

    size_t i = 0;
    while (i < rowset.Rows.size()) {
        const auto& first = rowset.Rows[i];
        // The run of rows that make one key.
        size_t end = i + 1;
        long long previous = std::atoll(text(first[fkOrdinal]).c_str());
        const bool unnamed = !first[fkFkName] || first[fkFkName]->empty();
        while (end < rowset.Rows.size()) {
            const auto& row = rowset.Rows[end];
            long long ordinal = std::atoll(text(row[fkOrdinal]).c_str());
            // A row continues the run only if its ordinal rises strictly, its four table and
            // schema columns match the first row, and it is named exactly when the first is. For
            // named keys, the names must also match. Example: ordinals 1, 2, 1 on the same tables
            // make two keys.
            bool sameKey = ordinal > previous && row[fkFkTable] == first[fkFkTable] &&
                           row[fkFkSchema] == first[fkFkSchema] &&
                           row[fkPkTable] == first[fkPkTable] &&
                           row[fkPkSchema] == first[fkPkSchema] &&
                           (!row[fkFkName] || row[fkFkName]->empty()) == unnamed &&
                           (unnamed || row[fkFkName] == first[fkFkName]);
            if (!sameKey) break;
            previous = ordinal;
            ++end;
        }
        if (unnamed) {
            // Example: table "orders" with columns "cust" and "shop" gives
            // "orders_cust_shop_fkey"; if that is taken, "orders_cust_shop_fkey2", then
            // "orders_cust_shop_fkey3".
            std::string base = text(first[fkFkTable]);
            for (size_t k = i; k < end; ++k) base += "_" + text(rowset.Rows[k][fkFkColumn]);
            base += "_fkey";
            std::string name = base;
            for (int n = 2; used.count(name); ++n) name = base + std::to_string(n);
            // Recorded so that a later unnamed key with the same base gets the next number.
            used.insert(name);
            for (size_t k = i; k < end; ++k) rowset.Rows[k][fkFkName] = name;
        }
        i = end;
    }
}
