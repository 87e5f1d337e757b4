// The in-memory form of one registry root and its text form; see RegistryHive.h.
#include "platform/registry/RegistryHive.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace tessaly::registry {

namespace {

// Folds only ASCII 'A' to 'Z', one byte for one byte, so a folded string always has the length of
// its source. SpellingOf and DeleteTree rely on that when they cut spelled paths at folded
// lengths.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldChar(c);
    return out;
}

// Case-insensitive equality for value names, using the same folding the key map uses for paths.
bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// Rebuilds the canonical path from SplitKeyPath's names: {"Software","Dorvane"} gives
// "Software\Dorvane", and no names gives the empty root path.
std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += '\\';
        out += n;
    }
    return out;
}

// Writes `s` between double quotes in the form ReadQuoted undoes. Backslash, quote, LF, CR and tab
// get letter escapes, other control bytes and DEL become \x and two hex digits (byte 1 gives
// "\x01"), and bytes from 0x80 up pass unchanged, so a quoted text never holds a line end.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = FoldChar(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted string starting at line[pos] == '"'; returns the position after the closing quote
// or npos when the text is malformed.
std::size_t ReadQuoted(std::string_view line, std::size_t pos, std::string& out) {
    // `out` is appended to, not cleared, so callers pass an empty string.
    if (pos >= line.size() || line[pos] != '"') return std::string_view::npos;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return pos;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return std::string_view::npos;
        char e = line[pos++];
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // \x takes exactly two hex digits in either case; fewer left on the line is malformed.
            if (pos + 2 > line.size()) return std::string_view::npos;
            int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return std::string_view::npos;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default: return std::string_view::npos;
        }
    }
    // The line ended before any closing quote.
    return std::string_view::npos;
}

[[noreturn]] void Corrupt(std::string_view origin, std::size_t lineNo, std::string_view why) {
    throw RegistryError("corrupt registry file " + std::string(origin) + " at line " +
                        std::to_string(lineNo) + ": " + std::string(why));
}

}  // namespace

constexpr std::size_t kMaxKeyDepth = 512;

// Leading and trailing backslashes are dropped, so "\a\b\" names the same key as "a\b". A doubled
// backslash inside leaves an empty name and throws. Each name needs 1 to 255 bytes and no control
// byte, and at most kMaxKeyDepth names are allowed.
std::vector<std::string> SplitKeyPath(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    std::vector<std::string> names;
    if (key.empty()) return names;
    std::size_t start = 0;
    while (true) {
        std::size_t end = key.find('\\', start);
        std::string_view name = key.substr(start, end == std::string_view::npos ? key.npos
                                                                                : end - start);
        if (name.empty())
            throw RegistryError("empty key name in registry path \"" + std::string(key) + "\"");
        if (name.size() > 255)
            throw RegistryError("key name longer than 255 bytes in registry path");
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7f)
                throw RegistryError("control character in registry key name");
        // The system registry's own depth limit.
        if (names.size() == kMaxKeyDepth)
            throw RegistryError("registry path deeper than " + std::to_string(kMaxKeyDepth) +
                                " levels");
        names.emplace_back(name);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return names;
}

// The root key is stored under the empty folded path from the start, so Find("") always finds it
// and the root can hold values.
Hive::Hive() { keys_.emplace(std::string(), Key{}); }

// Finds only a key stored in keys_. A key that exists only because a deeper one is stored gives
// null, which readers treat as a key with no values.
const Hive::Key* Hive::Find(std::string_view key) const {
    auto it = keys_.find(Fold(Join(SplitKeyPath(key))));
    return it == keys_.end() ? nullptr : &it->second;
}

Hive::Key* Hive::Find(std::string_view key) {
    auto it = keys_.find(Fold(Join(SplitKeyPath(key))));
    return it == keys_.end() ? nullptr : &it->second;
}

// Every descendant's folded path begins with `folded` plus a backslash, and the smallest of them
// is the first entry not below that prefix, so one lookup answers. For the root the prefix is a
// lone backslash, which no stored path begins with, so the root reports none.
bool Hive::HasDescendant(const std::string& folded) const {
    const std::string prefix = folded + '\\';
    auto it = keys_.lower_bound(prefix);
    return it != keys_.end() && it->first.starts_with(prefix);
}

// A key exists when it is the root, when it is stored, or when a stored key below implies it.
bool Hive::Exists(const std::string& folded) const {
    return folded.empty() || keys_.count(folded) != 0 || HasDescendant(folded);
}

