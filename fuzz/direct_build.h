// The check shared by the direct-build fuzz target and its test. Every parse entry point first
// tries to build without exploring; the check parses a text with that on and with it off and
// wants the same outcome: the same error (message, token, position), or trees of the same node
// classes, constants of the same kinds, that write the same text in every layout.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "fuzz/roundtrip.h"

namespace fuzzcheck {

// The parse entry points, the condition in both modes.
enum class TEntry { SelectStatement, Condition, CriteriaCondition, FromObject, SelectItem, ObjectName };
inline constexpr TEntry AllEntries[] = {TEntry::SelectStatement, TEntry::Condition,
                                        TEntry::CriteriaCondition, TEntry::FromObject,
                                        TEntry::SelectItem,      TEntry::ObjectName};

inline const char* EntryName(TEntry entry) {
    switch (entry) {
        case TEntry::SelectStatement: return "statement";
        case TEntry::Condition: return "condition";
        case TEntry::CriteriaCondition: return "criteria condition";
        case TEntry::FromObject: return "FROM object";
        case TEntry::SelectItem: return "select item";
        default: return "object name";
    }
}

// The SQL-92 dialect whose parses always explore.
class TExploringSQL92Provider : public TznSQL92SyntaxProvider {
public:
    void PrepareParser(TznBaseParser& parser) override { parser.SetDirectBuild(false); }
};

inline std::string LaidOut(const TastNode& node, int rightMargin, TznKeywordFormat keywords) {
    std::string out;
    TSQLBuilderPiped builder(out);
    builder.SetRightMargin(rightMargin);
    builder.SetKeywordFormat(keywords);
    builder.BeginBuild();
    node.GenerateSQL(builder, builder.MainQueryFormat());
    builder.EndBuild();
    return out;
}

// Everything the check compares of a tree.
inline std::string TreeSignature(TastNode& node) {
    std::string out;
    WalkSubtree(&node, [&out](TastExtender* n) {
        out += n->ClassType().Name;
        if (auto* constant = dynamic_cast<TSQLExpressionConstant*>(n))
            out += "#" + std::to_string(constant->Value.index());
        out += ' ';
    });
    out += "\n" + node.GetSQL() + "\n" + node.GetSQL(true);
    for (int margin : {0, 20, 80}) out += "\n" + LaidOut(node, margin, zkfFirstUpper);
    out += "\n" + LaidOut(node, 40, zkfUpperCase);
    return out;
}

inline std::unique_ptr<TastNode> ParseEntry(TznSQL92SyntaxProvider& provider, TEntry entry,
                                            std::string_view text) {
    switch (entry) {
        case TEntry::SelectStatement: return provider.ParseSelectStatement(text);
        case TEntry::Condition: return provider.ParseLogicalExpression(text, true);
        case TEntry::CriteriaCondition: return provider.ParseLogicalExpression(text, false);
        case TEntry::FromObject: return provider.ParseFromObject(text);
        case TEntry::SelectItem: return provider.ParseSelectItem(text);
        default: return provider.ParseObjectName(text);
    }
}

inline std::string ParseOutcome(TznSQL92SyntaxProvider& provider, TEntry entry,
                                std::string_view text) {
    try {
        std::unique_ptr<TastNode> node = ParseEntry(provider, entry, text);
        return node ? TreeSignature(*node) : std::string("(no name)");
    } catch (const EznSQLError& e) {
        const TznPos& pos = e.GetTokenPos();
        return std::string("EznSQLError ") + e.what() + " [" + e.GetTokenText() + "] at " +
               std::to_string(pos.Position) + "," + std::to_string(pos.Column) + "," +
               std::to_string(pos.Line);
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + " " + e.what();
    }
}

// The first difference between building directly and exploring, or "".
inline std::string CheckDirectBuild(TEntry entry, std::string_view text) {
    static TznSQL92SyntaxProvider direct;
    static TExploringSQL92Provider exploring;
    const std::string built = ParseOutcome(direct, entry, text);
    const std::string explored = ParseOutcome(exploring, entry, text);
    if (built == explored) return {};
    return std::string("building directly differs from exploring (") + EntryName(entry) +
           "):\n" + std::string(text) + "\n-- directly:\n" + built + "\n-- exploring:\n" +
           explored;
}

}  // namespace fuzzcheck
