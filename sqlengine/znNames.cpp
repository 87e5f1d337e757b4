// Dotted names, their binding to FROM sources, object-name lists and the two subtree collectors.
#include "sqlengine/znNames.h"

#include <algorithm>
#include <stdexcept>

#include "sqlengine/znFromSources.h"
#include "sqlengine/znSourceScope.h"
#include "sqlengine/znSyntaxProvider.h"

std::string OneLineText(
    TznBaseSyntaxProvider*,
    const std::function<void(TSQLBuilder&, const TSQLBuilderSelectFormat&)>& write,
    bool quoteAllIdentifiers) {
    // Only the writer and the quote flag reach OneLineSQL.
    return OneLineSQL(write, quoteAllIdentifiers);
}

// ---- delimited names ----

bool SpellingNeedsDelimiters(std::string_view name) {
    // Only ASCII lower-case letters count. Folding a bare name upper-cases it, so "UnitPrice"
    // gives true (unquoted it would read as UNITPRICE), and "UNIT_PRICE" gives false.
    return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// ---- TSQLQualifiedName ----

void TSQLQualifiedName::AddInnerPart(std::string text, bool delimited) {
    // A part added this way never carries ReadPlainMark, so the writer always runs the dialect's
    // check on it.
    PutInnerPart(std::move(text), delimited ? DelimitedMark : 0);
}

void TSQLQualifiedName::AddReadInnerPart(std::string_view text, bool delimited, bool plain) {
    // Made in its place from the token's text: no temporary string to move along.
    PutInnerPart(text, char((delimited ? DelimitedMark : 0) | (plain ? ReadPlainMark : 0)));
}

template <class Text>
void TSQLQualifiedName::PutInnerPart(Text&& text, char marks) {
    // Parts and Delimited are kept parallel: index i of each describes the same part.
    if (Parts.empty()) {
        // The usual case, a name's first part: nothing to move aside.
        Parts.reserve(2);
        Parts.emplace_back(std::forward<Text>(text));
        Delimited.push_back(marks);
        return;
    }
    // Names are built outer part first: room for a qualifier and the name in one go.
    if (Parts.capacity() == Parts.size()) Parts.reserve(Parts.size() < 2 ? 2 : 2 * Parts.size());
    // Inserting at the front shifts the earlier parts outward, so the part added last becomes
    // index 0, the own name.
    Parts.emplace(Parts.begin(), std::forward<Text>(text));
    Delimited.insert(Delimited.begin(), marks);
}

void TSQLQualifiedName::AddOuterPart(std::string text, bool delimited) {
    Parts.push_back(std::move(text));
    // The mark is 1 (DelimitedMark) or 0; an outer part never gets ReadPlainMark.
    Delimited.push_back(char(delimited));
}

bool TSQLQualifiedName::IsPartDelimited(int index) const {
    if (index < 0 || index >= GetCount()) throw EListError(index);
    return (Delimited[size_t(index)] & DelimitedMark) != 0;
}

void TSQLQualifiedName::SetPartDelimited(int index, bool delimited) {
    if (index < 0 || index >= GetCount()) throw EListError(index);
    // The whole byte is overwritten, which also drops ReadPlainMark, so this part goes through the
    // dialect's check when written.
    Delimited[size_t(index)] = char(delimited);
}

bool TSQLQualifiedName::ReadPlainPartsValid() const {
    // Plain marks count only when the node has a provider and that provider says its read-plain
    // names are valid.
    return SyntaxProvider && SyntaxProvider->ReadPlainNamesAreValid();
}

bool TSQLQualifiedName::KeepsQuotes(int index) const {
    // A delimited "UnitPrice" keeps its quotes; a delimited "UNITPRICE" is written bare, since the
    // bare name folds to the same spelling.
    return IsPartDelimited(index) && SpellingNeedsDelimiters(Parts[size_t(index)]);
}

void TSQLQualifiedName::CopyParts(const TSQLQualifiedName& source) {
    Parts = source.Parts;
    Delimited = source.Delimited;
    // A part read plain by another dialect may not be one in this node's.
    if (source.SyntaxProvider != SyntaxProvider)
        for (char& marks : Delimited) marks = char(marks & ~ReadPlainMark);
}

const std::string& TSQLQualifiedName::GetPart(int index) const {
    if (index < 0 || index >= GetCount()) throw EListError(index);
    return Parts[size_t(index)];
}

std::string TSQLQualifiedName::GetName() const { return Parts.empty() ? std::string() : Parts[0]; }

void TSQLQualifiedName::DeleteOuterPart() {
    // An empty name is left as it is.
    if (Parts.empty()) return;
    Parts.pop_back();
    Delimited.pop_back();
}

std::string TSQLQualifiedName::GetText() const {
    std::string text;
    // Counting down from the last index writes the outermost part first: parts {"Orders", "dbo"}
    // give "dbo.Orders".
    for (size_t i = Parts.size(); i-- > 0;) {
        text += Parts[i];
        if (i > 0) text += '.';
    }
    return text;
}

std::string TSQLQualifiedName::GetQuotedText() const {
    std::string text;
    for (size_t i = Parts.size(); i-- > 0;) {
        const std::string& part = Parts[i];
        // Without a provider every part is written bare, because there are no dialect quotes to
        // use.
        if (SyntaxProvider && (KeepsQuotes(int(i)) || !SyntaxProvider->IsValidIdentifier(part)))
            text += SyntaxProvider->QuoteName(part);
        else
            text += part;
        if (i > 0) text += '.';
    }
    return text;
}

void TSQLQualifiedName::Assign(const TastExtender& source) {
    TastNode::Assign(source);
    // Parts are copied only when the source is also a qualified name; base node data is assigned
    // either way.
    if (auto* src = AstCast<TSQLQualifiedName>(source)) CopyParts(*src);
}

void TSQLQualifiedName::GenerateNameSQL(TSQLBuilder& builder) const {
    WriteParts(builder, Parts.size());
}

void TSQLQualifiedName::WriteParts(TSQLBuilder& builder, std::size_t count) const {
    // The dialect's answer is read once for the whole name, not once per part.
    const bool plainValid = ReadPlainPartsValid();
    for (size_t i = count; i-- > 0;) {
        const std::string& part = Parts[i];
        const char marks = Delimited[i];
        // The third argument keeps the delimiters; the fourth lets a plain-read part skip the
        // dialect's validity check.
        builder.WriteIdentifier(part, SyntaxProvider,
                                (marks & DelimitedMark) != 0 && SpellingNeedsDelimiters(part),
                                plainValid && (marks & ReadPlainMark) != 0);
        if (i > 0) builder.WriteSymbol(".");
    }
}

void TSQLQualifiedName::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    GenerateNameSQL(builder);
}

