// Name nodes of the syntax tree: dotted names of database objects and columns, their binding to
// the FROM source they refer to, and the list of object names that a metadata provider fills.
//
// Binding is what tells the designer which datasource a column or t.* belongs to, and how a
// column is qualified when the tree is written back: a bound name is written from its source's
// current alias or object name.
//
// Two rules keep binding safe and repeatable:
// - A column keeps every part it was written with; binding only records how many outer parts
//   name the source (the qualifier). Unbound again, it is written exactly as it was written, and
//   binding it a second time finds the same source.
// - A name's bound source is a weak reference: the source lists the names bound to it
//   (TSQLBoundNames) and clears them when it is destroyed, so no name points to a freed source.
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/znAST.h"
#include "sqlengine/znNodePool.h"

class TSQLDatabaseObject;

// The text a writer produces on the shared one-line builder, with that builder's main query
// format (hard breaks come out as one space). For texts that are not a node's whole output:
// a FROM source without its alias, a union operator, a quoted name.
std::string OneLineText(
    TznBaseSyntaxProvider* provider,
    const std::function<void(TSQLBuilder&, const TSQLBuilderSelectFormat&)>& write,
    bool quoteAllIdentifiers = false);

// A name the text delimited ("UnitPrice") names exactly that spelling, while a bare name is
// folded (to upper case, by SQL's rule). So a delimited name keeps its delimiters when written
// unless its spelling is what folding the bare name gives.
bool SpellingNeedsDelimiters(std::string_view name);

// A dotted name. Parts are unquoted; index 0 is the innermost part (the object's or column's own
// name), the last index the outermost qualifier. Each part remembers whether it was delimited.
class TSQLQualifiedName : public TastNode {
    TAST_CLASS(TSQLQualifiedName, TastNode)
public:
    explicit TSQLQualifiedName(TznBaseSyntaxProvider* provider) : TastNode(provider) {}

    // The parser adds parts in reading order this way, so the last part read is the own name.
    void AddInnerPart(std::string text, bool delimited = false);
    // The same for a part the dialect's parser read from a token: plain when that token was a
    // plain identifier, which spares the writer the dialect's validity check of the part.
    void AddReadInnerPart(std::string_view text, bool delimited, bool plain);
    // Appends a new outermost qualifier (a metadata provider adds the schema this way).
    void AddOuterPart(std::string text, bool delimited = false);
    // Whether the part was delimited where it came from; a bad index throws EListError.
    bool IsPartDelimited(int index) const;
    void SetPartDelimited(int index, bool delimited);
    // Whether the part is written with its delimiters (see SpellingNeedsDelimiters).
    bool KeepsQuotes(int index) const;
    // The parts of another name, with their delimited marks.
    void CopyParts(const TSQLQualifiedName& source);
    int GetCount() const { return int(Parts.size()); }
    // 0 = innermost; a bad index throws EListError.
    const std::string& GetPart(int index) const;
    // The innermost part; empty for a name without parts.
    std::string GetName() const;
    // Removes the outermost part; nothing happens to a name without parts.
    void DeleteOuterPart();
    // A copy of the parts, first entry the innermost part.
    std::vector<std::string> GetParts() const { return {Parts.begin(), Parts.end()}; }
    // The parts as a string list, first entry the innermost part; none delimited.
    void SetParts(std::vector<std::string> parts) {
        Parts.assign(std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
        Delimited.assign(Parts.size(), '\0');
    }

    // Outermost to innermost, joined by ".", unquoted.
    std::string GetText() const;
    // The same, but each part the dialect does not read as one identifier, or that keeps its
    // delimiters, is quoted with the dialect's quotes (a quote end inside the part doubled),
    // so the text parses back to the same parts. Independent of any builder's
    // QuoteAllIdentifiers.
    std::string GetQuotedText() const;

    void Assign(const TastExtender& source) override;
    // Writes the parts, outermost first, each through WriteIdentifier, "." between two.
    // An override must write a name that parses back to the same parts.
    virtual void GenerateNameSQL(TSQLBuilder& builder) const;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

protected:
    // In the node pool: a name's buffer lives and dies with its node.
    znpool::TVector<std::string> Parts;
    // Whether parts marked ReadPlainMark are written as they stand, without asking the
    // dialect again.
    bool ReadPlainPartsValid() const;
    // The innermost count parts, outermost of them first, "." between two.
    void WriteParts(TSQLBuilder& builder, std::size_t count) const;

    // One byte of marks per part (DelimitedMark, ReadPlainMark): a string keeps the marks of a
    // usual name inline, where a vector<bool> allocated for every name a parse makes.
    static constexpr char DelimitedMark = 1;
    static constexpr char ReadPlainMark = 2;
    std::string Delimited;

private:
    template <class Text>
    void PutInnerPart(Text&& text, char marks);
};

// The names bound to one FROM source. A FROM source holds one as a member; its destructor
// unbinds every name still listed, which is what makes BoundSource a weak reference.
class TSQLBoundNames {
public:
    TSQLBoundNames() = default;
    ~TSQLBoundNames();
    TSQLBoundNames(const TSQLBoundNames&) = delete;
    TSQLBoundNames& operator=(const TSQLBoundNames&) = delete;