// Called only for a non-empty key that exists. When it is not stored, the first descendant's
// spelled path is cut at the folded length, which byte-for-byte folding makes exactly that key's
// prefix.
std::string Hive::SpellingOf(const std::string& folded) const {
    if (auto it = keys_.find(folded); it != keys_.end()) return it->second.path;
    auto below = keys_.lower_bound(folded + '\\');
    return below->second.path.substr(0, folded.size());
}

// Returns the stored entry for `key`, creating it when needed; values are set on the returned
// reference.
Hive::Key& Hive::Ensure(std::string_view key) {
    const std::vector<std::string> names = SplitKeyPath(key);
    std::string path = Join(names);
    const std::string folded = Fold(path);
    if (auto it = keys_.find(folded); it != keys_.end()) return it->second;
    // Only the key itself is stored: its parents exist because it does. The part of its path
    // that exists already keeps the spelling it was first made with. Existence only shrinks
    // with depth, so the deepest existing level is found by halving.
    std::vector<std::size_t> ends;
    // ends[i] is the length of the first i+1 names joined, so "Software\Dorvane\X" gives {8, 16,
    // 18}.
    for (std::size_t i = 0, end = 0; i < names.size(); ++i) {
        end += (i ? 1 : 0) + names[i].size();
        ends.push_back(end);
    }
    // lo ends as the number of leading levels that exist, and rounding mid up makes every step
    // shrink the range. Example: with only "Software\A" stored, "SOFTWARE\New\K" tests level 2
    // (missing, hi=1), then level 1 (implied, lo=1), so the first 8 bytes take the stored
    // spelling: "Software\New\K".
    std::size_t lo = 0, hi = names.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (Exists(folded.substr(0, ends[mid - 1]))) lo = mid;
        else hi = mid - 1;
    }
    if (lo > 0) path.replace(0, ends[lo - 1], SpellingOf(folded.substr(0, ends[lo - 1])));
    return keys_.emplace(folded, Key{std::move(path), {}}).first->second;
}

// `path` is the spelled path of a key just removed. Its parent is stored only when nothing else
// keeps it existing. A top-level key has the root as its parent, and the root always exists.
void Hive::KeepParentOf(const std::string& path) {
    // A key whose last sub-key goes stays, as it would had it been created on its own.
    const std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos) return;
    std::string parent = path.substr(0, cut);
    std::string folded = Fold(parent);
    if (!Exists(folded)) keys_.try_emplace(std::move(folded)).first->second.path = parent;
}

bool Hive::KeyExists(std::string_view key) const { return Exists(Fold(Join(SplitKeyPath(key)))); }

// An existing key, even one only implied by a deeper key, is left alone, so the map keeps storing
// only the paths that need it.
void Hive::CreateKey(std::string_view key) {
    if (!KeyExists(key)) Ensure(key);
}

// A key is refused when it has sub-keys, even if they are only stored deeper down. The message
// uses the stored spelling when the key is stored, and the caller's spelling otherwise.
bool Hive::DeleteKey(std::string_view key) {
    std::string path = Join(SplitKeyPath(key));
    std::string folded = Fold(path);
    if (folded.empty()) throw RegistryError("the root key cannot be deleted");
    if (HasDescendant(folded)) {
        auto it = keys_.find(folded);
        throw RegistryError("registry key \"" + (it != keys_.end() ? it->second.path : path) +
                            "\" has sub-keys");
    }
    // With no descendant, a key that is not stored does not exist at all.
    auto it = keys_.find(folded);
    if (it == keys_.end()) return false;
    path = it->second.path;
    keys_.erase(it);
    KeepParentOf(path);
    return true;
}

// Example: deleting "a\b" when only "a\b\c" is stored erases that entry, finds "a\b" not stored,
// and then KeepParentOf stores "a", since nothing else keeps it alive.
bool Hive::DeleteTree(std::string_view key) {
    std::string path = Join(SplitKeyPath(key));
    std::string folded = Fold(path);
    if (folded.empty()) throw RegistryError("the root key cannot be deleted");
    if (!Exists(folded)) return false;
    // Descendants form one run from the first path that begins with the key and a backslash;
    // siblings such as "a b" may sort between the key and that run.
    std::string prefix = folded + '\\';
    auto first = keys_.lower_bound(prefix);
    auto last = first;
    while (last != keys_.end() && last->first.starts_with(prefix)) ++last;
    // The spelling is taken before erasing, from the first descendant, and then replaced by the
    // key's own entry when it is stored. KeepParentOf needs that spelling to store the parent as
    // it was written.
    if (first != last) path = first->second.path.substr(0, path.size());
    keys_.erase(first, last);
    if (auto it = keys_.find(folded); it != keys_.end()) {
        path = it->second.path;
        keys_.erase(it);
    }
    KeepParentOf(path);
    return true;
}

