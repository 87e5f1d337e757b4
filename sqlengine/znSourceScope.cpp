// Scope of FROM sources with hash look-ups for name binding (see the header).
#include "sqlengine/znSourceScope.h"

#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znSyntaxProvider.h"

namespace {

// Upper-cases ASCII letters only; every other byte, including each byte of a multi-byte UTF-8
// character, passes unchanged, so keys equate names that differ only in ASCII case.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The key of an object name: its parts from the outermost inwards, so that the key of a
// column's outermost parts is a prefix of the column's own key.
void AppendPart(std::string& key, std::string_view part) {
    // Each part is prefixed with its length as four raw bytes in host order, so part boundaries
    // stay unambiguous: parts "ab","c" and "a","bc" give different keys.
    const std::uint32_t size = std::uint32_t(part.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    for (char c : part) key += UpperAscii(c);
}

std::string AliasKey(std::string_view alias) {
    // The "a" prefix keeps alias keys apart from object keys, which start with "o", in the shared
    // NamedIndex.
    std::string key = "a";
    for (char c : alias) key += UpperAscii(c);
    return key;
}

std::string ObjectKey(const TSQLQualifiedName& name) {
    std::string key = "o";
    // Counts down from GetCount() - 1, so the part with the highest index, the outermost, comes
    // first; VisitQualifiers builds the same key one part at a time.
    for (int i = name.GetCount(); i-- > 0;) AppendPart(key, name.GetPart(i));
    return key;
}

std::string FieldKey(std::string_view field) {
    std::string key(field);
    for (char& c : key) c = UpperAscii(c);
    return key;
}

}  // namespace

void TSQLSourceScope::AppendKeyPart(std::string& key, std::string_view part) {
    AppendPart(key, part);
}

// Truncate(0) drops this scope's own index entries before the sources change; the new sources are
// indexed by the next Sync or SyncFields.
TSQLSourceScope& TSQLSourceScope::operator=(const TSQLSourceScope& other) {
    if (this != &other) {
        Truncate(0);
        Sources = other.Sources;
    }
    return *this;
}

void TSQLSourceScope::Append(const std::vector<TSQLFromSource*>& sources) {
    Sources.insert(Sources.end(), sources.begin(), sources.end());
}

void TSQLSourceScope::Truncate(std::size_t size) {
    // Entries and FieldEntries never outgrow Sources, so a size at or past the end has nothing to
    // undo.
    if (size >= Sources.size()) return;
    // Entries are undone newest first; since positions are pushed in ascending order, each popped
    // stack's back is the position being dropped.
    while (Entries.size() > size) {
        const TEntry& entry = Entries.back();
        if (entry.Named) entry.Named->pop_back();
        if (entry.OwnName) {
            auto owner = Owners.find(entry.OwnName);
            // The count is how many entries name this node; its Owners slot goes only with the
            // last of them.
            if (--owner->second.second == 0) Owners.erase(owner);
        }
        Entries.pop_back();
    }
    while (FieldEntries.size() > size) {
        for (TStack* stack : FieldEntries.back()) stack->pop_back();
        FieldEntries.pop_back();
    }
    Sources.resize(size);
}

void TSQLSourceScope::Sync() const {
    // Indexes only sources past Entries.size(), so a look-up does the work of the sources added
    // since the last one. An alias hides the object name: an aliased FROM object gets an alias key
    // only, yet still enters Owners.
    while (Entries.size() < Sources.size()) {
        const std::uint32_t position = std::uint32_t(Entries.size());
        TSQLFromSource* source = Sources[position];
        TEntry entry;
        auto* object = AstCast<TSQLFromObject>(source);
        if (source->Alias) {
            entry.Named = &NamedIndex[AliasKey(source->Alias->Text)];
        } else if (object && object->ObjectName) {
            entry.Named = &NamedIndex[ObjectKey(*object->ObjectName)];
        }
        if (entry.Named) entry.Named->push_back(position);
        if (object && object->ObjectName) {
            entry.OwnName = object->ObjectName.get();
            auto& owner = Owners[entry.OwnName];
            owner.first = source;
            ++owner.second;
        }
        Entries.push_back(entry);
    }
}

void TSQLSourceScope::SyncFields() const {
    while (FieldEntries.size() < Sources.size()) {
        const std::uint32_t position = std::uint32_t(FieldEntries.size());
        std::vector<TStack*> stacks;
        stacks.reserve(Sources[position]->FieldNames.size());
        for (const std::string& field : Sources[position]->FieldNames) {
            TStack& stack = FieldIndex[FieldKey(field)];
            // A field listed twice counts once.
            if (!stack.empty() && stack.back() == position) continue;
            stack.push_back(position);
            stacks.push_back(&stack);
        }
        FieldEntries.push_back(std::move(stacks));
    }
}

void TSQLSourceScope::VisitMerged(const std::vector<const TStack*>& stacks,
                                  const TVisitor& visit) const {
    // left[i] is how many of stack i's positions are unvisited, counted from its top; a null stack
    // counts as empty.
    std::vector<std::size_t> left(stacks.size());
    for (std::size_t i = 0; i < stacks.size(); ++i) left[i] = stacks[i] ? stacks[i]->size() : 0;
    for (;;) {
        int best = -1;
        std::uint32_t position = 0;
        // Each round takes the largest unvisited top, the innermost source. Example: stack 0 {1,
        // 4} and stack 1 {2} visit 4 (stack 0), 2 (stack 1), then 1 (stack 0). Each indexed source
        // sits in one named stack only, so tops never tie.
        for (std::size_t i = 0; i < stacks.size(); ++i)
            if (left[i] && (best < 0 || (*stacks[i])[left[i] - 1] > position))
                best = int(i), position = (*stacks[i])[left[i] - 1];
        if (best < 0) return;
        --left[std::size_t(best)];
        if (visit(Sources[position], best)) return;
    }
}

TSQLFromSource* TSQLSourceScope::OwnerOfName(const TSQLQualifiedName& name) const {
    Sync();
    // Keyed by node address: only the very node an indexed FROM object owns matches, not an equal
    // name elsewhere.
    auto owner = Owners.find(&name);
    return owner == Owners.end() ? nullptr : owner->second.first;
}

namespace {

const std::vector<std::uint32_t>* Find(
    const std::unordered_map<std::string, std::vector<std::uint32_t>>& index,
    const std::string& key) {
    auto found = index.find(key);
    // Truncate leaves emptied stacks in the map, hence the empty test.
    return found == index.end() || found->second.empty() ? nullptr : &found->second;
}

}  // namespace

void TSQLSourceScope::VisitNamed(const TSQLQualifiedName& name, const TVisitor& visit) const {
    Sync();
    // Object matches are confirmed with the provider, so without one only the alias stack is
    // searched; names of two or more parts never match an alias.
    TznBaseSyntaxProvider* provider = name.SyntaxProvider;
    // Stack 0: aliases (one-part names only); stack 1: object names.
    std::vector<const TStack*> stacks{
        name.GetCount() == 1 ? Find(NamedIndex, AliasKey(name.GetPart(0))) : nullptr,
        provider ? Find(NamedIndex, ObjectKey(name)) : nullptr};
    VisitMerged(stacks, [&](TSQLFromSource* source, int stack) {
        if (stack == 1) {
            // Only FROM objects with an ObjectName receive object keys, so the cast and
            // dereference hold; every match is passed on with parts 0.
            auto* object = static_cast<TSQLFromObject*>(source);
            if (!provider->SameObjectName(*object->ObjectName, name)) return false;
        }
        return visit(source, 0);
    });
}

void TSQLSourceScope::VisitQualifiers(const TSQLQualifiedName& column,
                                      const TVisitor& visit) const {
    const int count = column.GetCount();
    // A one-part column has no qualifier.
    if (count < 2) return;
    Sync();
    TznBaseSyntaxProvider* provider = column.SyntaxProvider;
    // Stack 0: aliases equal to the outermost part; stack k: object names of the k outermost
    // parts.
    std::vector<const TStack*> stacks(std::size_t(count), nullptr);
    // Example: column a.b.c (count 3, part 2 outermost) searches alias A, object a and object a.b;
    // stack k stops at count - 1, leaving the column its own part.
    stacks[0] = Find(NamedIndex, AliasKey(column.GetPart(count - 1)));
    if (provider) {
        std::string key = "o";
        for (int k = 1; k < count; ++k) {
            AppendKeyPart(key, column.GetPart(count - k));
            stacks[std::size_t(k)] = Find(NamedIndex, key);
        }
    }
    VisitMerged(stacks, [&](TSQLFromSource* source, int stack) {
        // An alias takes one part; an object takes as many parts as its own name has.
        if (stack == 0) return visit(source, 1);
        auto* object = static_cast<TSQLFromObject*>(source);
        if (!provider->IsQualifiedBy(column, *object->ObjectName)) return false;
        return visit(source, object->ObjectName->GetCount());
    });
}

TSQLFromSource* TSQLSourceScope::InnermostWithField(std::string_view field) const {
    SyncFields();
    const TStack* stack = Find(FieldIndex, FieldKey(field));
    // The stack's back is its largest position, the innermost source with the field.
    return stack ? Sources[stack->back()] : nullptr;
}
