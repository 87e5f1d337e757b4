// The model's standing property as a check the model-load fuzz target and the tests share: a
// statement the engine accepts loads into a headless query builder and builds a text that
// parses again, and loading that text builds it unchanged. The check runs twice: without
// metadata, and with a metadata provider whose every field list holds every name the text
// uses, so that unqualified columns bind to sources and the paths that depend on binding
// (qualifiers written from sources, ORDER BY names, criteria rows) are walked as well.
#pragma once

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znSQLError.h"

namespace fuzzcheck {

// Field lists for any query text: the same names for every source.
class TEveryNameMetadata : public TznBaseMetadataProvider {
public:
    explicit TEveryNameMetadata(std::vector<std::string> names) : Names(std::move(names)) {}
    std::vector<std::string> OpenDataset(std::string_view) override { return Names; }

private:
    std::vector<std::string> Names;
};

// The words of a text that could name a column: runs of letters, digits and "_" that start
// with a letter or "_", in the order first met, each once (ignoring case).
inline std::vector<std::string> NamesIn(std::string_view text) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalpha(c) && c != '_') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        std::string name(text.substr(i, end - i));
        std::string key = name;
        for (char& k : key) k = char(std::toupper(static_cast<unsigned char>(k)));
        if (seen.insert(key).second) names.push_back(std::move(name));
        i = end;
    }
    return names;
}

// A query builder with the SQL-92 dialect and the given metadata, no user interface.
struct THeadlessModel {
    TznSQL92SyntaxProvider Syntax;
    TznQueryBuilderBase Control;
    explicit THeadlessModel(TznBaseMetadataProvider& metadata) {
        Control.SetSyntaxProvider(&Syntax);
        Control.SetMetadataProvider(&metadata);
    }
    ~THeadlessModel() { Control.SetSyntaxProvider(nullptr); }
    // SetSQL and the deferred load, then the model's text.
    std::string Load(std::string_view text) {
        Control.SetSQL(text);
        Control.GetHeadlessServices().RunDeferred();
        return Control.GetSQL();
    }
};

// The first fault of the property for one text under one metadata provider, or "". A text
// the parser rejects has none.
inline std::string CheckModelRoundTrip(std::string_view text, TznBaseMetadataProvider& metadata) {
    std::string built;
    {
        THeadlessModel first(metadata);
        try {
            first.Control.Parse(text);
        } catch (const EznSQLError&) {
            return {};
        }
        try {
            built = first.Load(text);
        } catch (const std::exception& e) {
            return "an accepted statement does not load: " + std::string(text) + "\n" + e.what();
        }
    }
    THeadlessModel second(metadata);
    try {
        const std::string again = second.Load(built);
        if (again != built)
            return "the built text is no fixed point:\n" + std::string(text) + "\n=> " + built +
                   "\n=> " + again;
    } catch (const EznSQLError& e) {
        return "the built text does not parse:\n" + std::string(text) + "\n=> " + built + "\n" +
               e.what();
    } catch (const std::exception& e) {
        return "the built text does not load:\n" + built + "\n" + e.what();
    }
    return {};
}

// Both runs: without field lists, and with every name of the text in every field list.
inline std::string CheckModelRoundTrip(std::string_view text) {
    TEveryNameMetadata none({});
    if (std::string fault = CheckModelRoundTrip(text, none); !fault.empty()) return fault;
    TEveryNameMetadata every(NamesIn(text));
    if (std::string fault = CheckModelRoundTrip(text, every); !fault.empty())
        return "(every name a field) " + fault;
    return {};
}

}  // namespace fuzzcheck
