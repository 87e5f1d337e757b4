// Base classes of the syntax tree. TastExtender is the root (syntax provider, designer link,
// recursive walks), TastNode writes itself through a TSQLBuilder and clones itself, and
// TastNodeWithList owns an ordered list of children. A node owns every child it lists in
// GetChildren; other references (bound sources, providers, designer objects) are not owned.
//
// Class references: every tree class declares TAST_CLASS(Class, Base), which gives it a
// TastClass (name, parent, virtual constructor). Clone creates the node's own class through
// it and then runs Assign, so a class only writes Assign for the fields it adds.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "sqlengine/znNodePool.h"
#include "sqlengine/znSQLBuilder.h"
#include "sqlengine/znSourceScope.h"

class TastExtender;
class TastNode;
class TznBaseSyntaxProvider;
class TznBaseMetadataProvider;
class TSQLFromSource;
class TSQLObjectColumn;
class TSQLSubSelectStatement;
class TSQLSubSelectStatementProxy;
class TInternalSubqueriesLoader;

// Class reference of a syntax-tree class.
struct TastClass {
    const char* Name;
    const TastClass* Parent;  // nullptr for TastExtender
    // Virtual constructor; nullptr for abstract classes.
    std::unique_ptr<TastExtender> (*NewInstance)(TznBaseSyntaxProvider*);

    // Parent steps from this class up to the ancestor; -1 when it is not an ancestor.
    int ClassDistance(const TastClass& ancestor) const;
    bool InheritsFrom(const TastClass& ancestor) const {
        for (const TastClass* c = this; c; c = c->Parent)
            if (c == &ancestor) return true;
        return false;
    }
};

// The proxy class of the sub-query walk: makes a proxy that takes over the statement.
using TSQLProxyClass = std::unique_ptr<TSQLSubSelectStatementProxy> (*)(
    TznBaseSyntaxProvider*, std::unique_ptr<TSQLSubSelectStatement>, TInternalSubqueriesLoader*);

// A node's direct children. Every tree walk asks each node for them, so a short list stays
// inside the object instead of costing an allocation per node.
class TastChildList {
public:
    using value_type = TastExtender*;
    using iterator = TastExtender**;
    using const_iterator = TastExtender* const*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    TastChildList() = default;
    TastChildList(const TastChildList&) = delete;
    TastChildList& operator=(const TastChildList&) = delete;
    ~TastChildList() {
        if (Items != Inline) delete[] Items;
    }

    void push_back(TastExtender* child) {
        if (Count == Capacity) Grow();
        Items[Count++] = child;
    }
    void clear() { Count = 0; }
    bool empty() const { return Count == 0; }
    std::size_t size() const { return Count; }
    TastExtender*& operator[](std::size_t index) { return Items[index]; }
    TastExtender* operator[](std::size_t index) const { return Items[index]; }
    iterator begin() { return Items; }
    iterator end() { return Items + Count; }
    const_iterator begin() const { return Items; }
    const_iterator end() const { return Items + Count; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

private:
    void Grow() {
        auto* grown = new TastExtender*[2 * Capacity];
        std::copy(Items, Items + Count, grown);
        if (Items != Inline) delete[] Items;
        Items = grown;
        Capacity *= 2;
    }

    TastExtender* Inline[8];
    TastExtender** Items = Inline;
    std::size_t Count = 0;
    std::size_t Capacity = 8;
};
// A node's owned children. The list's buffer lives in the node pool, as its nodes do: a parse
// fills dozens of such lists, and the general allocator costs several times the pool on them.
template <class T>
using TastOwnedList = znpool::TVector<std::unique_ptr<T>>;
// Appends to a child list a parse fills; such a list holds a few entries, so it gets room for
// four at once instead of growing 1, 2, 4. Returns the new entry's index.
template <class T, class U>
int AppendOwned(TastOwnedList<T>& list, std::unique_ptr<U> item) {
    if (list.capacity() == 0) list.reserve(4);
    list.push_back(std::move(item));
    return static_cast<int>(list.size()) - 1;
}
// TSQLSourceScope: FROM sources visible at a point of the tree, innermost query last.
// Named-query entries visible to FROM objects.
using TSQLNamedQueryScope = std::vector<TastNode*>;

// A list index outside 0..count-1.
class EListError : public std::out_of_range {
public:
    explicit EListError(long index);
};

template <class T>
std::unique_ptr<TastExtender> TastNewInstance(TznBaseSyntaxProvider* provider);

#define TAST_CLASS(Cls, Base)                                                              \
public:                                                                                    \
    using Inherited = Base;                                                                \
    using TastSelf = Cls;                                                                  \
    static const TastClass& StaticClass() {                                                \
        static const TastClass cls{#Cls, &Base::StaticClass(), TastConstructorOf<Cls>()}; \
        return cls;                                                                        \
    }                                                                                      \
    const TastClass& ClassType() const override { return StaticClass(); }                 \
                                                                                           \
private:

template <class T>
constexpr auto TastConstructorOf() -> std::unique_ptr<TastExtender> (*)(TznBaseSyntaxProvider*) {
    if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, TznBaseSyntaxProvider*>)
        return &TastNewInstance<T>;
    else
        return nullptr;
}

class TastExtender {
public:
    explicit TastExtender(TznBaseSyntaxProvider* provider) : SyntaxProvider(provider) {}
    virtual ~TastExtender() = default;
    TastExtender(const TastExtender&) = delete;
    TastExtender& operator=(const TastExtender&) = delete;