// Ensure stores the key even if it was only implied, since values live on a stored key. A name
// already present, in any case, keeps its first spelling and position and takes the new value. A
// new name goes last, which gives ValueNames its order.
void Hive::SetValue(std::string_view key, std::string_view name, Value value) {
    Key& k = Ensure(key);
    for (auto& [n, v] : k.values) {
        if (EqualFolded(n, name)) {
            v = std::move(value);
            return;
        }
    }
    k.values.emplace_back(std::string(name), std::move(value));
}

void Hive::SetString(std::string_view key, std::string_view name, std::string_view value) {
    SetValue(key, name, Value::OfString(value));
}

void Hive::SetDWord(std::string_view key, std::string_view name, std::uint32_t value) {
    SetValue(key, name, Value::OfDWord(value));
}

std::optional<Value> Hive::GetValue(std::string_view key, std::string_view name) const {
    const Key* k = Find(key);
    if (!k) return std::nullopt;
    for (const auto& [n, v] : k->values)
        if (EqualFolded(n, name)) return v;
    return std::nullopt;
}

// Only the matching value goes; the key stays stored even when no value is left.
bool Hive::DeleteValue(std::string_view key, std::string_view name) {
    Key* k = Find(key);
    if (!k) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (EqualFolded(it->first, name)) {
            k->values.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> Hive::SubKeys(std::string_view key) const {
    std::vector<std::string> out;
    std::string folded = Fold(Join(SplitKeyPath(key)));
    if (!Exists(folded)) return out;
    // For the root the prefix is empty, so the scan below covers the whole map.
    std::string prefix = folded.empty() ? std::string() : folded + '\\';
    // A sub-key is stored itself or implied by a key below it: each distinct first name after
    // the prefix, in the order of the folded names, spelled as first stored.
    std::map<std::string, std::string> names;
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);
         ++it) {
        // Only the root's entry can have the prefix's length, since any other prefix ends in a
        // backslash and no stored path does.
        if (it->first.size() == prefix.size()) continue;  // the root key itself
        std::size_t end = it->first.find('\\', prefix.size());
        if (end == std::string::npos) end = it->first.size();
        // Keyed by the folded first name, so a child implied by several deeper keys is listed
        // once. Example: under "a", stored "a\b\c" and "a\b\d" give "b" once, with the spelling of
        // the first in sorted order.
        names.try_emplace(it->first.substr(prefix.size(), end - prefix.size()),
                          it->second.path.substr(prefix.size(), end - prefix.size()));
    }
    for (auto& [folded, name] : names) out.push_back(std::move(name));
    return out;
}

std::vector<std::string> Hive::ValueNames(std::string_view key) const {
    std::vector<std::string> out;
    if (const Key* k = Find(key))
        for (const auto& [n, v] : k->values) out.push_back(n);
    return out;
}

// Keys come out in folded-path order, each as a blank line, "[path]" and then its values. A stored
// key with no values and no descendants is still written as "[path]" alone, so an empty leaf key
// survives a reload.
std::string Hive::Serialize() const {
    std::string out = std::string(kStoreHeader) + "\n";
    for (const auto& [folded, key] : keys_) {
        if (folded.empty() && key.values.empty()) continue;  // the root key always exists
        // A key without values is written only where no key below implies it: each path is
        // written once, so the file grows with what is stored, not with the square of depth.
        if (key.values.empty() && HasDescendant(folded)) continue;
        out += '\n';
        out += '[';
        out += key.path;
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            if (name.empty())
                out += '@';
            else
                AppendQuoted(out, name);
            out += '=';
            // 255 is written as "dword:000000ff", the fixed eight-digit width Parse requires.
            if (value.type == ValueType::DWord) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(value.dword));
                out += buf;
            } else {
                AppendQuoted(out, value.text);
            }
            out += '\n';
        }
    }
    return out;
}

