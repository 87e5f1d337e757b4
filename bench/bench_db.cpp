// Reading a large schema through the metadata provider on SQLite: the tables and views lists of
// a database of 10,000 tables holding 20,000 foreign keys, and the relations of one table, both
// with the key index already built and on a fresh connection that must build it first.
#include <benchmark/benchmark.h>

#include <string>

#include "activex/znADOMetaProvider.h"
#include "bench/generated_database.h"
#include "designer/model/znSQL92SynProvider.h"

namespace {

constexpr int kTables = 10000;

// Each table t<i> references two earlier tables (t0 and t1 reference the last ones).
const std::string& GeneratedDatabase() {
    static const std::string path = [] {
        std::string sql;
        for (int i = 0; i < kTables; ++i) {
            int a = (i + kTables - 1) % kTables, b = (i + kTables - 7) % kTables;
            sql += "create table t" + std::to_string(i) +
                   " (id integer primary key, a integer references t" + std::to_string(a) +
                   " (id), b integer references t" + std::to_string(b) + ", name text);";
        }
        return MakeGeneratedDatabase("schema.db", sql);
    }();
    return path;
}

void BM_LoadTables(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    TADOConnection connection;
    connection.SetConnectionString("Data Source=" + GeneratedDatabase());
    TznADOMetadataProvider metadata;
    metadata.SetConnection(&connection);
    TSQLDatabaseObjectsList user(&syntax, true), system(&syntax, true);
    for (auto _ : state) {
        metadata.LoadTables(&syntax, user, system);
        benchmark::DoNotOptimize(user.GetCount());
    }
    if (user.GetCount() != kTables) state.SkipWithError("wrong table count");
}
BENCHMARK(BM_LoadTables)->Unit(benchmark::kMillisecond);

void BM_LoadRelationsOfOneTable(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    TADOConnection connection;
    connection.SetConnectionString("Data Source=" + GeneratedDatabase());
    TznADOMetadataProvider metadata;
    metadata.SetConnection(&connection);
    auto name = NewNode<TSQLDatabaseObject>(&syntax);
    name->AddInnerPart("t5000");
    TSQLMetadataRelations relations;
    metadata.LoadRelations(*name, relations);  // the key index is built once per connection
    for (auto _ : state) {
        relations.clear();
        metadata.LoadRelations(*name, relations);
        benchmark::DoNotOptimize(relations.size());
    }
    if (relations.size() != 4) state.SkipWithError("wrong relation count");
}
BENCHMARK(BM_LoadRelationsOfOneTable)->Unit(benchmark::kMicrosecond);

void BM_LoadRelationsOnAFreshConnection(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    auto name = NewNode<TSQLDatabaseObject>(&syntax);
    name->AddInnerPart("t5000");
    for (auto _ : state) {
        TADOConnection connection;
        connection.SetConnectionString("Data Source=" + GeneratedDatabase());
        TznADOMetadataProvider metadata;
        metadata.SetConnection(&connection);
        TSQLMetadataRelations relations;
        metadata.LoadRelations(*name, relations);
        benchmark::DoNotOptimize(relations.size());
    }
}
BENCHMARK(BM_LoadRelationsOnAFreshConnection)->Unit(benchmark::kMillisecond);

}  // namespace
