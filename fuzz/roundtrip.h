// The checks shared by the fuzz targets and the regression test. Round trip: a text that parses
// is written in one line and laid out by the piped builder; both writings must parse again and
// read back as the same one-line text. Exploration: exploring the text with the parser's
// shortcuts and remembered outcomes leaves the same paths, furthest token and errors as
// exploring without them. Each returns a description of the first fault, or "".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/SQL92Pars.h"
#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znAST.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znStatements.h"

namespace fuzzcheck {

inline std::string Piped(const TastNode& node, int rightMargin) {
    std::string out;
    TSQLBuilderPiped builder(out);
    builder.SetRightMargin(rightMargin);
    builder.BeginBuild();
    node.GenerateSQL(builder, builder.MainQueryFormat());
    builder.EndBuild();
    return out;
}

template <class Parse>
std::string RoundTrip(std::string_view input, Parse parse) {
    std::unique_ptr<TastNode> first;
    try {
        first = parse(input);
    } catch (const EznSQLError&) {
        return {};  // a rejected text: the error is the expected outcome
    }
    if (!first) return {};  // rejected without an error (ParseObjectName)
    const std::string line = first->GetSQL();
    auto reread = [&](const std::string& text, const char* what) -> std::string {
        try {
            std::unique_ptr<TastNode> node = parse(text);
            if (!node) return std::string(what) + " does not parse again:\n" + text;
            std::string again = node->GetSQL();
            if (again != line)
                return std::string(what) + " reads back differently:\n" + text + "\n=> " + again +
                       "\nexpected " + line;
        } catch (const EznSQLError& e) {
            return std::string(what) + " does not parse again:\n" + text + "\n" + e.what();
        }
        return {};
    };
    if (std::string fault = reread(line, "one-line text"); !fault.empty()) return fault;
    for (int margin : {0, 20, 80})
        if (std::string fault = reread(Piped(*first, margin), "piped text"); !fault.empty())
            return fault;
    return {};
}

// The paths that got through a rule, each as its (decision, token index) points after the start
// point, the furthest failed token, and the message of a parse error raised on the way.
struct TExploration {
    std::vector<std::vector<std::pair<int, int>>> Paths;
    int Furthest = 0;
    std::string Error;
    bool operator==(const TExploration&) const = default;
};

inline TExploration Explore(TznSQL92SyntaxProvider& provider, std::string_view text, bool shortcuts,
                            void (TznBaseParser::*rule)(TznWayPointsList&),
                            bool operandRequired = true) {
    SQL92Scanner scanner;
    scanner.Tokenize(text);
    SQL92Parser parser(&scanner, &provider);
    parser.SetShortcuts(shortcuts);
    parser.SetOperandRequired(operandRequired);
    TExploration result;
    TznWayPointsList paths = parser.NewList();
    paths.Add(parser.NewPoint());
    try {
        (parser.*rule)(paths);
    } catch (const EznSQLError& e) {
        result.Error = e.what();
        return result;
    }
    const TznPathArena& arena = parser.GetArena();
    for (TznPointIndex last : paths) {
        parser.MaterializePath(last);
        std::vector<std::pair<int, int>> points;
        for (TznPointIndex p = last; arena.GetPrev(p) != znNoPoint; p = arena.GetPrev(p))
            points.emplace_back(arena.GetState(p), arena.GetTokenIndex(p));
        result.Paths.emplace_back(points.rbegin(), points.rend());
    }
    parser.Expect(paths, tkEndOfText);
    result.Furthest = parser.GetFurthestTokenIndex();
    return result;
}

// Three explorations with shortcuts: a shape is remembered from its second sighting, so the
// third mostly lays remembered outcomes down.
inline std::string CheckExploration(TznSQL92SyntaxProvider& provider, std::string_view text,
                                    void (TznBaseParser::*rule)(TznWayPointsList&),
                                    bool operandRequired = true) {
    const TExploration plain = Explore(provider, text, false, rule, operandRequired);
    for (int round = 1; round <= 3; ++round)
        if (Explore(provider, text, true, rule, operandRequired) != plain)
            return "exploring with shortcuts differs from exploring without them (round " +
                   std::to_string(round) + "):\n" + std::string(text);
    return {};
}

inline std::string CheckSelectStatement(TznSQL92SyntaxProvider& provider, std::string_view text) {
    if (std::string fault =
            CheckExploration(provider, text, &TznBaseParser::ExploreSelectStatement);
        !fault.empty())
        return fault;
    return RoundTrip(text, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseSelectStatement(t);
    });
}

// The single-object entry points: a FROM object, a select item and a dotted object name.
inline std::string CheckFromObject(TznSQL92SyntaxProvider& provider, std::string_view text) {
    if (std::string fault = CheckExploration(provider, text, &TznBaseParser::ExploreFromObject);
        !fault.empty())
        return fault;
    return RoundTrip(text, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseFromObject(t);
    });
}

inline std::string CheckSelectItem(TznSQL92SyntaxProvider& provider, std::string_view text) {
    if (std::string fault = CheckExploration(provider, text, &TznBaseParser::ExploreSelectItem);
        !fault.empty())
        return fault;
    return RoundTrip(text, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseSelectItem(t);
    });
}

inline std::string CheckObjectName(TznSQL92SyntaxProvider& provider, std::string_view text) {
    if (std::string fault = CheckExploration(provider, text, &TznBaseParser::ExploreObjectName);
        !fault.empty())
        return fault;
    return RoundTrip(text, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseObjectName(t);
    });
}

// The first byte of a condition input chooses the mode: odd for operand required.
inline std::string CheckLogicalExpression(TznSQL92SyntaxProvider& provider,
                                          std::string_view input) {
    if (input.empty()) return {};
    const bool operandRequired = (input[0] & 1) != 0;
    input.remove_prefix(1);
    if (std::string fault = CheckExploration(
            provider, input, &TznBaseParser::ExploreLogicalExpression, operandRequired);
        !fault.empty())
        return fault;
    return RoundTrip(input, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseLogicalExpression(t, operandRequired);
    });
}

}  // namespace fuzzcheck