// Keys are built through Ensure, so key lines in a file follow the same storage and spelling rules
// as keys made through the setters. Any fault throws RegistryError through Corrupt, naming
// `origin` and the 1-based line.
Hive Hive::Parse(std::string_view text, std::string_view origin) {
    Hive hive;
    Key* current = nullptr;
    // Keyed by the Key each section resolves to, so two sections for one key, in any case, share
    // one set of names.
    std::unordered_map<const Key*, std::unordered_set<std::string>> seen;  // folded value names
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Only a final piece after the last LF is unended; text that ends in LF yields no such
        // piece.
        const bool ended = end < text.size();
        pos = end + 1;
        ++lineNo;
        // Damage that would make lines vanish into one comment (line ends turned into CRs or
        // NULs, or lost) is refused before anything is taken from the line.
        if (line.find('\0') != std::string_view::npos)
            Corrupt(origin, lineNo, "the line holds a NUL byte, which no registry file has");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
        if (line.find('\r') != std::string_view::npos)
            Corrupt(origin, lineNo,
                    "the line holds a carriage return that ends no line (damaged line ends)");
        // The header is checked before the line end, so a file holding only the header without its
        // LF is reported as cut short.
        if (lineNo == 1 && line != kStoreHeader)
            Corrupt(origin, lineNo,
                    line.starts_with(kStoreHeader)
                        ? "the line holds more than the header of a Tessaly registry store "
                          "(its line end is lost)"
                        : "not the header of a Tessaly registry store");
        if (!ended) Corrupt(origin, lineNo, "the last line has no line end: the file is cut short");
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') Corrupt(origin, lineNo, "key line without closing bracket");
            try {
                // Path errors from SplitKeyPath are rethrown with the line number. A repeated key
                // line, in any case, returns the same stored key, so its values join the earlier
                // ones.
                current = &hive.Ensure(line.substr(1, line.size() - 2));
            } catch (const RegistryError& e) {
                Corrupt(origin, lineNo, e.what());
            }
            continue;
        }
        if (!current) Corrupt(origin, lineNo, "value outside of any key");
        std::string name;
        std::size_t p = 0;
        // "@" and a quoted empty name both give the empty name, the default value, so the
        // duplicate check treats them as the same name.
        if (line.front() == '@') {
            p = 1;
        } else {
            p = ReadQuoted(line, 0, name);
            if (p == std::string_view::npos) Corrupt(origin, lineNo, "bad value name");
        }
        if (p >= line.size() || line[p] != '=') Corrupt(origin, lineNo, "missing '='");
        ++p;
        std::string_view rest = line.substr(p);
        Value value;
        // The digits are read most significant first, in either case: "000000FF" gives 255, and
        // eight digits cannot overflow 32 bits.
        if (rest.starts_with("dword:")) {
            rest.remove_prefix(6);
            if (rest.size() != 8) Corrupt(origin, lineNo, "a dword needs 8 hex digits");
            std::uint32_t d = 0;
            for (char c : rest) {
                int h = HexDigit(c);
                if (h < 0) Corrupt(origin, lineNo, "bad hex digit in dword");
                d = d * 16 + static_cast<std::uint32_t>(h);
            }
            value = Value::OfDWord(d);
        } else {
            std::string s;
            std::size_t q = ReadQuoted(rest, 0, s);
            // The quoted string must take the whole rest of the line. A malformed string returns
            // npos, which never equals the size, so trailing text and bad escapes both fail here.
            if (q != rest.size()) Corrupt(origin, lineNo, "bad string value");
            value = Value::OfString(s);
        }
        // A set of the names seen per key keeps the check linear in the number of values.
        if (!seen[current].insert(Fold(name)).second)
            Corrupt(origin, lineNo, "value \"" + name + "\" set twice");
        // Values keep their file order, which ValueNames reports.
        current->values.emplace_back(std::move(name), std::move(value));
    }
    // A key line without values that a deeper line implies (as older files wrote every parent)
    // is not kept: a root reads the same however its parents were written.
    for (auto it = hive.keys_.begin(); it != hive.keys_.end();) {
        // The root is never erased here, and erase returns the next entry, so the scan goes on
        // from there.
        if (!it->first.empty() && it->second.values.empty() && hive.HasDescendant(it->first))
            it = hive.keys_.erase(it);
        else
            ++it;
    }
    return hive;
}

}  // namespace tessaly::registry
