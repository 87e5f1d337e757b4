// Statements generated at random from the accepted grammar: every one must parse, and its text
// must survive the round trip of the parse helpers. The same statements, and broken variants of
// them, also hold the parser's pattern shortcuts to their claim: exploring with and without them
// leaves the same paths with the same decisions and the same furthest failed token. A fixed
// seed keeps failures repeatable; the generator reaches combinations (quoted names beside
// aggregates, unions inside derived tables, nested joins with aliases) that hand-written tables
// leave out.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "sqlengine/SQL92Pars.h"
#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znExploreMemo.h"

#include "fuzz/roundtrip.h"
#include "sql92_statement_generator.h"
#include "sql92_test_support.h"

using namespace sql92test;

namespace {

TEST(SQL92Generated, EveryGeneratedStatementParsesAndRoundTrips) {
    StatementGenerator generator(20261214);
    for (int i = 0; i < 200; ++i) {
        const std::string text = generator.Statement();
        SCOPED_TRACE(text);
        try {
            ParseStatement(text);
        } catch (const EznSQLError& e) {
            ADD_FAILURE() << e.what();
        }
        if (HasFailure()) break;
    }
}

using fuzzcheck::TExploration;

TExploration Explore(const std::string& text, bool shortcuts,
                     void (TznBaseParser::*rule)(TznWayPointsList&), bool operandRequired = true) {
    return fuzzcheck::Explore(Dialect(), text, shortcuts, rule, operandRequired);
}

TExploration ExploreStatement(const std::string& text, bool shortcuts) {
    return Explore(text, shortcuts, &TznBaseParser::ExploreSelectStatement);
}

TEST(SQL92Generated, ShortcutsLeaveTheSamePaths) {
    StatementGenerator generator(4711);
    std::mt19937 random(5);
    const char* junk[] = {".", ",", "(", ")", "x", "select", "join", "on", "=", "as",
                          "'s'", "[q]", "..", "*", ".*", "from", "union", "order by"};
    for (int i = 0; i < 150; ++i) {
        std::string text = generator.Statement();
        // Cut or spoil it at a word boundary, so that paths die in every kind of place.
        std::size_t at = random() % (text.size() + 1);
        while (at < text.size() && text[at] != ' ') ++at;
        if (i % 3 == 1) text = text.substr(0, at);
        if (i % 3 == 2) text.insert(at, std::string(" ") + junk[random() % 18] + " ");
        SCOPED_TRACE(text);
        const TExploration plain = ExploreStatement(text, false);
        const TExploration quick = ExploreStatement(text, true);
        EXPECT_EQ(quick.Paths, plain.Paths);
        EXPECT_EQ(quick.Furthest, plain.Furthest);
        if (HasFailure()) break;
    }
}

// Search conditions, in both modes: the generated ones and a table of the forms the generator
// does not make (criteria cells, signs, CAST, LIKE, BETWEEN, quantified comparisons,
// parameters), each also cut and spoiled at every word, so that every expression pattern's
// shortcut meets paths that die in each of its places.
TEST(SQL92Generated, ShortcutsLeaveTheSameConditionPaths) {
    std::vector<std::string> conditions = {
        "> 5",
        "= True",
        "= false or < 3",
        "not like 'a%' escape '!'",
        "a.b.c.d.e = - - 1 * ~2 / 3 % x",
        "a..b = ?1 and c = :p and d = ? and e = {d '2020-01-01'}",
        "x between -1 and +2 and y not between a and b",
        "x not in (select a from t) or y in (1, 2) or z in ((select b from u))",
        "x > all (select a from t) and y = some (select b from u) or z < any (select 1)",
        "cast(a as decimal(10, 2)) = cast(b as varchar(3)) or cast(c as my.type) is null",
        "cast(x as time with time zone) <> cast(y as national char varying (4))",
        "case a when 1 then 'x' when 2 then 'y' else null end = current_user",
        "count(all a) + sum(distinct b) - avg(c) >= max(d) and min(e) !< count(*)",
        "not not exists (select * from t where (a = 1) and ((b)) is not null)",
        "x'0F' = 1.5e3 and \"q\" = [r] and session_user <> system_user",
        "f(a, g(b), h()) = (a) and (a = b)",
    };
    StatementGenerator generator(1234);
    for (int i = 0; i < 40; ++i) conditions.push_back(generator.SearchCondition());
    const char* junk[] = {".", ",", "(", ")", "x", "not", "and", "=", "..", "*", "-",
                          "in", "between", "like", "is", "null", "select", "all", "?", ":"};
    std::mt19937 random(17);
    for (const std::string& condition : conditions) {
        std::vector<std::string> texts = {condition};
        for (std::size_t at = 0; at <= condition.size(); ++at) {
            if (at < condition.size() && condition[at] != ' ') continue;
            texts.push_back(condition.substr(0, at));
            std::string spoiled = condition;
            spoiled.insert(at, std::string(" ") + junk[random() % std::size(junk)] + " ");
            texts.push_back(spoiled);
        }
        for (const std::string& text : texts)
            for (bool operandRequired : {true, false}) {
                SCOPED_TRACE(text + (operandRequired ? "" : " (criteria)"));
                const auto rule = &TznBaseParser::ExploreLogicalExpression;
                const TExploration plain = Explore(text, false, rule, operandRequired);
                const TExploration quick = Explore(text, true, rule, operandRequired);
                EXPECT_EQ(quick.Paths, plain.Paths);
                EXPECT_EQ(quick.Furthest, plain.Furthest);
                if (HasFailure()) return;
            }
    }
}

// Outcomes remembered by the shape of the tokens are laid down again wherever the same kinds
// follow. The memory is kept across the statements, so later ones replay shapes that earlier
// ones recorded, and each text is explored three times (a shape is kept when it is met the
// second time, so the third runs mostly from memory): each must leave the paths and furthest
// token of exploring without shortcuts.
TEST(SQL92Generated, RememberedOutcomesLeaveTheSamePaths) {
    TznExploreMemo::ForGrammar(typeid(SQL92Parser)).Clear();
    StatementGenerator generator(777);
    std::mt19937 random(3);
    for (int i = 0; i < 120; ++i) {
        std::string text = generator.Statement();
        if (i % 2 == 1) {
            std::size_t at = random() % (text.size() + 1);
            while (at < text.size() && text[at] != ' ') ++at;
            text = text.substr(0, at);
        }
        SCOPED_TRACE(text);
        const TExploration plain = ExploreStatement(text, false);
        const TExploration first = ExploreStatement(text, true);
        const TExploration second = ExploreStatement(text, true);
        const TExploration third = ExploreStatement(text, true);
        EXPECT_EQ(first, plain);
        EXPECT_EQ(second, plain);
        EXPECT_EQ(third, plain);
        if (HasFailure()) break;
    }
    EXPECT_GT(TznExploreMemo::ForGrammar(typeid(SQL92Parser)).GetOutcomeCount(), 0U);
}

// A shape remembered near the top of a statement and met again just under the nesting limit
// must still raise where exploring it would, at the same token. Each NOT is a level of its own,
// and a plain column counts the level of the function call it is not.
TEST(SQL92Generated, RememberedOutcomesStillMeetTheNestingLimit) {
    const std::string inner = "not not not not not x = 1";
    auto outcome = [](const std::string& text) {
        try {
            Dialect().ParseSelectStatement(text);
            return std::string("parsed");
        } catch (const EznSQLError& e) {
            return std::string(e.what());
        }
    };
    TznExploreMemo& memo = TznExploreMemo::ForGrammar(typeid(SQL92Parser));
    int raised = 0;
    const int limit = TznBaseParser::DefaultMaxNestingDepth;
    for (int outer = limit - 12; outer <= limit - 2; ++outer) {
        const std::string text =
            "select a from t where " + std::string(outer, '(') + inner + std::string(outer, ')');
        SCOPED_TRACE(outer);
        memo.Clear();
        const std::string fresh = outcome(text);
        memo.Clear();
        // Met twice, so that its shapes are kept.
        for (int i = 0; i < 2; ++i) ParseStatement("select a from t where (" + inner + ")");
        EXPECT_EQ(outcome(text), fresh);
        raised += fresh != "parsed";
    }
    // The range holds both outcomes.
    EXPECT_GT(raised, 0);
    EXPECT_LT(raised, 11);
}

// Random token soup through every entry point: each either gives a result or raises the parse
// error, nothing else; what a statement entry accepts also keeps its text.
TEST(SQL92Generated, TokenSoupOnlyRaisesParseErrors) {
    static const char* words[] = {"select", "from", "where", "a", "b.c", "*", ",", "(", ")",
                                  "=", "and", "or", "not", "in", "join", "on", "as", "'s'",
                                  "[q]", "\"r\"", "..", ".", ".*", "count", "union", "all",
                                  "order", "by", "1", "?", ":p", "case", "when", "then", "end",
                                  "is", "null", "/*", "--", "@v", "{d '2020-01-01'}", "+"};
    std::mt19937 random(99);
    TznSQL92SyntaxProvider& p = Dialect();
    for (int i = 0; i < 600; ++i) {
        std::string text;
        for (int n = 1 + int(random() % 12); n > 0; --n) {
            text += words[random() % std::size(words)];
            text += random() % 4 ? " " : "";
        }
        SCOPED_TRACE(text);
        auto quietly = [](auto parse) {
            try {
                parse();
            } catch (const EznSQLError&) {
            }
        };
        quietly([&] { ParseStatement(text); });
        quietly([&] { p.ParseSelectItem(text); });
        quietly([&] { p.ParseFromObject(text); });
        quietly([&] { p.ParseLogicalExpression(text, i % 2 == 0); });
        EXPECT_NO_THROW(p.ParseObjectName(text));
        EXPECT_EQ(p.IsValidIdentifier(text), p.IdentifierParses(text));
        if (HasFailure()) break;
    }
}

}  // namespace
