// Tree walks, cloning, list access and the one-line text of the syntax-tree base classes.
#include "sqlengine/znAST.h"

#include "sqlengine/znSyntaxProvider.h"

// Counts Parent steps starting from this class itself, so a class is 0 steps from itself;
// TastNodeWithList to TastExtender is two steps (via TastNode).
int TastClass::ClassDistance(const TastClass& ancestor) const {
    int steps = 0;
    for (const TastClass* c = this; c; c = c->Parent, ++steps)
        if (c == &ancestor) return steps;
    return -1;
}

// The message carries the rejected index: index 5 gives "List index out of bounds (5)".
EListError::EListError(long index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

// ---- TastExtender ----

const TastClass& TastExtender::StaticClass() {
    // The root of every class chain: no parent ends the walks of ClassDistance and InheritsFrom,
    // and no constructor means NewInstance can never make a bare extender.
    static const TastClass cls{"TastExtender", nullptr, nullptr};
    return cls;
}

// Only the two reference fields are copied; the provider and designer object are shared, not
// duplicated.
void TastExtender::Assign(const TastExtender& source) {
    SyntaxProvider = source.SyntaxProvider;
    DesignerObject = source.DesignerObject;
}

void TastExtender::GenerateNodeSQL(const TastNode& node, TSQLBuilder& builder,
                                   const TSQLBuilderSelectFormat& format) const {
    node.DoGenerateSQL(builder, format);
}

// The same scope object goes unchanged to each child in GetChildren order.
void TastExtender::BindReferences(TSQLSourceScope& scope) {
    TastChildList children;
    GetChildren(children);
    for (TastExtender* c : children) c->BindReferences(scope);
}

void TastExtender::BindNamedQueries(TSQLNamedQueryScope& scope) {
    TastChildList children;
    GetChildren(children);
    for (TastExtender* c : children) c->BindNamedQueries(scope);
}

void TastExtender::AfterParse() {
    TastChildList children;
    GetChildren(children);
    // Null entries in the child list are skipped here, unlike the other walks.
    for (TastExtender* c : children)
        if (c) c->AfterParse();
}

void TastExtender::ReplaceSubqueries(TInternalSubqueriesLoader* loader, TSQLProxyClass proxyClass) {
    ReplaceOwnSubqueries(loader, proxyClass);
    // Listed after the replacement, so a new proxy is visited (and, listing nothing, ends it).
    TastChildList children;
    GetChildren(children);
    for (TastExtender* c : children) c->ReplaceSubqueries(loader, proxyClass);
}

void TastExtender::UnbindSource(TSQLFromSource* source) {
    TastChildList children;
    GetChildren(children);
    for (TastExtender* c : children) c->UnbindSource(source);
}

void TastExtender::LoadMetadata(TznBaseMetadataProvider* metadata) {
    TastChildList children;
    GetChildren(children);
    for (TastExtender* c : children) c->LoadMetadata(metadata);
}

// ---- TastNode ----

void TastNode::Assign(const TastExtender& source) {
    TastExtender::Assign(source);
    // The extender is assigned only when both nodes already have one; Assign itself never adds or
    // removes an extender.
    if (auto* src = AstCast<TastNode>(source); src && src->Extender && Extender)
        Extender->Assign(*src->Extender);
}

void TastNode::GetChildren(TastChildList& list) {
    TastExtender::GetChildren(list);
    // Listed after the inherited children, so every walk visits the extender as the last child.
    if (Extender) list.push_back(Extender.get());
}

void TastNode::GenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const {
    // The base GenerateNodeSQL calls DoGenerateSQL back, so an extender that does not override it
    // writes the same text.
    if (Extender)
        Extender->GenerateNodeSQL(*this, builder, format);
    else
        DoGenerateSQL(builder, format);
}

std::unique_ptr<TastNode> TastNode::Clone() const {
    // ClassType is the node's most derived class, so the copy has that class too; a class with no
    // constructor cannot be cloned.
    const TastClass& cls = ClassType();
    if (!cls.NewInstance)
        throw std::logic_error(std::string("Cannot clone an instance of ") + cls.Name);
    // NewInstance goes through NewNode, so the new node already has its extender before Assign
    // copies fields into it.
    std::unique_ptr<TastExtender> made = cls.NewInstance(SyntaxProvider);
    auto* node = static_cast<TastNode*>(made.release());
    std::unique_ptr<TastNode> copy(node);
    copy->Assign(*this);
    return copy;
}

void TastNode::UpdateExtender() {
    // Nothing to pick or drop when the node has no extender and the provider registers none.
    if (!Extender && (!SyntaxProvider || !SyntaxProvider->HasExtenders())) return;
    const TastClass* cls =
        SyntaxProvider ? SyntaxProvider->FindExtenderClass(ClassType(), true) : nullptr;
    // With no registered class left, any current extender is destroyed.
    if (!cls || !cls->NewInstance) {
        Extender.reset();
        return;
    }
    // An extender already of the right class is kept, with its state.
    if (Extender && &Extender->ClassType() == cls) return;
    std::unique_ptr<TastExtender> made = cls->NewInstance(SyntaxProvider);
    // The old extender's fields carry over to its replacement.
    if (Extender) made->Assign(*Extender);
    Extender = std::move(made);
}

namespace {

// A private one-line builder per thread. A nested request (a writer asking for one-line
// text while one is produced) gets a builder of its own, so no call sees another's state.
struct OneLineSlot {
    OneLineSlot() { Builder.SetWritesAtEnd(true); }  // only OneLineSQL reads Text, after EndBuild
    std::string Text;
    TSQLBuilderFast Builder{Text};
};

// Holds at most one idle slot per thread; while a call uses it this is null.
thread_local std::unique_ptr<OneLineSlot> FreeOneLineSlot;

}  // namespace

std::optional<std::string> OneLineSQLUpTo(const TSQLWriter& write, std::size_t limit,
                                          bool quoteAllIdentifiers) {
    // Taking the slot leaves null behind, so a nested call made by the writer creates its own
    // slot.
    std::unique_ptr<OneLineSlot> slot = std::move(FreeOneLineSlot);
    if (!slot) slot = std::make_unique<OneLineSlot>();
    struct Return {
        std::unique_ptr<OneLineSlot>& Slot;
        // Runs on every exit, exceptions included; an inner call has already returned its slot, so
        // the outer slot is then freed instead of kept.
        ~Return() {
            Slot->Builder.SetAtEndLimit(TSQLBuilder::NoOutputLimit);
            if (!FreeOneLineSlot) FreeOneLineSlot = std::move(Slot);
        }
    } giveBack{slot};
    TSQLBuilderFast& b = slot->Builder;
    b.SetQuoteAllIdentifiers(quoteAllIdentifiers);
    b.SetAtEndLimit(limit);
    try {
        b.BeginBuild();
        write(b, b.MainQueryFormat());
        b.EndBuild();
    } catch (const TSQLOutputLimitReached&) {
        return std::nullopt;
    }
    // The builder may finish without throwing yet overrun, e.g. a 12-byte text with limit 10.
    if (slot->Text.size() > limit) return std::nullopt;
    // Moved out: the slot keeps no storage the size of the largest text it ever wrote.
    return std::move(slot->Text);
}

std::string OneLineSQL(const TSQLWriter& write, bool quoteAllIdentifiers) {
    return *OneLineSQLUpTo(write, TSQLBuilder::NoOutputLimit, quoteAllIdentifiers);
}

std::string TastNode::GetSQL(bool quoteAllIdentifiers) const {
    return OneLineSQL(
        [this](TSQLBuilder& b, const TSQLBuilderSelectFormat& f) { GenerateSQL(b, f); },
        quoteAllIdentifiers);
}

std::optional<std::string> TastNode::GetSQLUpTo(std::size_t limit,
                                                bool quoteAllIdentifiers) const {
    return OneLineSQLUpTo(
        [this](TSQLBuilder& b, const TSQLBuilderSelectFormat& f) { GenerateSQL(b, f); }, limit,
        quoteAllIdentifiers);
}

// ---- TastNodeWithList ----

void TastNodeWithList::Assign(const TastExtender& source) {
    TastNode::Assign(source);
    // Each source item is cloned deeply and appended after any items this list already holds.
    if (auto* src = AstCast<TastNodeWithList>(source))
        for (const auto& item : src->Items) Items.push_back(item->Clone());
}

void TastNodeWithList::GetChildren(TastChildList& list) {
    TastNode::GetChildren(list);
    for (const auto& item : Items) list.push_back(item.get());
}

void TastNodeWithList::DoGenerateSQL(TSQLBuilder& builder,
                                     const TSQLBuilderSelectFormat& format) const {
    // Items a, b and c get "," and a level-3 soft break before b and before c, and nothing before
    // a.
    for (size_t i = 0; i < Items.size(); ++i) {
        if (i > 0) {
            builder.WriteSymbol(",");
            builder.SoftBreak(3);
        }
        Items[i]->GenerateSQL(builder, format);
    }
}

void TastNodeWithList::CheckIndex(int index) const {
    // Valid indexes are 0..GetCount()-1; with an empty list every index throws.
    if (index < 0 || index >= GetCount()) throw EListError(index);
}

int TastNodeWithList::Add(std::unique_ptr<TastNode> node) {
    // The first add reserves room for four items; the result is the new item's index.
    return AppendOwned(Items, std::move(node));
}

void TastNodeWithList::Delete(int index) {
    CheckIndex(index);
    // Erasing destroys the child and shifts every later index down by one.
    Items.erase(Items.begin() + index);
}

TastNode* TastNodeWithList::GetItem(int index) const {
    CheckIndex(index);
    return Items[size_t(index)].get();
}

int TastNodeWithList::IndexOf(const TastNode* node) const {
    // Compares pointers, so only this exact node matches.
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].get() == node) return int(i);
    return -1;
}

std::unique_ptr<TastNode> TastNodeWithList::Extract(TastNode* node) {
    int i = IndexOf(node);
    // A node that is not a child gives nullptr instead of an exception.
    return i < 0 ? nullptr : ExtractAt(i);
}

std::unique_ptr<TastNode> TastNodeWithList::ExtractAt(int index) {
    CheckIndex(index);
    // Moved out before the erase, so erasing the emptied pointer does not destroy the node.
    std::unique_ptr<TastNode> node = std::move(Items[size_t(index)]);
    Items.erase(Items.begin() + index);
    return node;
}
