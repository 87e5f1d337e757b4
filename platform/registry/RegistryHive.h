// One registry root held in memory: a flat map from each stored key's folded path to its values. Flat
// keeps every walk a loop over a range of the map (a sub-tree is the range of paths that begin with
// the key's path and a backslash), so no operation recurses however deep the keys go.
//
// `Serialize` and `Parse` convert to and from the store's text form:
//   [Software\Dorvane\Tessaly ActiveX]
//   "InstallDir"="/opt/tessaly"
//   @="the default value"
//   "Count"=dword:0000002a
// Strings escape backslash, double quote and control characters ("\\", "\"", "\n", "\r", "\t",
// "\xHH"). Lines beginning with ";" and empty lines are comments. The first line is always the
// header `kStoreHeader`, and every line ends with a line feed (CR LF reads the same): a text
// without its header, with a NUL or a CR inside a line, or whose last line has no line end is
// refused with its line, never read as the comment its damage would make of it. A text of no
// bytes at all is an empty root, as a missing file is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::registry {

// Every failure of the store: a bad key path, a corrupt file, a failed read or write.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of every store file (a constant of each unit: the library is linked into
// programs and shared libraries alike).
constexpr std::string_view kStoreHeader =
    "; Tessaly registry store. Edit only while no program uses it.";

enum class ValueType { String, DWord };

struct Value {
    ValueType type = ValueType::String;
    std::string text;           // ValueType::String
    std::uint32_t dword = 0;    // ValueType::DWord

    static Value OfString(std::string_view s) { return {ValueType::String, std::string(s), 0}; }
    static Value OfDWord(std::uint32_t d) { return {ValueType::DWord, {}, d}; }
    bool operator==(const Value&) const = default;
};

class Hive {
public:
    Hive();

    bool KeyExists(std::string_view key) const;
    // Creates the key and every missing parent.
    void CreateKey(std::string_view key);
    // See Registry::DeleteKey / DeleteTree. The root key itself cannot be deleted.
    bool DeleteKey(std::string_view key);
    bool DeleteTree(std::string_view key);

    void SetValue(std::string_view key, std::string_view name, Value value);
    void SetString(std::string_view key, std::string_view name, std::string_view value);
    void SetDWord(std::string_view key, std::string_view name, std::uint32_t value);
    std::optional<Value> GetValue(std::string_view key, std::string_view name) const;
    bool DeleteValue(std::string_view key, std::string_view name);

    std::vector<std::string> SubKeys(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;

    std::string Serialize() const;
    // `origin` names the text in error messages (usually the file path).
    static Hive Parse(std::string_view text, std::string_view origin);

    bool operator==(const Hive&) const = default;

private:
    struct Key {
        std::string path;  // as created, "\"-separated
        std::vector<std::pair<std::string, Value>> values;
        bool operator==(const Key&) const = default;
    };
    const Key* Find(std::string_view key) const;
    Key* Find(std::string_view key);
    // The stored key of that path, added (alone, without its parents) when missing.
    Key& Ensure(std::string_view key);
    bool HasDescendant(const std::string& folded) const;
    // How an existing key's path (folded) is spelled.
    std::string SpellingOf(const std::string& folded) const;
    bool Exists(const std::string& folded) const;
    void KeepParentOf(const std::string& path);

    // Folded path -> key; "" is the root key. A key is stored when it was created or holds
    // values; its parents are implied (a key exists when it or a key below it is stored), so a
    // deep key costs its own path once, not one path per level.
    std::map<std::string, Key> keys_;
};

// A key path checked and cut into names: leading and trailing "\" are ignored; empty names in
// the middle, control characters and names over 255 bytes are refused with RegistryError.
std::vector<std::string> SplitKeyPath(std::string_view key);

}  // namespace tessaly::registry