// ---- weak references to FROM sources ----

TSQLBoundNames::~TSQLBoundNames() {
    // Only the back pointers are cleared. The vector is destroyed with this object, so no name
    // needs its index updated.
    for (TSQLDatabaseObject* name : Names) name->FBoundSource = nullptr;
}

TSQLDatabaseObject::~TSQLDatabaseObject() {
    // Leaving the source's list here keeps the source from clearing a freed name later.
    if (FBoundSource) SetBoundSource(nullptr);  // most names of a parsed tree are unbound
}

void TSQLDatabaseObject::SetBoundSource(TSQLFromSource* source) {
    // Rebinding to the same source keeps the name's place in that source's list.
    if (source == FBoundSource) return;
    if (FBoundSource) {
        // The last name takes this one's place.
        auto& names = FBoundSource->BoundNames.Names;
        // This is a swap-remove in constant time. With Names [a, b, c], removing a moves c to slot
        // 0 and sets c's index to 0, leaving [c, b]. When this name is the last entry, it
        // overwrites itself and is popped.
        TSQLDatabaseObject* last = names.back();
        names[FBoundIndex] = last;
        last->FBoundIndex = FBoundIndex;
        names.pop_back();
    }
    FBoundSource = source;
    if (source) {
        // The index is taken before the push, so it is the slot the name will occupy.
        FBoundIndex = source->BoundNames.Names.size();
        source->BoundNames.Names.push_back(this);
    }
}

// ---- TSQLDatabaseObject ----

void TSQLDatabaseObject::Assign(const TastExtender& source) {
    TSQLQualifiedName::Assign(source);
    if (auto* src = AstCast<TSQLDatabaseObject>(source))
        SetBoundSource(src->GetBoundSource());
}

void TSQLDatabaseObject::BindReferences(TSQLSourceScope& scope) {
    TSQLQualifiedName::BindReferences(scope);
    // A FROM object's own name stands for that source, whatever it is called.
    if (TSQLFromSource* owner = scope.OwnerOfName(*this)) return SetBoundSource(owner);
    // Innermost first, as SQL scoping resolves names: the first match wins. A source with an
    // alias is known by its alias only, so t.* never names a later copy of t called t1.
    scope.VisitNamed(*this, [this](TSQLFromSource* source, int) {
        SetBoundSource(source);
        return true;
    });
}

