// Texts that nest one construct a given number of levels, for the tests that hold every
// construct to the parser's nesting limit and those that compare its two ways of parsing there.
#pragma once

#include <string>

namespace nestingtest {

inline std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

struct TNestingCase {
    const char* Id;
    std::string (*Text)(int levels);
};

// Each text nests `levels` levels of one construct, with a plain name innermost where the
// construct allows one.
inline const TNestingCase NestingCases[] = {
    {"query-brackets", [](int n) { return Repeat("(", n) + "select a from t" + Repeat(")", n); }},
    {"scalar-subqueries",
     [](int n) { return Repeat("select (", n) + "select a from t" + Repeat(")", n); }},
    {"derived-tables",
     [](int n) { return Repeat("select * from (", n) + "select a from t" + Repeat(") q", n); }},
    {"from-brackets", [](int n) { return "select * from " + Repeat("(", n) + "t" + Repeat(")", n); }},
    {"nested-joins",
     [](int n) {
         // n nested joins: each join's right operand is the next join chain.
         return "select * from t0" + Repeat(" join t", n) + " join u" + Repeat(" on 1 = 1", n + 1);
     }},
    {"expression-brackets", [](int n) { return "select " + Repeat("(", n) + "a" + Repeat(")", n); }},
    {"condition-brackets",
     [](int n) { return "select a from t where " + Repeat("(", n) + "a = 1" + Repeat(")", n); }},
    {"not", [](int n) { return "select a from t where " + Repeat("not ", n) + "a = 1"; }},
    {"signs", [](int n) { return "select " + Repeat("- ", n) + "a"; }},
    {"function-calls", [](int n) { return "select " + Repeat("f(", n) + "a" + Repeat(")", n); }},
    {"aggregates", [](int n) { return "select " + Repeat("sum(", n) + "a" + Repeat(")", n); }},
    {"casts", [](int n) { return "select " + Repeat("cast(", n) + "a" + Repeat(" as int)", n); }},
    {"case",
     [](int n) { return "select " + Repeat("case when a = 1 then ", n) + "a" + Repeat(" end", n); }},
    {"in-subqueries",
     [](int n) {
         return "select a from t where " + Repeat("a in (select a from t where ", n) + "a = 1" +
                Repeat(")", n);
     }},
    {"exists",
     [](int n) {
         return "select a from t where " + Repeat("exists (select a from t where ", n) + "a = 1" +
                Repeat(")", n);
     }},
};

}  // namespace nestingtest
