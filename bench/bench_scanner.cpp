// Throughput of the SQL-92 scanner alone, in bytes of SQL text per second. The text is a few
// megabytes of generated SELECT statements of the kind the designer writes and users paste:
// qualified and bracketed names, literals of every kind, joins, conditions, comments and line
// breaks, so every scanning routine takes its share.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "sqlengine/SQL92Scan.h"

namespace {

std::string GenerateSql(std::size_t targetBytes) {
    // The fixed seed makes the generated text, and so its size and token count, the same on every
    // run.
    std::mt19937 random(12345);
    auto pick = [&](std::initializer_list<const char*> words) {
        // Indexes the initializer list by random() modulo its length, so any of the given words
        // can be drawn.
        return std::string(words.begin()[random() % words.size()]);
    };
    auto name = [&] {
        return pick({"Orders", "customer_id", "OrderDate", "t1", "ShipCity", "[Order Details]",
                     "\"Unit Price\"", "p", "Quantity", "EmployeeID"});
    };
    auto value = [&] {
        // Six literal kinds: integer, decimal, string, date or timestamp escape, hex, exponent,
        // NULL or parameter marker, and a qualified name.
        switch (random() % 6) {
            case 0:
                return std::to_string(random() % 100000);
            case 1:
                return std::to_string(random() % 1000) + "." + std::to_string(random() % 100);
            case 2:
                return pick({"'London'", "'it''s'", "'2004-01-31'", "N'x'"});
            case 3:
                return pick({"{d '2004-01-31'}", "{ts '2004-01-31 10:00:00'}"});
            case 4:
                return pick({"0x1F", "1.5e-3", "NULL", "?"});
            default:
                return name() + "." + name();
        }
    };
    std::string sql;
    // Whole statements are appended until the target is passed, so the text ends past targetBytes;
    // the extra 1024 bytes leave room for that last statement.
    sql.reserve(targetBytes + 1024);
    while (sql.size() < targetBytes) {
        sql += "SELECT DISTINCT o.OrderID, ";
        // Counts down from random() % 6 to 0, so each statement gets 1 to 6 extra aliased columns.
        for (int i = random() % 6; i >= 0; --i)
            sql += name() + "." + name() + " AS a" + std::to_string(i) + ",\r\n  ";
        sql += "Sum(d.Quantity * d.\"Unit Price\") Total\n";
        sql +=
            "FROM Orders o /* main table */\n  INNER JOIN [Order Details] d ON d.OrderID = "
            "o.OrderID\n";
        sql += "  LEFT OUTER JOIN Customers c ON c.CustomerID = o.CustomerID -- optional\n";
        sql += "WHERE (o.OrderDate >= " + value() + " AND o.ShipCity <> " + value() + ")\n";
        // Adds 1 to 4 OR ... BETWEEN lines.
        for (int i = random() % 4; i >= 0; --i)
            sql += "   OR " + name() + " BETWEEN " + value() + " AND " + value() + "\n";
        sql +=
            "GROUP BY o.OrderID HAVING Count(*) > " + value() + "\nORDER BY 2 DESC, o.OrderID;\n";
    }
    return sql;
}

void BM_ScanSql92(benchmark::State& state) {
    const std::string sql = GenerateSql(static_cast<std::size_t>(state.range(0)));
    std::size_t tokens = 0;
    for (auto _ : state) {
        // A fresh scanner each iteration, so every run tokenizes the whole text from scratch.
        SQL92Scanner scanner;
        scanner.Tokenize(sql);
        tokens = static_cast<std::size_t>(scanner.GetTokenCount());
        // For positive sizes the text holds at least one statement, so token 0 exists.
        benchmark::DoNotOptimize(scanner.GetToken(0).Kind);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sql.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
// 4 << 20 is 4,194,304 bytes and 4 << 10 is 4,096 bytes.
BENCHMARK(BM_ScanSql92)->Arg(4 << 20)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