    // Tree objects live in the node pool; the virtual destructor hands delete the size of the
    // object's own class.
    static void* operator new(std::size_t size) { return znpool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        znpool::Release(block, size);
    }

    static const TastClass& StaticClass();
    virtual const TastClass& ClassType() const { return StaticClass(); }

    TznBaseSyntaxProvider* SyntaxProvider;
    void* DesignerObject = nullptr;  // the query-model object mirroring this node; not owned

    // Copies the fields of every level the source shares with this object. An override calls
    // the inherited Assign first and then copies its own fields when the source has its class.
    virtual void Assign(const TastExtender& source);

    // Replaces the sub-queries this node holds directly by proxies (nodes that hold one).
    virtual void ReplaceOwnSubqueries(TInternalSubqueriesLoader*, TSQLProxyClass) {}
    // Appends the direct children in their fixed order; an override calls the inherited one
    // first.
    virtual void GetChildren(TastChildList&) {}
    // Writes the node for an extender; the base writes the node's own text.
    virtual void GenerateNodeSQL(const TastNode& node, TSQLBuilder& builder,
                                 const TSQLBuilderSelectFormat& format) const;

    // Recursive walks: the base visits every child in GetChildren order.
    virtual void BindReferences(TSQLSourceScope& scope);
    virtual void BindNamedQueries(TSQLNamedQueryScope& scope);
    virtual void AfterParse();
    virtual void ReplaceSubqueries(TInternalSubqueriesLoader* loader, TSQLProxyClass proxyClass);
    virtual void UnbindSource(TSQLFromSource* source);
    virtual void LoadMetadata(TznBaseMetadataProvider* metadata);
};

// The node as a T when it is one, as dynamic_cast answers, read from the class chain: the
// library's dynamic_cast compares type names letter by letter, and copying a tree asks this at
// every level of every node. A class without its own TAST_CLASS has no exact entry in the
// chain, so it is asked the slow way.
template <class T>
const T* AstCast(const TastExtender& node) {
    if constexpr (requires { typename T::TastSelf; } &&
                  std::is_same_v<typename T::TastSelf, T>) {
        const T* found = node.ClassType().InheritsFrom(T::StaticClass())
                             ? static_cast<const T*>(&node)
                             : nullptr;
        assert(found == dynamic_cast<const T*>(&node));
        return found;
    } else {
        return dynamic_cast<const T*>(&node);
    }
}
template <class T>
T* AstCast(TastExtender& node) {
    return const_cast<T*>(AstCast<T>(static_cast<const TastExtender&>(node)));
}
template <class T>
const T* AstCast(const TastExtender* node) {
    return node ? AstCast<T>(*node) : nullptr;
}
template <class T>
T* AstCast(TastExtender* node) {
    return node ? AstCast<T>(*node) : nullptr;
}

class TastNode : public TastExtender {
    TAST_CLASS(TastNode, TastExtender)
public:
    explicit TastNode(TznBaseSyntaxProvider* provider) : TastExtender(provider) {}

    std::unique_ptr<TastExtender> Extender;  // chosen from the provider's extender registry

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;

    // Through the extender when there is one, otherwise DoGenerateSQL.
    virtual void GenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const;
    // The node's own text; an override writes sub-nodes through their GenerateSQL.
    virtual void DoGenerateSQL(TSQLBuilder&, const TSQLBuilderSelectFormat&) const {}
    // A new node of the same class with the same provider, assigned from this one.
    virtual std::unique_ptr<TastNode> Clone() const;

    // The node as one-line text, as a fresh one-line builder with default formats writes it.
    std::string GetSQL(bool quoteAllIdentifiers = false) const;
    // The same text when it is at most limit bytes long; nothing otherwise, found without
    // writing much more than limit bytes.
    std::optional<std::string> GetSQLUpTo(std::size_t limit,
                                          bool quoteAllIdentifiers = false) const;

    // Picks the extender the provider registers for this class (or its nearest ancestor).
    // Run once the node is fully constructed; NewNode does it.
    void UpdateExtender();
};

class TastNodeWithList : public TastNode {
    TAST_CLASS(TastNodeWithList, TastNode)
public:
    explicit TastNodeWithList(TznBaseSyntaxProvider* provider) : TastNode(provider) {}

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // Children separated by "," and a soft break of level 3.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

