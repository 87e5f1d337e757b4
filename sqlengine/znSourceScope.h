// The FROM sources visible at a point of the syntax tree, with the look-ups name binding makes.
// A statement of many sources binds many names: each look-up goes through hash maps kept beside
// the list (built as the list grows, undone as it shrinks), so binding costs no scan of the scope
// per name. Names are keyed by their parts upper-cased (ASCII), the comparison the syntax
// provider's SameObjectName and IsQualifiedBy make; a candidate found by key is still confirmed
// with the provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TSQLFromSource;
class TSQLQualifiedName;

class TSQLSourceScope {
public:
    // A source and the number of parts its name takes; true stops the visit.
    using TVisitor = std::function<bool(TSQLFromSource* source, int parts)>;

    TSQLSourceScope() = default;
    TSQLSourceScope(std::initializer_list<TSQLFromSource*> sources) : Sources(sources) {}
    explicit TSQLSourceScope(std::vector<TSQLFromSource*> sources) : Sources(std::move(sources)) {}
    template <class Iterator>
    TSQLSourceScope(Iterator first, Iterator last) : Sources(first, last) {}
    // The index holds addresses into its own maps: a copy starts without one.
    TSQLSourceScope(const TSQLSourceScope& other) : Sources(other.Sources) {}
    TSQLSourceScope& operator=(const TSQLSourceScope& other);

    std::size_t size() const { return Sources.size(); }
    bool empty() const { return Sources.empty(); }
    TSQLFromSource* operator[](std::size_t index) const { return Sources[index]; }
    auto begin() const { return Sources.begin(); }
    auto end() const { return Sources.end(); }
    const std::vector<TSQLFromSource*>& GetSources() const { return Sources; }

    void push_back(TSQLFromSource* source) { Sources.push_back(source); }
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        Truncate(0);
        Sources.assign(first, last);
    }
    void clear() { Truncate(0); }
    void Append(const std::vector<TSQLFromSource*>& sources);
    // Drops the entries from the size on (the scope only ever shrinks from its end).
    void Truncate(std::size_t size);

    // The FROM object in scope whose own object name is this node; nullptr when none.
    TSQLFromSource* OwnerOfName(const TSQLQualifiedName& name) const;
    // Visits, innermost first, every source the name may stand for: an aliased source whose
    // alias is the name's one part, a FROM object without alias whose object name has the
    // name's parts. The visitor returns true to stop.
    void VisitNamed(const TSQLQualifiedName& name, const TVisitor& visit) const;
    // Visits, innermost first, every source that may qualify the column (more parts than the
    // qualifier): an aliased source whose alias is the outermost part, a FROM object without
    // alias whose object name has the outermost parts; with the number of parts the qualifier
    // takes. The visitor returns true to stop.
    void VisitQualifiers(const TSQLQualifiedName& column, const TVisitor& visit) const;
    // The innermost source whose field list holds the field (ignoring case); nullptr when none.
    TSQLFromSource* InnermostWithField(std::string_view field) const;

private:
    using TStack = std::vector<std::uint32_t>;  // positions in the scope, ascending
    // What one entry added to the index, so that dropping it undoes exactly that.
    struct TEntry {
        TStack* Named = nullptr;
        const TSQLQualifiedName* OwnName = nullptr;
    };
    // The stacks merged, innermost position first; the visitor gets the stack's number.
    void VisitMerged(const std::vector<const TStack*>& stacks, const TVisitor& visit) const;
    void Sync() const;
    void SyncFields() const;
    static void AppendKeyPart(std::string& key, std::string_view part);

    std::vector<TSQLFromSource*> Sources;
    // Alias keys ("a" + part) and object keys ("o" + parts), one stack per key.
    mutable std::unordered_map<std::string, TStack> NamedIndex;
    mutable std::unordered_map<const TSQLQualifiedName*, std::pair<TSQLFromSource*, int>> Owners;
    mutable std::vector<TEntry> Entries;  // one per indexed source
    mutable std::unordered_map<std::string, TStack> FieldIndex;
    mutable std::vector<std::vector<TStack*>> FieldEntries;  // one per field-indexed source
};
