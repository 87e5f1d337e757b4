// Shared helpers of the SQL-92 parser tests: one provider, the one-line and piped texts of a
// node, the parse error of a failing call, and the parse helpers that hold every accepted
// input to the round-trip property: the text a parse writes parses again and writes the same
// text, one-line and piped alike.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znSQLBuilder.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znStatements.h"

namespace sql92test {

inline TznSQL92SyntaxProvider& Dialect() {
    static TznSQL92SyntaxProvider provider;
    return provider;
}

// The node written by a piped builder with default formats; lines end in CR LF.
inline std::string Piped(const TastNode& node) {
    std::string out;
    TSQLBuilderPiped builder(out);
    builder.BeginBuild();
    node.GenerateSQL(builder, builder.MainQueryFormat());
    builder.EndBuild();
    return out;
}

// What an entry point raised; Raised is false when it raised nothing.
struct ParseFailure {
    bool Raised = false;
    std::string Message;
    std::string FirstLine;
    std::string Token;
    int Line = 0;
    int Column = 0;
};

inline ParseFailure FailureOf(const std::function<void()>& parse) {
    ParseFailure failure;
    try {
        parse();
    } catch (const EznSQLError& e) {
        failure.Raised = true;
        failure.Message = e.what();
        failure.FirstLine = std::string(e.GetFirstLine());
        failure.Token = e.GetTokenText();
        failure.Line = e.GetTokenPos().Line;
        failure.Column = e.GetTokenPos().Column;
    }
    return failure;
}

// write(parse(write(parse(x)))) == write(parse(x)) for the one-line and the piped text.
template <class Parse>
void ExpectStableText(const TastNode& parsed, std::string_view input, Parse parse) {
    const std::string oneLine = parsed.GetSQL();
    const std::string piped = Piped(parsed);
    try {
        EXPECT_EQ(parse(oneLine)->GetSQL(), oneLine) << "one-line text of: " << input;
        EXPECT_EQ(Piped(*parse(piped)), piped) << "piped text of: " << input;
    } catch (const EznSQLError& e) {
        ADD_FAILURE() << "written text does not parse again: " << input << "\n"
                      << oneLine << "\n"
                      << e.what();
    }
}

inline std::unique_ptr<TSQLSelectStatement> ParseStatement(std::string_view text) {
    auto statement = Dialect().ParseSelectStatement(text);
    ExpectStableText(*statement, text,
                     [](std::string_view t) { return Dialect().ParseSelectStatement(t); });
    return statement;
}

inline std::unique_ptr<TSQLSelectItem> ParseItem(std::string_view text) {
    auto item = Dialect().ParseSelectItem(text);
    ExpectStableText(*item, text, [](std::string_view t) { return Dialect().ParseSelectItem(t); });
    return item;
}

inline std::unique_ptr<TSQLFromSource> ParseSource(std::string_view text) {
    auto source = Dialect().ParseFromObject(text);
    // A join group is written without its brackets, as inside a FROM clause, so its text is
    // a FROM list rather than one source: it round-trips inside a statement instead.
    if (dynamic_cast<TSQLFromItem*>(source.get())) {
        ParseStatement("select * from (" + source->GetSQL() + ")");
        return source;
    }
    ExpectStableText(*source, text,
                     [](std::string_view t) { return Dialect().ParseFromObject(t); });
    return source;
}

// The single SELECT block of a statement without unions.
inline TSQLSubQuerySelectExpression& Block(const TSQLSubQueryExpressions& query, int index = 0) {
    auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(query.GetItems(index));
    if (!block) throw std::logic_error("member is no SELECT block");
    return *block;
}

template <class T, class Node>
T* As(Node* node) {
    return dynamic_cast<T*>(node);
}

}  // namespace sql92test