void TSQLDatabaseObject::UnbindSource(TSQLFromSource* source) {
    TSQLQualifiedName::UnbindSource(source);
    // Only a binding to that very source is cleared.
    if (FBoundSource && FBoundSource == source) SetBoundSource(nullptr);
}

bool TSQLDatabaseObject::WriteSourceQualifier(TSQLBuilder& builder) const {
    if (!FBoundSource) return false;
    // An alias wins over the object name, because an aliased source answers to its alias only.
    if (FBoundSource->Alias) {
        builder.WriteIdentifier(FBoundSource->Alias->Text, SyntaxProvider,
                                FBoundSource->Alias->KeepsQuotes());
        return true;
    }
    auto* object = AstCast<TSQLFromObject>(FBoundSource);
    if (object && object->ObjectName) {
        object->ObjectName->GenerateNameSQL(builder);
        return true;
    }
    // A bound source with no alias that is not a named FROM object gives no qualifier; callers
    // then omit the ".".
    return false;
}

void TSQLDatabaseObject::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    // A bound name writes only its source's current qualifier, so renaming an alias changes t.*
    // without editing this node.
    if (!FBoundSource)
        GenerateNameSQL(builder);
    else
        WriteSourceQualifier(builder);
}

// ---- TSQLObjectColumn ----

void TSQLObjectColumn::Assign(const TastExtender& source) {
    TSQLDatabaseObject::Assign(source);
    if (auto* src = AstCast<TSQLObjectColumn>(source)) {
        // The base Assign has already rebound; the mark and the count are copied after it so they
        // match that binding.
        OuterJoinMark = src->OuterJoinMark;
        QualifierCount = src->QualifierCount;
    }
}

void TSQLObjectColumn::Bind(TSQLFromSource* source, int qualifierCount) {
    SetBoundSource(source);
    QualifierCount = qualifierCount;
}

void TSQLObjectColumn::BindReferences(TSQLSourceScope& scope) {
    // The object-name rule never applies to a column: walk the children only, then rebind.
    TSQLQualifiedName::BindReferences(scope);
    // Unbinding first means that, unlike a plain object name, a column that matches nothing ends
    // up unbound.
    Bind(nullptr, 0);
    const int count = GetCount();
    if (count == 1) {
        // A one-part column binds with a qualifier count of 0, so when written it gains its
        // source's qualifier in front of the part.
        if (TSQLFromSource* source = scope.InnermostWithField(Parts[0])) Bind(source, 0);
        return;
    }
    // The qualifier's source, when several answer to it (t and T in one scope): the innermost
    // one whose field list holds the column, else the innermost. A column bound by its field
    // list is written with its source's qualifier, and must read back bound to that source.
    TSQLFromSource* qualified = nullptr;
    int qualifierCount = 0;
    // Example: the innermost source t has fields A and B, an outer source T has field C, and the
    // column is t.C. At t nothing matches, so qualified = t and the visit goes on; at T the field
    // C matches, so T is chosen and the visit stops.
    scope.VisitQualifiers(*this, [&](TSQLFromSource* source, int parts) {
        for (const std::string& field : source->FieldNames)
            if (SQLSameText(field, Parts[0])) {
                qualified = source, qualifierCount = parts;
                return true;
            }
        if (!qualified) qualified = source, qualifierCount = parts;
        return false;
    });
    // With no source answering to the qualifier, the column stays unbound from the step above.
    if (qualified) Bind(qualified, qualifierCount);
}

void TSQLObjectColumn::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    if (!GetBoundSource()) {
        GenerateNameSQL(builder);
    } else {
        if (WriteSourceQualifier(builder)) builder.WriteSymbol(".");
        // Parts {"Price", "o", "dbo"} bound with qualifier count 2 to a source aliased x are
        // written as x.Price: one own part follows the qualifier.
        WriteParts(builder, size_t(GetOwnPartCount()));
    }
    // The outer-join mark follows the name in both cases.
    if (OuterJoinMark) builder.WriteSymbol("(+)");
}

// ---- aliases ----

void TSQLAlias::Assign(const TastExtender& source) {
    TastNode::Assign(source);
    if (auto* src = AstCast<TSQLAlias>(source)) {
        Text = src->Text;
        Delimited = src->Delimited;
    }
}

void TSQLAlias::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    builder.WriteIdentifier(Text, SyntaxProvider, KeepsQuotes());
}

