// A stand-in dialect for engine tests that need no parser: plain names are letters, digits
// and underscores not starting with a digit, a few words are reserved, quotes are double.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "sqlengine/znSyntaxProvider.h"

class TTestSyntax : public TznBaseSyntaxProvider {
public:
    bool IsValidIdentifier(std::string_view name) const override {
        if (name.empty()) return false;
        if (name[0] >= '0' && name[0] <= '9') return false;
        for (char c : name) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_';
            if (!ok) return false;
        }
        std::string upper(name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        static const std::set<std::string> reserved = {"SELECT", "FROM", "ORDER", "WHERE"};
        return !reserved.count(upper);
    }
    std::string GetQuoteBegin() const override { return "\""; }
    std::string GetQuoteEnd() const override { return "\""; }
};
