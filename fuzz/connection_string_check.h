// The check shared by the connection-string fuzz target and the test that replays its inputs.
// Round trip: a text the parser accepts is written back by the builder and reads as the same
// pairs, and the written text is written again the same; its display form (passwords masked)
// parses too and shows every password as the mask. The whole input, taken as one value under
// a password key and an ordinary key, is written so that it reads back unchanged (the builder
// quotes whatever the parser would misread), unless it holds a NUL, which the parser refuses.
// Returns a description of the first fault, or "".
#pragma once

#include <string>
#include <string_view>

#include "platform/db/ADODB.h"

namespace fuzzcheck {

inline std::string Items(const TADOConnectionString& cs) {
    std::string out;
    for (const TADOConnectionStringItem& item : cs.Items)
        out += "[" + item.Key + "]=[" + item.Value + "] ";
    return out;
}

inline bool SameItems(const TADOConnectionString& a, const TADOConnectionString& b) {
    if (a.Items.size() != b.Items.size()) return false;
    for (std::size_t i = 0; i < a.Items.size(); ++i)
        if (a.Items[i].Key != b.Items[i].Key || a.Items[i].Value != b.Items[i].Value) return false;
    return true;
}

// The written form of cs reads back as cs; "" or the fault.
inline std::string ReadsBack(const TADOConnectionString& cs, const char* what) {
    const std::string text = cs.ToString();
    TADOConnectionString again;
    try {
        again = TADOConnectionString::Parse(text);
    } catch (const EADOError& e) {
        return std::string(what) + " is written as a text that does not parse (" + e.what() +
               "): " + text;
    }
    if (!SameItems(cs, again))
        return std::string(what) + " reads back otherwise: " + Items(cs) + "-> " + text + " -> " +
               Items(again);
    if (again.ToString() != text)
        return std::string(what) + " is written otherwise the second time: " + text;
    return {};
}

inline std::string CheckConnectionString(std::string_view input) {
    try {
        const TADOConnectionString parsed = TADOConnectionString::Parse(input);
        if (std::string fault = ReadsBack(parsed, "a parsed string"); !fault.empty()) return fault;
        TADOConnectionString shown;
        try {
            shown = TADOConnectionString::Parse(parsed.ToDisplayString());
        } catch (const EADOError& e) {
            return std::string("the display form does not parse (") + e.what() + ")";
        }
        for (const TADOConnectionStringItem& item : shown.Items)
            if (TADOConnectionString::IsPasswordKey(item.Key) &&
                item.Value != TADOConnectionString::MaskedPassword)
                return "the display form shows a password: " + parsed.ToDisplayString();
    } catch (const EADOError&) {
        // A refused text: the error is the expected outcome.
    }
    TADOConnectionString built;
    built.Set("PWD", std::string(input));
    built.Set("Data Source", std::string(input));
    // A NUL is refused wherever it stands (a C string ends there, and a path would name another
    // file): such a value is never read back, and the written text must be refused.
    if (input.find('\0') != std::string_view::npos) {
        try {
            TADOConnectionString::Parse(built.ToString());
        } catch (const EADOError&) {
            return {};
        }
        return "a value holding a NUL is read back: " + built.ToString();
    }
    return ReadsBack(built, "a value");
}

}  // namespace fuzzcheck