    int GetCount() const { return int(Names.size()); }

private:
    friend class TSQLDatabaseObject;
    std::vector<TSQLDatabaseObject*> Names;
};

// A name that can be bound to the FROM source it refers to: the name of t.*, the object name of
// a FROM object, an entry of an object list; and, as TSQLObjectColumn, a column reference.
class TSQLDatabaseObject : public TSQLQualifiedName {
    TAST_CLASS(TSQLDatabaseObject, TSQLQualifiedName)
public:
    explicit TSQLDatabaseObject(TznBaseSyntaxProvider* provider) : TSQLQualifiedName(provider) {}
    ~TSQLDatabaseObject() override;

    // The FROM source the name refers to; nullptr when unbound or when the source is gone.
    TSQLFromSource* GetBoundSource() const { return FBoundSource; }
    void SetBoundSource(TSQLFromSource* source);

    // Also copies the bound-source reference.
    void Assign(const TastExtender& source) override;
    // Binds the names below, then this one: a FROM object's own name to that source; any
    // other to the innermost source in scope (visited from the last entry) whose alias equals
    // a one-part name ignoring case, or that is a FROM object without alias whose object name
    // is the same name (an aliased source answers to its alias only). Nothing matching keeps
    // the previous binding.
    void BindReferences(TSQLSourceScope& scope) override;
    void UnbindSource(TSQLFromSource* source) override;
    // Unbound: the name as written. Bound to an aliased source: the alias. Bound to a FROM
    // object without alias: its object name. Bound to another source without alias: nothing.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

protected:
    // The qualifier a bound name is written with: alias or object name; false when the source
    // gives none (the builder then received nothing).
    bool WriteSourceQualifier(TSQLBuilder& builder) const;

private:
    friend class TSQLBoundNames;
    TSQLFromSource* FBoundSource = nullptr;
    // This name's place in its source's list: a tree of many names bound to one source is
    // freed or rebound without searching that list.
    std::size_t FBoundIndex = 0;
};

// A column reference: its parts as written (qualifier included) and the outer-join mark "(+)".
class TSQLObjectColumn : public TSQLDatabaseObject {
    TAST_CLASS(TSQLObjectColumn, TSQLDatabaseObject)
public:
    explicit TSQLObjectColumn(TznBaseSyntaxProvider* provider) : TSQLDatabaseObject(provider) {}

    bool OuterJoinMark = false;  // written "(+)" after the name

    // How many outermost parts name the bound source (0 when unbound or bound by field list).
    int GetQualifierCount() const {
        return GetBoundSource() ? std::min(QualifierCount, GetCount()) : 0;
    }
    // The parts that follow the source's qualifier when bound: all parts when unbound.
    int GetOwnPartCount() const { return GetCount() - GetQualifierCount(); }

