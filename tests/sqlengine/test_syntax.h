// A stand-in dialect for engine tests that need no parser: plain names are letters, digits
// and underscores not starting with a digit, a few words are reserved, quotes are double.
// ParseObjectName reads dotted names (quoted parts with doubled quotes included) so that name
// round trips can be tested; the other parse entry points are not available here.
#pragma once

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sqlengine/znNames.h"
#include "sqlengine/znSyntaxProvider.h"

class TTestSyntax : public TznBaseSyntaxProvider {
public:
    // For example "_1a" passes, "1a" and "" fail, and "order" fails because it is upper-cased to
    // ORDER, a reserved word; only ASCII letters count, so any other byte makes the name invalid.
    bool IsValidIdentifier(std::string_view name) const override {
        if (name.empty()) return false;
        if (name[0] >= '0' && name[0] <= '9') return false;
        for (char c : name) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_';
            if (!ok) return false;
        }
        std::string upper(name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // Built once on first use; the lookup compares the upper-cased copy, so reserved words
        // match in any case.
        static const std::set<std::string> reserved = {"SELECT", "FROM", "ORDER", "WHERE"};
        return !reserved.count(upper);
    }
    // The same character opens and closes a quoted part, so a quote inside a part is written
    // twice, which is what ParseObjectName undoes.
    std::string GetQuoteBegin() const override { return "\""; }
    std::string GetQuoteEnd() const override { return "\""; }

    // This dialect scans and parses nothing.
    TznScannerClass GetScannerClass() const override { return nullptr; }
    TznParserClass GetParserClass() const override { return nullptr; }
    std::unique_ptr<TSQLSelectStatement> ParseSelectStatement(std::string_view) override {
        // Throwing makes a test that wrongly reaches a parser fail loudly instead of getting an
        // empty tree.
        throw std::logic_error("TTestSyntax: no statement parser");
    }
    std::unique_ptr<TSQLExpressionItem> ParseLogicalExpression(std::string_view, bool) override {
        throw std::logic_error("TTestSyntax: no expression parser");
    }
    std::unique_ptr<TSQLSelectItem> ParseSelectItem(std::string_view) override {
        throw std::logic_error("TTestSyntax: no select item parser");
    }
    std::unique_ptr<TSQLFromSource> ParseFromObject(std::string_view) override {
        throw std::logic_error("TTestSyntax: no FROM parser");
    }
    // part ("." part)*, where a part is a plain identifier or "..." with "" for a quote.
    std::unique_ptr<TSQLDatabaseObject> ParseObjectName(std::string_view text) override {
        // The node is made first and filled part by part; each early nullptr return frees the
        // partial node through the unique_ptr.
        auto name = NewNode<TSQLDatabaseObject>(this);
        size_t i = 0;
        for (;;) {
            std::string part;
            if (i < text.size() && text[i] == '"') {
                for (++i;; ++i) {
                    // An unterminated quoted part fails the whole name.
                    if (i >= text.size()) return nullptr;
                    if (text[i] == '"') {
                        // A doubled quote adds one quote and skips the second, so "b""c" reads as
                        // b"c.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            part += '"';
                            ++i;
                            continue;
                        }
                        // Steps past the closing quote, so i points at a dot, the end, or a stray
                        // character.
                        ++i;
                        break;
                    }
                    part += text[i];
                }
            } else {
                // An unquoted part runs to the next dot or the end; with "a..b", a leading dot or
                // a trailing dot the part is empty, and IsValidIdentifier rejects it.
                size_t end = text.find('.', i);
                if (end == std::string_view::npos) end = text.size();
                part = std::string(text.substr(i, end - i));
                // Reserved words and other non-identifiers pass only when quoted.
                if (!IsValidIdentifier(part)) return nullptr;
                i = end;
            }
            name->AddInnerPart(part);
            if (i == text.size()) return name;
            // Only after a quoted part can this fail, for example with "a"b; an unquoted part
            // always ends at a dot or at the end.
            if (text[i] != '.') return nullptr;
            // For a."b""c".d the loop adds a, then b"c, then d, and returns at the end of the
            // text.
            ++i;
        }
    }
    TznUnionOperatorGlyph GetUnionOperatorGlyph(std::string_view) const override {
        return TznUnionOperatorGlyph::None;
    }

    // Each list is replaced by assignment, so nothing the caller put in it survives.
    void GetAggregateFunctions(TSQLStringList& list) const override { list = {"Count"}; }
    void GetAggregate1ParamFunctions(TSQLStringList& list) const override {
        list = {"Avg", "Count", "Max", "Min", "Sum"};
    }
    void GetAggregate1ParamWPrefixFunctions(TSQLStringList& list) const override {
        list = {"Avg", "Count", "Max", "Min", "Sum", "Every"};
    }

    // Every capability is reported as supported, so engine code that checks for an unsupported
    // feature never rejects a tree built with this dialect.
    bool SupportsViews() const override { return true; }
    bool SupportsUnions() const override { return true; }
    bool SupportsUnionBrackets() const override { return true; }
    bool SupportsDerivedTables() const override { return true; }
    bool SupportsSubQueryUnions() const override { return true; }
    bool SupportsSubQueryUnionBrackets() const override { return true; }
    bool SupportsSubQueryDerivedTables() const override { return true; }
};
