// The check shared by the password-masking fuzz target and the test that replays its inputs.
// The input makes a connection string (its keys, values and which keys hold passwords) and the
// free text around it; the string is written as the control writes one, so Parse reads back
// what was made. The property: masking the whole text leaves no character of any password
// value of the string, wherever the string stands in the text (after the start, or after a
// character that ends a word). Returns a description of the first fault, or "".
//
// Input layout: parts separated by "\x01": the text before the string, then key/value pairs
// ("\x02" between key and value; a key that begins with "\x03" is a password key made from the
// rest: one of the password keys below, chosen by the rest's length), then the text after.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ADODB.h"

namespace fuzzcheck {

inline std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

inline bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline std::string CheckPasswordMasking(std::string_view input) {
    static const char* const kPasswordKeys[] = {"PWD", "Password", "pwd", "Database Password",
                                                "Jet OLEDB:Database Password", "pAsSwOrD"};
    const std::vector<std::string_view> parts = Split(input, '\x01');
    if (parts.size() < 2) return {};
    std::string before(parts.front());
    // A string run straight into a word is a longer word: it stands after a word's end.
    if (!before.empty() && IsWordByte(before.back())) before += ' ';
    const std::string after(parts.back());

    TADOConnectionString made;
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        const std::vector<std::string_view> pair = Split(parts[i], '\x02');
        std::string key(pair[0]);
        const std::string value = pair.size() > 1 ? std::string(pair[1]) : std::string();
        if (!key.empty() && key[0] == '\x03')
            key = kPasswordKeys[(key.size() - 1) % std::size(kPasswordKeys)];
        made.Items.push_back({key, value});
    }
    // Only strings that read back as made: what the writer cannot write is the round trip's
    // fault, not the masker's.
    const std::string written = made.ToString();
    TADOConnectionString read;
    try {
        read = TADOConnectionString::Parse(written);
    } catch (const EADOError&) {
        return {};
    }
    if (read.Items.size() != made.Items.size()) return {};
    for (std::size_t i = 0; i < read.Items.size(); ++i)
        if (read.Items[i].Key != made.Items[i].Key || read.Items[i].Value != made.Items[i].Value)
            return {};

    // Where each value stands in the written string: the writer writes the items one by one.
    const std::string text = before + written + after;
    const std::vector<TTextRange> masked = PasswordRangesInText(text);
    auto isMasked = [&](std::size_t at) {
        for (const TTextRange& r : masked)
            if (at >= r.Begin && at < r.End) return true;
        return false;
    };
    TADOConnectionString upTo;
    for (const TADOConnectionStringItem& item : read.Items) {
        const std::size_t itemStart = upTo.Items.empty() ? 0 : upTo.ToString().size() + 1;
        upTo.Items.push_back(item);
        const std::size_t itemEnd = upTo.ToString().size();
        if (!TADOConnectionString::IsPasswordKey(item.Key)) continue;
        std::size_t keyLength = 0;
        for (char c : item.Key) keyLength += c == '=' ? 2 : 1;
        const std::size_t valueStart = itemStart + keyLength + 1;
        for (std::size_t at = valueStart; at < itemEnd; ++at)
            if (!isMasked(before.size() + at))
                return "a character of the password of \"" + item.Key + "\" stays: " +
                       MaskPasswordsInText(text);
    }
    return {};
}

}  // namespace fuzzcheck
