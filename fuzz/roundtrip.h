// The round-trip check shared by the fuzz targets and the regression test: a text that parses
// is written in one line and laid out by the piped builder; both writings must parse again and
// read back as the same one-line text. Returns a description of the first fault, or "".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znAST.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znConditions.h"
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
    const std::string line = first->GetSQL();
    auto reread = [&](const std::string& text, const char* what) -> std::string {
        try {
            std::string again = parse(text)->GetSQL();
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

inline std::string CheckSelectStatement(TznSQL92SyntaxProvider& provider, std::string_view text) {
    return RoundTrip(text, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseSelectStatement(t);
    });
}

// The first byte of a condition input chooses the mode: odd for operand required.
inline std::string CheckLogicalExpression(TznSQL92SyntaxProvider& provider,
                                          std::string_view input) {
    if (input.empty()) return {};
    const bool operandRequired = (input[0] & 1) != 0;
    input.remove_prefix(1);
    return RoundTrip(input, [&](std::string_view t) -> std::unique_ptr<TastNode> {
        return provider.ParseLogicalExpression(t, operandRequired);
    });
}

}  // namespace fuzzcheck
