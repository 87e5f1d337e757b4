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

namespace {

// One way of reading the text at a place: in a key (with its last characters, to tell a
// password key), or in a value of a password key or of another key.
struct TReading {
    enum TKind : unsigned char {
        rKey,         // in a key
        rKeyEscape,   // on the second "=" of a key's "=="
        rValueStart,  // after the "=", before the value (blanks are passed)
        rUnquoted,    // in a value that ends at ";"
        rQuoted,      // in a quoted value
        rQuoteEnd,    // after a quote that ends the value unless another follows
        rBraced,      // in a value that ends at its first "}"
    };
    TKind Kind = rKey;
    bool Password = false;  // a value of a password key
    char Quote = 0;
    // rKey: the key's last characters (lower case) up to its last non-blank one, the blanks
    // after them (at most kTail), and whether the key is longer than Tail holds.
    static constexpr std::size_t kTail = 9;  // "password" and the character before "pwd"
    unsigned char Length = 0, Blanks = 0;
    bool Longer = false;
    char Tail[kTail] = {};

    bool operator==(const TReading& o) const {
        return Kind == o.Kind && Password == o.Password && Quote == o.Quote &&
               Length == o.Length && Blanks == o.Blanks && Longer == o.Longer &&
               std::equal(Tail, Tail + Length, o.Tail);
    }

    void AddToKey(char c) {
        if (IsSpace(c)) {
            if (Length > 0 && Blanks < kTail) ++Blanks;
            return;
        }
        for (; Blanks > 0; --Blanks) Push(' ');
        Push(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    void Push(char c) {
        if (Length == kTail) {
            std::copy(Tail + 1, Tail + kTail, Tail);
            --Length;
            Longer = true;
        }
        Tail[Length++] = c;
    }
    // The free-text rule of a password key: ends in "password", or in "pwd" as a word.
    bool IsPasswordKey() const {
        const std::string_view key(Tail, Length);
        if (key.ends_with("password")) return true;
        if (!key.ends_with("pwd")) return false;
        return key.size() == 3 ? !Longer : !IsWordChar(key[key.size() - 4]);
    }
};

}  // namespace

std::vector<TTextRange> PasswordRangesInText(std::string_view text) {
    std::vector<TTextRange> ranges;
    // Marks [begin, end) as password; ranges come in order of their end, so only the last one
    // can meet a new one.
    auto mark = [&](std::size_t begin, std::size_t end) {
        if (!ranges.empty() && begin <= ranges.back().End) {
            ranges.back().End = std::max(ranges.back().End, end);
            ranges.back().Begin = std::min(ranges.back().Begin, begin);
            return;
        }
        ranges.push_back({begin, end});
    };
    std::vector<TReading> now, next;
    auto add = [&](const TReading& r) {
        if (std::find(next.begin(), next.end(), r) == next.end()) next.push_back(r);
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i <= n; ++i) {
        // A key may start here: at the start and where a word may start.
        if (i < n && (i == 0 || !IsWordChar(text[i - 1]))) {
            const TReading fresh;
            if (std::find(now.begin(), now.end(), fresh) == now.end()) now.push_back(fresh);
        }
        if (i == n) {
            // A password key's value that has not begun is empty, and still a value.
            for (const TReading& r : now)
                if (r.Kind == TReading::rValueStart && r.Password) mark(n, n);
            break;
        }
        const char c = text[i];
        bool password = false;
        next.clear();
        for (const TReading& r : now) {
            TReading to = r;
            switch (r.Kind) {
                case TReading::rKey:
                    if (c == ';') {
                        add(TReading{});
                    } else if (c == '=') {
                        // The end of the key, as a person reads it; with "==" also an "="
                        // inside the key, as Parse reads it.
                        TReading value;
                        value.Kind = TReading::rValueStart;
                        value.Password = r.IsPasswordKey();
                        add(value);
                        if (i + 1 < n && text[i + 1] == '=') {
                            to.Kind = TReading::rKeyEscape;
                            to.AddToKey('=');
                            add(to);
                        }
                    } else {
                        to.AddToKey(c);
                        add(to);
                    }
                    break;
                case TReading::rKeyEscape:
                    to.Kind = TReading::rKey;
                    add(to);
                    break;
                case TReading::rValueStart:
                    if (IsSpace(c)) {
                        add(to);
                        break;
                    }
                    if (c == ';') {
                        if (r.Password) mark(i, i);
                        add(TReading{});
                        break;
                    }
                    password = password || r.Password;
                    to.Kind = c == '"' || c == '\'' ? TReading::rQuoted
                              : c == '{'             ? TReading::rBraced
                                                     : TReading::rUnquoted;
                    to.Quote = c;
                    add(to);
                    break;
                case TReading::rUnquoted:
                    if (c == ';') {
                        add(TReading{});
                    } else {
                        password = password || r.Password;
                        add(to);
                    }
                    break;
                case TReading::rQuoted:
                    password = password || r.Password;
                    if (c == r.Quote) to.Kind = TReading::rQuoteEnd;
                    add(to);
                    break;
                case TReading::rQuoteEnd:
                    if (c == r.Quote) {  // a doubled quote stands for one inside
                        password = password || r.Password;
                        to.Kind = TReading::rQuoted;
                        add(to);
                        break;
                    }
                    // The value has ended. Parse wants only blanks and ";" now; whatever
                    // stands here is read as the start of the next key, which the reading
                    // that starts after the closing quote (no word character) does.
                    break;
                case TReading::rBraced:
                    password = password || r.Password;
                    // After the "}" as after a closing quote.
                    if (c != '}') add(to);
                    break;
            }
        }
        if (password) mark(i, i + 1);
        now.swap(next);
    }
    return ranges;
}

std::string MaskPasswordsInText(std::string_view text) {
    std::string out;
    std::size_t copied = 0;  // text before this is in out
    for (const TTextRange& r : PasswordRangesInText(text)) {
        out.append(text.substr(copied, r.Begin - copied));
        out += TADOConnectionString::MaskedPassword;
        copied = r.End;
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
