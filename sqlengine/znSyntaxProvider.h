// The dialect plug-in: the characters that quote a name, whether a text is one identifier,
// and the extender registry that lets a dialect replace the output of a node class.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/znAST.h"

class TznBaseSyntaxProvider : public IznIdentifierSyntax {
public:
    TznBaseSyntaxProvider() = default;
    ~TznBaseSyntaxProvider() override = default;
    TznBaseSyntaxProvider(const TznBaseSyntaxProvider&) = delete;
    TznBaseSyntaxProvider& operator=(const TznBaseSyntaxProvider&) = delete;

    std::string GetQuoteBegin() const override { return {}; }
    std::string GetQuoteEnd() const override { return {}; }

    // Registers an extender class for a node class (and, through ancestry, its descendants).
    void RegisterExtender(const TastClass& nodeClass, const TastClass& extenderClass);
    // An entry for exactly the node class wins; else, when ancestors are allowed, the entry
    // whose class is the nearest ancestor, the first registered on equal distance.
    const TastClass* FindExtenderClass(const TastClass& nodeClass, bool ancestorsAllowed) const;

private:
    std::vector<std::pair<const TastClass*, const TastClass*>> ExtenderRegistry;
};