    // Also copies the mark and the qualifier count.
    void Assign(const TastExtender& source) override;
    // Binds the names below, then unbinds itself and binds to the innermost matching source
    // (the scope visited from the last entry, first match wins): an aliased source whose alias
    // is the outermost part; a FROM object without alias that qualifies the column; for a
    // one-part column, a source whose field list holds the name. When several sources answer
    // to the qualifier, one whose field list holds the column wins over the others, as the
    // one-part rule would have chosen it. Matching uses the parts as written, so binding twice
    // gives the same result.
    void BindReferences(TSQLSourceScope& scope) override;
    // Bound: the source's qualifier (alias or object name) and "." when it has one, then the own
    // parts. Unbound: every part as written. Then "(+)" with the mark.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

private:
    void Bind(TSQLFromSource* source, int qualifierCount);
    int QualifierCount = 0;
};

// Compares two names for sorting: more parts first; with equal counts the parts from the
// outermost inwards, upper-cased (ASCII), byte by byte. Negative, zero or positive.
int CompareObjectNames(const TSQLQualifiedName& a, const TSQLQualifiedName& b);

// A list of object names, owning its entries or not as chosen at creation.
class TSQLDatabaseObjectsList {
public:
    TSQLDatabaseObjectsList(TznBaseSyntaxProvider* provider, bool ownsObjects);
    ~TSQLDatabaseObjectsList();
    TSQLDatabaseObjectsList(const TSQLDatabaseObjectsList&) = delete;
    TSQLDatabaseObjectsList& operator=(const TSQLDatabaseObjectsList&) = delete;

    TznBaseSyntaxProvider* GetSyntaxProvider() const { return SyntaxProvider; }
    bool OwnsObjects() const { return FOwnsObjects; }

    // An owning list takes the entry over; a list that does not own refuses (std::logic_error).
    int Add(std::unique_ptr<TSQLDatabaseObject> name);
    // A list that does not own keeps a reference; an owning list refuses (std::logic_error).
    int AddReference(TSQLDatabaseObject* name);
    // An empty name made with the list's provider, appended (owning lists only); the caller
    // fills its parts with AddInnerPart and AddOuterPart.
    TSQLDatabaseObject* AddNew();
    TSQLDatabaseObject* GetItem(int index) const;
    int GetCount() const { return int(Items.size()); }
    // Removes (and, when owning, frees) the entry at the index.
    void Delete(int index);
    void Clear();
    // The first index whose entry the provider's SameObjectName finds equal, or -1.
    int IndexOfName(const TSQLQualifiedName& name) const;
    // Stable sort by CompareObjectNames.
    void SortByName();

private:
    void CheckIndex(int index) const;
    TznBaseSyntaxProvider* SyntaxProvider;
    bool FOwnsObjects;
    std::vector<TSQLDatabaseObject*> Items;
};

// ---- aliases (of select items and FROM sources) ----

// A name given to a select item or a FROM source; Text is unquoted.
class TSQLAlias : public TastNode {
    TAST_CLASS(TSQLAlias, TastNode)
public:
    explicit TSQLAlias(TznBaseSyntaxProvider* provider, std::string text = {})
        : TastNode(provider), Text(std::move(text)) {}

    std::string Text;
    // The text delimited the alias (or gave it as a string): it keeps its delimiters where its
    // spelling needs them.
    bool Delimited = false;
    bool KeepsQuotes() const { return Delimited && SpellingNeedsDelimiters(Text); }

    void Assign(const TastExtender& source) override;
    // The name through WriteIdentifier.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// name = expression: stands before the expression of a select item.
class TSQLAliasAliasEqualsObject : public TSQLAlias {
    TAST_CLASS(TSQLAliasAliasEqualsObject, TSQLAlias)
public:
    using TSQLAlias::TSQLAlias;
};

// expression name: stands after the expression or source.
class TSQLAliasObjectAlias : public TSQLAlias {
    TAST_CLASS(TSQLAliasObjectAlias, TSQLAlias)
public:
    using TSQLAlias::TSQLAlias;
};

// expression As name.
class TSQLAliasObjectAsAlias : public TSQLAliasObjectAlias {
    TAST_CLASS(TSQLAliasObjectAsAlias, TSQLAliasObjectAlias)
public:
    using TSQLAliasObjectAlias::TSQLAliasObjectAlias;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};
