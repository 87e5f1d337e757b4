// ADO-style connection strings: parsing "Key=Value;" pairs with quoted and braced values,
// writing them back, and masking passwords for display.
#include <algorithm>
#include <cctype>

#include "platform/db/ADOBackend.h"
#include "platform/db/ADODB.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

[[noreturn]] void Malformed(size_t position, const char* what) {
    throw EADOError("The connection string is malformed at character " +
                    std::to_string(position + 1) + ": " + what + ".");
}

int LastIndex(const std::vector<TADOConnectionStringItem>& items, std::string_view key) {
    std::string_view k = Trim(key);
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (SameTextIgnoringCase(items[i].Key, k)) return i;
    return -1;
}

// Where the value that starts at text[i] ends, read the way Parse reads it: a quoted value just
// after its closing quote (a doubled quote stands for one inside), a braced one just after its
// first "}", any other at the next ";" or the end. Fills value when one is given; npos when a
// quote or a brace is not closed.
size_t ValueEnd(std::string_view text, size_t i, std::string* value) {
    const size_t n = text.size();
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
        const char q = text[i++];
        for (; i < n; ++i) {
            if (text[i] == q) {
                if (i + 1 >= n || text[i + 1] != q) return i + 1;
                ++i;
            }
            if (value) *value += text[i];
        }
        return std::string_view::npos;
    }
    if (i < n && text[i] == '{') {
        const size_t close = text.find('}', i);
        if (close == std::string_view::npos) return close;
        if (value) *value = std::string(text.substr(i, close + 1 - i));
        return close + 1;
    }
    const size_t end = std::min(text.find(';', i), n);
    if (value) *value = std::string(Trim(text.substr(i, end - i)));
    return end;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           SameTextIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool NeedsQuotes(const std::string& value) {
    if (value.empty()) return false;
    if (IsSpace(value.front()) || IsSpace(value.back())) return true;
    if (value.front() == '"' || value.front() == '\'') return true;
    // "Key==" reads as an equal sign inside the key, so a leading "=" needs quotes.
    if (value.front() == '=') return true;
    // A value that starts with a brace reads back as written only when its first closing
    // brace ends it.
    if (value.front() == '{') return value.find('}') != value.size() - 1;
    return value.find(';') != std::string::npos;
}

std::string Quote(const std::string& value) {
    char q =
        value.find('"') != std::string::npos && value.find('\'') == std::string::npos ? '\'' : '"';
    std::string out(1, q);
    for (char c : value) {
        out += c;
        if (c == q) out += q;
    }
    out += q;
    return out;
}

std::string Write(const std::vector<TADOConnectionStringItem>& items, bool mask) {
    std::string out;
    for (const TADOConnectionStringItem& item : items) {
        if (!out.empty()) out += ';';
        for (char c : item.Key) {
            out += c;
            if (c == '=') out += '=';
        }
        out += '=';
        if (mask && TADOConnectionString::IsPasswordKey(item.Key))
            out += TADOConnectionString::MaskedPassword;
        else
            out += NeedsQuotes(item.Value) ? Quote(item.Value) : item.Value;
    }
    return out;
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

TADOConnectionString TADOConnectionString::Parse(std::string_view text) {
    // A C string ends at a NUL: a file name holding one would open another file than it names.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        Malformed(nul, "it holds a NUL character");
    TADOConnectionString result;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Key: up to a single "="; "==" stands for an equal sign inside the key.
        std::string key;
        size_t keyStart = i;
        for (;;) {
            if (i >= n || text[i] == ';') {
                if (!Trim(key).empty()) Malformed(keyStart, "a key has no \"=\"");
                break;
            }
            if (text[i] == '=') {
                if (i + 1 < n && text[i + 1] == '=') {
                    key += '=';
                    i += 2;
                    continue;
                }
                break;
            }
            key += text[i++];
        }
        if (i >= n || text[i] == ';') {  // an empty segment such as ";;"
            ++i;
            continue;
        }
        std::string_view trimmedKey = Trim(key);
        if (trimmedKey.empty()) Malformed(keyStart, "a value has no key");
        ++i;  // the "="
        while (i < n && IsSpace(text[i])) ++i;
        std::string value;
        const bool quoted = i < n && (text[i] == '"' || text[i] == '\'');
        const bool braced = i < n && text[i] == '{';
        const size_t end = ValueEnd(text, i, &value);
        if (end == std::string_view::npos)
            Malformed(i, quoted ? "a quoted value is not closed" : "a braced value is not closed");
        i = end;
        if (quoted || braced) {
            while (i < n && IsSpace(text[i])) ++i;
            if (i < n && text[i] != ';')
                Malformed(i,
                          quoted ? "text follows a quoted value" : "text follows a braced value");
        }
        result.Items.push_back({std::string(trimmedKey), std::move(value)});
        if (i < n) ++i;  // the ";"
    }
    return result;
}

bool TADOConnectionString::Has(std::string_view key) const { return LastIndex(Items, key) >= 0; }

std::string TADOConnectionString::Get(std::string_view key) const {
    int i = LastIndex(Items, key);
    return i < 0 ? std::string() : Items[i].Value;
}

void TADOConnectionString::Set(std::string_view key, std::string value) {
    int i = LastIndex(Items, key);
    if (i < 0)
        Items.push_back({std::string(Trim(key)), std::move(value)});
    else
        Items[i].Value = std::move(value);
}

void TADOConnectionString::Remove(std::string_view key) {
    std::erase_if(Items, [&](const TADOConnectionStringItem& item) {
        return SameTextIgnoringCase(item.Key, Trim(key));
    });
}

std::string TADOConnectionString::ToString() const { return Write(Items, false); }
std::string TADOConnectionString::ToDisplayString() const { return Write(Items, true); }

bool TADOConnectionString::IsPasswordKey(std::string_view key) {
    key = Trim(key);
    return SameTextIgnoringCase(key, "pwd") || EndsWithIgnoringCase(key, "password");
}

std::string MaskConnectionString(std::string_view text) {
    try {
        return TADOConnectionString::Parse(text).ToDisplayString();
    } catch (const EADOError&) {
        return "(a connection string that does not parse)";
    }
}

std::string MaskPasswordsInText(std::string_view text) {
    std::string out;
    size_t copied = 0;  // text before this is in out
    for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq)) {
        // The key is what stands before the "=" (spaces between allowed). In free text its
        // start is unknown, so a key ending in "password" counts wherever it starts, and "pwd"
        // counts as a word of its own.
        size_t keyEnd = eq;
        while (keyEnd > copied && IsSpace(text[keyEnd - 1])) --keyEnd;
        const std::string_view before = text.substr(copied, keyEnd - copied);
        const bool pwd = EndsWithIgnoringCase(before, "pwd") &&
                         (before.size() == 3 || !IsWordChar(before[before.size() - 4]));
        if (!pwd && !EndsWithIgnoringCase(before, "password")) {
            ++eq;
            continue;
        }
        size_t value = eq + 1;
        while (value < text.size() && IsSpace(text[value])) ++value;
        const size_t end = std::min(ValueEnd(text, value, nullptr), text.size());
        out.append(text.substr(copied, value - copied));
        out += TADOConnectionString::MaskedPassword;
        copied = eq = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string ScrubSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
            text.replace(at, secret.size(), TADOConnectionString::MaskedPassword);
    }
    return text;
}