void TSQLAliasObjectAsAlias::DoGenerateSQL(TSQLBuilder& builder,
                                           const TSQLBuilderSelectFormat& format) const {
    // A soft break may fall between As and the name.
    builder.WriteKeyword("As");
    builder.SoftBreak(3);
    TSQLAlias::DoGenerateSQL(builder, format);
}

// ---- object-name lists ----

int CompareObjectNames(const TSQLQualifiedName& a, const TSQLQualifiedName& b) {
    // The name with more parts sorts first, so "dbo.Orders" comes before "Orders".
    if (a.GetCount() != b.GetCount()) return a.GetCount() > b.GetCount() ? -1 : 1;
    for (int i = a.GetCount(); i-- > 0;) {
        // Parts are compared from the outermost inward: "dbo.B" sorts before "sys.A", because the
        // schema decides first.
        int c = SQLUpperCase(a.GetPart(i)).compare(SQLUpperCase(b.GetPart(i)));
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

TSQLDatabaseObjectsList::TSQLDatabaseObjectsList(TznBaseSyntaxProvider* provider, bool ownsObjects)
    : SyntaxProvider(provider), FOwnsObjects(ownsObjects) {}

TSQLDatabaseObjectsList::~TSQLDatabaseObjectsList() { Clear(); }

int TSQLDatabaseObjectsList::Add(std::unique_ptr<TSQLDatabaseObject> name) {
    if (!FOwnsObjects)
        throw std::logic_error(
            "TSQLDatabaseObjectsList: Add of an owned entry to a list "
            "that does not own its entries");
    Items.push_back(name.release());
    return GetCount() - 1;
}

int TSQLDatabaseObjectsList::AddReference(TSQLDatabaseObject* name) {
    if (FOwnsObjects)
        throw std::logic_error("TSQLDatabaseObjectsList: AddReference to an owning list");
    Items.push_back(name);
    return GetCount() - 1;
}

TSQLDatabaseObject* TSQLDatabaseObjectsList::AddNew() {
    auto name = NewNode<TSQLDatabaseObject>(SyntaxProvider);
    // The raw pointer is taken before the move, because name is empty after it.
    TSQLDatabaseObject* raw = name.get();
    Add(std::move(name));
    return raw;
}

void TSQLDatabaseObjectsList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) throw EListError(index);
}

TSQLDatabaseObject* TSQLDatabaseObjectsList::GetItem(int index) const {
    CheckIndex(index);
    return Items[size_t(index)];
}

void TSQLDatabaseObjectsList::Delete(int index) {
    CheckIndex(index);
    TSQLDatabaseObject* name = Items[size_t(index)];
    // The entry is removed from the list before it is deleted.
    Items.erase(Items.begin() + index);
    if (FOwnsObjects) delete name;
}

void TSQLDatabaseObjectsList::Clear() {
    std::vector<TSQLDatabaseObject*> items;
    // Items is already empty while the entries are deleted; each deleted name also leaves its
    // bound source's list.
    items.swap(Items);
    if (FOwnsObjects)
        for (TSQLDatabaseObject* name : items) delete name;
}

int TSQLDatabaseObjectsList::IndexOfName(const TSQLQualifiedName& name) const {
    // Name equality is the dialect's SameObjectName, so a list without a provider cannot search.
    if (!SyntaxProvider)
        throw std::logic_error("TSQLDatabaseObjectsList: no syntax provider to compare names");
    for (size_t i = 0; i < Items.size(); ++i)
        if (SyntaxProvider->SameObjectName(*Items[i], name)) return int(i);
    return -1;
}

void TSQLDatabaseObjectsList::SortByName() {
    // The sort is stable, so equal names keep the order in which they were added.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TSQLDatabaseObject* a, const TSQLDatabaseObject* b) {
                         return CompareObjectNames(*a, *b) < 0;
                     });
}

// ---- subtree collectors ----

void CollectObjectColumns(TastExtender* node, std::vector<TSQLObjectColumn*>& list) {
    // Every node of the subtree is visited; a column reached more than once is listed once.
    WalkSubtree(
        node, [&](TastExtender* n) { AddUniqueObject(list, AstCast<TSQLObjectColumn>(n)); });
}

void CollectBoundSources(TastExtender* node, std::vector<TSQLFromSource*>& list) {
    // Columns are included, since TSQLObjectColumn derives from TSQLDatabaseObject.
    WalkSubtree(node, [&](TastExtender* n) {
        if (auto* name = AstCast<TSQLDatabaseObject>(n))
            AddUniqueObject(list, name->GetBoundSource());
    });
}