    int Add(std::unique_ptr<TastNode> node);
    void Delete(int index);
    TastNode* GetItem(int index) const;
    int GetCount() const { return int(Items.size()); }
    // Removes without freeing; the caller owns the result (nullptr when not a child).
    std::unique_ptr<TastNode> Extract(TastNode* node);
    std::unique_ptr<TastNode> ExtractAt(int index);
    int IndexOf(const TastNode* node) const;

protected:
    void CheckIndex(int index) const;
    TastOwnedList<TastNode> Items;
};

using TSQLWriter = std::function<void(TSQLBuilder&, const TSQLBuilderSelectFormat&)>;

// What a writer produces with a fresh one-line builder of default formats (hard breaks come
// out as one space). Re-entrant: a writer may ask for one-line text itself.
std::string OneLineSQL(const TSQLWriter& write, bool quoteAllIdentifiers = false);
// The same text when it is at most limit bytes long; nothing otherwise, found without writing
// much more than limit bytes.
std::optional<std::string> OneLineSQLUpTo(const TSQLWriter& write, std::size_t limit,
                                          bool quoteAllIdentifiers = false);

// Extender classes registered with any provider so far. While there are none, which is the
// rule, a new node has no extender to look up.
inline std::atomic<int> znExtenderRegistrations{0};

// Whether the class does more in AfterParse or BindNamedQueries than visit its children. A
// class whose overrides are the plain walk in another form names itself TastPlainWalksOf; a
// class below it that overrides them again does more.
template <class T>
constexpr bool TastHasPostParseHooks() {
    using TAfter = decltype(&T::AfterParse);
    using TBind = decltype(&T::BindNamedQueries);
    constexpr bool plainAfter = std::is_same_v<TAfter, void (TastExtender::*)()>;
    constexpr bool plainBind =
        std::is_same_v<TBind, void (TastExtender::*)(TSQLNamedQueryScope&)>;
    if constexpr (requires { typename T::TastPlainWalksOf; }) {
        using P = typename T::TastPlainWalksOf;
        return !(plainAfter || std::is_same_v<TAfter, void (P::*)()>) ||
               !(plainBind || std::is_same_v<TBind, void (P::*)(TSQLNamedQueryScope&)>);
    } else {
        return !plainAfter || !plainBind;
    }
}

// Set once a node or extender of a class with post-parse hooks is made (through NewNode).
// Until then the AfterParse and BindNamedQueries walks have nothing to call, and a caller
// that runs them right after a parse may leave them out.
inline std::atomic<bool> znPostParseHooksMade{false};

// Creates a node (or extender) and picks its extender: the way every tree object is made.
template <class T, class... Args>
std::unique_ptr<T> NewNode(TznBaseSyntaxProvider* provider, Args&&... args) {
    if constexpr (TastHasPostParseHooks<T>())
        znPostParseHooksMade.store(true, std::memory_order_relaxed);
    auto node = std::make_unique<T>(provider, std::forward<Args>(args)...);
    if constexpr (std::is_base_of_v<TastNode, T>)
        if (znExtenderRegistrations.load(std::memory_order_relaxed) != 0) node->UpdateExtender();
    return node;
}

template <class T>
std::unique_ptr<TastExtender> TastNewInstance(TznBaseSyntaxProvider* provider) {
    return NewNode<T>(provider);
}

// A deep copy of a possibly absent node, typed as the original.
template <class T>
std::unique_ptr<T> CloneNode(const T* node) {
    if (!node) return nullptr;
    std::unique_ptr<TastNode> copy = node->Clone();
    T* typed = AstCast<T>(copy.get());
    if (!typed) throw std::logic_error(std::string("Clone of ") + node->ClassType().Name +
                                       " gave another class");
    copy.release();
    return std::unique_ptr<T>(typed);
}

// Adds the object unless it is nil or already listed.
template <class T>
void AddUniqueObject(std::vector<T*>& list, T* obj) {
    if (!obj) return;
    for (T* x : list)
        if (x == obj) return;
    list.push_back(obj);
}

// Depth-first walk over a subtree, node first, then its children in GetChildren order. It keeps
// its own stack: a chain of binary operations nests without bound.
template <class Fn>
void WalkSubtree(TastExtender* node, Fn&& visit) {
    if (!node) return;
    std::vector<TastExtender*> pending{node};
    TastChildList children;
    while (!pending.empty()) {
        TastExtender* next = pending.back();
        pending.pop_back();
        if (!next) continue;
        visit(next);
        children.clear();
        next->GetChildren(children);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Every column reference node of the subtree, once each, in tree order.
void CollectObjectColumns(TastExtender* node, std::vector<TSQLObjectColumn*>& list);
// The FROM sources the subtree's names are bound to, once each, in order of first use.
void CollectBoundSources(TastExtender* node, std::vector<TSQLFromSource*>& list);
