// Operator and predicate nodes: operator tokens, prefix and binary operators (comparisons
// included), comparisons with ALL/SOME/ANY, IS [NOT] NULL, [NOT] IN with a list or a
// sub-query, [NOT] BETWEEN, [NOT] LIKE with ESCAPE, EXISTS, NOT, brackets and the n-ary
// AND/OR collections, with the condition layout that WHERE, HAVING and ON clauses use.
//
// Every predicate may lack its left operand: the criteria grid stores a cell typed without
// it («> 5») and gives the row's expression back when it rebuilds the condition.
//
// The parser keeps written brackets as TSQLExpressionBrackets nodes, but the designer builds
// and normalises trees without them; so the writers add the brackets that the operators'
// precedence requires (an OR inside an AND, a collection under NOT or as an operand), and the
// text always reads back as the tree it came from.
//
// The condition operations of these nodes: a comparison references a source through either
// operand; NOT, brackets and AND/OR pass stripping, restoring and splitting on to what they
// hold; AND and OR drop their items that reference a removed source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/znExpressions.h"

// One operator token, written as given ("=", "<>", "+", ...).
class TSQLOperator : public TastNode {
    TAST_CLASS(TSQLOperator, TastNode)
public:
    explicit TSQLOperator(TznBaseSyntaxProvider* provider, std::string text = {})
        : TastNode(provider), Text(std::move(text)) {}

    std::string Text;

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// An operation with an operator token; an abstract step that writes only its operand.
class TSQLExpressionOperator : public TSQLExpressionOperation {
    TAST_CLASS(TSQLExpressionOperator, TSQLExpressionOperation)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    TSQLExpressionOperator(TznBaseSyntaxProvider* provider, std::string operatorText);
    TSQLExpressionOperator(TznBaseSyntaxProvider* provider,
                           std::unique_ptr<TSQLExpressionItem> operand, std::string operatorText);
    TSQLExpressionOperator(TznBaseSyntaxProvider* provider,
                           std::unique_ptr<TSQLExpressionItem> operand,
                           std::unique_ptr<TSQLOperator> op);

    std::unique_ptr<TSQLOperator> Operator;

    void Assign(const TastExtender& source) override;
    // The operand, then the operator.
    void GetChildren(TastChildList& list) override;
};

// "-x", "+x", "~x".
class TSQLExpressionOperatorPrefix : public TSQLExpressionOperator {
    TAST_CLASS(TSQLExpressionOperatorPrefix, TSQLExpressionOperator)
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;

    // The break before the operator keeps «- -x» from becoming a comment.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x op y: arithmetic and comparisons alike.
//
// «a + b + c ...» is held left-deep, one node per operator, and the text sets no bound on its
// length; so the operations that would recurse once per operator (freeing, copying, writing,
// the walks, ReferencesSource) follow a chain of plain binary operations down their left
// operands in a loop, and a tree of any length works on a small stack.
class TSQLExpressionOperatorBinary : public TSQLExpressionOperator {
    TAST_CLASS(TSQLExpressionOperatorBinary, TSQLExpressionOperator)
public:
    // Its walks visit what the base's would, without nesting along a chain.
    using TastPlainWalksOf = TSQLExpressionOperatorBinary;
    using TSQLExpressionOperator::TSQLExpressionOperator;
    ~TSQLExpressionOperatorBinary() override;
    TSQLExpressionOperatorBinary(TznBaseSyntaxProvider* provider,
                                 std::unique_ptr<TSQLExpressionItem> left,
                                 std::unique_ptr<TSQLOperator> op,
                                 std::unique_ptr<TSQLExpressionItem> right);
    TSQLExpressionOperatorBinary(TznBaseSyntaxProvider* provider,
                                 std::unique_ptr<TSQLExpressionItem> left, std::string operatorText,
                                 std::unique_ptr<TSQLExpressionItem> right);

    std::unique_ptr<TSQLExpressionItem> RightOperand;

    void Assign(const TastExtender& source) override;
    // The operand, the operator, the right operand.
    void GetChildren(TastChildList& list) override;
    // Either operand references the source: «t1.a = t2.b» means nothing once t2 is gone.
    bool ReferencesSource(const TSQLFromSource* source) const override;
    // Without a left operand the text starts with the pending break: « > 5».
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

    // The plain recursive walks, visiting the same nodes in the same order.
    void BindReferences(TSQLSourceScope& scope) override;
    void BindNamedQueries(TSQLNamedQueryScope& scope) override;
    void AfterParse() override;
    void ReplaceSubqueries(TInternalSubqueriesLoader* loader, TSQLProxyClass proxyClass) override;
    void UnbindSource(TSQLFromSource* source) override;
    void LoadMetadata(TznBaseMetadataProvider* metadata) override;

    // The next link of a chain: the left operand when it is a binary operation of exactly this
    // class (so it writes, copies and walks the way this class does); nullptr otherwise.
    static TSQLExpressionOperatorBinary* LeftLink(const TSQLExpressionOperatorBinary& node);

private:
    // Visits the children of every link of the chain starting here, in the order the plain
    // recursion would, without descending into the links themselves.
    template <class Visit>
    void VisitChain(Visit visit);
};

// x op ALL / SOME / ANY without a set of its own (a dialect's form).
class TSQLExpressionCompWithSet : public TSQLExpressionOperator {
    TAST_CLASS(TSQLExpressionCompWithSet, TSQLExpressionOperator)
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;

    static constexpr std::uint8_t QuantifierAll = 0;
    static constexpr std::uint8_t QuantifierSome = 1;
    static constexpr std::uint8_t QuantifierAny = 2;
    std::uint8_t Quantifier = QuantifierAll;

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x op ALL / SOME / ANY (sub-query).
class TSQLExpressionCompWithSubQuery : public TSQLExpressionCompWithSet {
    TAST_CLASS(TSQLExpressionCompWithSubQuery, TSQLExpressionCompWithSet)
public:
    explicit TSQLExpressionCompWithSubQuery(TznBaseSyntaxProvider* provider);
    TSQLExpressionCompWithSubQuery(TznBaseSyntaxProvider* provider,
                                   std::unique_ptr<TSQLExpressionItem> operand,
                                   std::string operatorText);
    ~TSQLExpressionCompWithSubQuery() override;

    std::unique_ptr<TSQLSubSelectStatement> SubQuery;

    void Assign(const TastExtender& source) override;
    void ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                              TSQLProxyClass proxyClass) override;
    void GetChildren(TastChildList& list) override;
    // The sub-query keeps the format of the statement it stands in.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// IS, IN and LIKE: predicates that are conditions by themselves.
class TSQLExpressionLogicalOperation : public TSQLExpressionOperation {
    TAST_CLASS(TSQLExpressionLogicalOperation, TSQLExpressionOperation)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;

    bool IsLogical() const override;
};

// x IS [NOT] (a dialect's form without NULL).
class TSQLExpressionIs : public TSQLExpressionLogicalOperation {
    TAST_CLASS(TSQLExpressionIs, TSQLExpressionLogicalOperation)
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;

    bool Negated = false;

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x IS [NOT] NULL.
class TSQLExpressionIsNull : public TSQLExpressionIs {
    TAST_CLASS(TSQLExpressionIsNull, TSQLExpressionIs)
public:
    using TSQLExpressionIs::TSQLExpressionIs;

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x [NOT] IN; the set follows in the descendants.
class TSQLExpressionIn : public TSQLExpressionLogicalOperation {
    TAST_CLASS(TSQLExpressionIn, TSQLExpressionLogicalOperation)
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;

    bool Negated = false;

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x [NOT] IN (values).
class TSQLExpressionInSet : public TSQLExpressionIn {
    TAST_CLASS(TSQLExpressionInSet, TSQLExpressionIn)
public:
    using TSQLExpressionIn::TSQLExpressionIn;

    std::unique_ptr<TSQLExpressionsList> Values;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // The operand references the source, or every value does.
    bool ReferencesSource(const TSQLFromSource* source) const override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x [NOT] IN (sub-query).
class TSQLExpressionInSubQuery : public TSQLExpressionIn {
    TAST_CLASS(TSQLExpressionInSubQuery, TSQLExpressionIn)
public:
    explicit TSQLExpressionInSubQuery(TznBaseSyntaxProvider* provider);
    TSQLExpressionInSubQuery(TznBaseSyntaxProvider* provider,
                             std::unique_ptr<TSQLExpressionItem> operand);
    ~TSQLExpressionInSubQuery() override;

    std::unique_ptr<TSQLSubSelectStatement> SubQuery;

    void Assign(const TastExtender& source) override;
    void ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                              TSQLProxyClass proxyClass) override;
    void GetChildren(TastChildList& list) override;
    // The sub-query uses the builder's ExpressionsSubQueryFormat.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x [NOT] LIKE pattern [ESCAPE e].
class TSQLExpressionLikeTemplate : public TSQLExpressionLogicalOperation {
    TAST_CLASS(TSQLExpressionLikeTemplate, TSQLExpressionLogicalOperation)
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;

    std::string Keyword = "Like";  // the operator word; a dialect may use another
    bool Negated = false;
    std::unique_ptr<TSQLExpressionItem> Pattern;
    std::unique_ptr<TSQLExpressionItem> EscapeChar;

    void Assign(const TastExtender& source) override;
    // The operand, the pattern, the escape value.
    void GetChildren(TastChildList& list) override;
    // The operand or the pattern references the source; the escape value is not consulted.
    bool ReferencesSource(const TSQLFromSource* source) const override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// x [NOT] BETWEEN low AND high.
class TSQLExpressionBetween : public TSQLExpressionOperation {
    TAST_CLASS(TSQLExpressionBetween, TSQLExpressionOperation)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;

    bool Negated = false;
    std::unique_ptr<TSQLExpressionItem> LowBound;
    std::unique_ptr<TSQLExpressionItem> HighBound;

    void Assign(const TastExtender& source) override;
    // The operand, the lower bound, the upper bound.
    void GetChildren(TastChildList& list) override;
    // Any of the three references the source.
    bool ReferencesSource(const TSQLFromSource* source) const override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// ( c ): brackets the text held; as a condition it indents what breaks inside it.
class TSQLExpressionBrackets : public TSQLExpressionExpressionItem {
    TAST_CLASS(TSQLExpressionBrackets, TSQLExpressionExpressionItem)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;

    // Passed on to the operand.
    void StripLeftOperand(const TSQLExpressionItem& expression) override;
    void RestoreLeftOperand(const TSQLExpressionItem& expression) override;
    // The operand is replaced by its own split, which gives the subject; the result is the
    // node itself.
    std::unique_ptr<TSQLExpressionItem> SplitCondition(std::unique_ptr<TSQLExpressionItem> self,
                                                       TSQLExpressionItem*& subject) override;

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    void GenerateConditionSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format,
                              const TSQLBuilderConditionFormat& conditionFormat,
                              int level) const override;
};

// NOT c. Its operand is written in plain output, never laid out as a condition.
class TSQLExpressionNot : public TSQLExpressionExpressionItem {
    TAST_CLASS(TSQLExpressionNot, TSQLExpressionExpressionItem)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;

    bool IsLogical() const override;
    // As for brackets: passed on to the operand.
    void StripLeftOperand(const TSQLExpressionItem& expression) override;
    void RestoreLeftOperand(const TSQLExpressionItem& expression) override;
    std::unique_ptr<TSQLExpressionItem> SplitCondition(std::unique_ptr<TSQLExpressionItem> self,
                                                       TSQLExpressionItem*& subject) override;
    TLogicalKind GetLogicalKind() const override { return TLogicalKind::Not; }

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// A predicate over a sub-query; writes nothing itself.
class TSQLExpressionSubQueryOperation : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionSubQueryOperation, TSQLExpressionItem)
public:
    explicit TSQLExpressionSubQueryOperation(TznBaseSyntaxProvider* provider);
    TSQLExpressionSubQueryOperation(TznBaseSyntaxProvider* provider,
                                    std::unique_ptr<TSQLSubSelectStatement> subQuery);
    ~TSQLExpressionSubQueryOperation() override;

    std::unique_ptr<TSQLSubSelectStatement> SubQuery;

    void Assign(const TastExtender& source) override;
    void ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                              TSQLProxyClass proxyClass) override;
    void GetChildren(TastChildList& list) override;
    bool IsLogical() const override;
};

// EXISTS (sub-query); the sub-query keeps the format of the statement it stands in.
class TSQLExpressionExists : public TSQLExpressionSubQueryOperation {
    TAST_CLASS(TSQLExpressionExists, TSQLExpressionSubQueryOperation)
public:
    using TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation;

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// An owned list of expressions; an item may be nullptr after Put and is then skipped.
class TSQLExpressionItemsList : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionItemsList, TSQLExpressionItem)
public:
    using TSQLExpressionItem::TSQLExpressionItem;

    int Add(std::unique_ptr<TSQLExpressionItem> item);
    // Inserts before the index; the count itself appends. A bad index throws EListError.
    void Insert(int index, std::unique_ptr<TSQLExpressionItem> item);
    int GetCount() const { return int(Items.size()); }
    TSQLExpressionItem* GetItem(int index) const;
    // Removes the item without freeing it; the caller owns the result.
    std::unique_ptr<TSQLExpressionItem> ExtractAt(int index);
    void Delete(int index);
    // Replaces the item, freeing the old one.
    void Put(int index, std::unique_ptr<TSQLExpressionItem> item);
    // Takes every item out, in order; the list ends empty. With AddAll or InsertAll, a walk
    // that keeps, drops or splits items rebuilds the list once instead of editing its middle.
    std::vector<std::unique_ptr<TSQLExpressionItem>> ExtractAll();
    void AddAll(std::vector<std::unique_ptr<TSQLExpressionItem>> items);
    // Inserts the items before the index, in order; the count itself appends. A bad index
    // throws EListError.
    void InsertAll(int index, std::vector<std::unique_ptr<TSQLExpressionItem>> items);

    void Assign(const TastExtender& source) override;
    // Every item that is present, in order.
    void GetChildren(TastChildList& list) override;
    // It has items and every one references the source; an empty list references nothing.
    bool ReferencesSource(const TSQLFromSource* source) const override;
    // Deletes the items that reference the source, last to first, then unbinds the rest. A list
    // whose every item references the source keeps them all (emptied, it would write nothing
    // where a condition must stand); whoever holds it drops it as a whole.
    void UnbindSource(TSQLFromSource* source) override;
    TLogicalKind GetLogicalKind() const override { return TLogicalKind::ItemsList; }

protected:
    void CheckIndex(int index) const;
    TastOwnedList<TSQLExpressionItem> Items;
};

// The common base of AND and OR; writes nothing itself.
class TSQLExpressionLogicalCollection : public TSQLExpressionItemsList {
    TAST_CLASS(TSQLExpressionLogicalCollection, TSQLExpressionItemsList)
public:
    using TSQLExpressionItemsList::TSQLExpressionItemsList;

    // Moves every item of the other list to the end of this one, in order, each wrapped in a
    // new NOT when `negate` is set; the other list ends empty.
    void TakeItemsFrom(TSQLExpressionItemsList& other, bool negate);

    bool IsLogical() const override;
    // Passed on to every item in order.
    void StripLeftOperand(const TSQLExpressionItem& expression) override;
    void RestoreLeftOperand(const TSQLExpressionItem& expression) override;
    // The first item is replaced by its own split, which gives the subject (nullptr without
    // items); the result is the collection itself.
    std::unique_ptr<TSQLExpressionItem> SplitCondition(std::unique_ptr<TSQLExpressionItem> self,
                                                       TSQLExpressionItem*& subject) override;

protected:
    // How AND and OR write their items.
    struct TItemsLayout {
        const char* Keyword;           // between two items
        int PlainBreakLevel;           // soft breaks around it in plain output
        bool HardBreak;                // the condition layout breaks after it
        bool BracketOrItems;           // an OR item needs brackets (AND binds tighter)
    };
    // Writes the items that write something, the keyword between two. Without a condition
    // format (plain output) the keyword has soft breaks of PlainBreakLevel on both sides and
    // the items are written plain; with one it is followed by a hard break when HardBreak is
    // set, soft breaks of level 1 otherwise, and the items are laid out at level + 1.
    // An item that needs brackets gets them as a TSQLExpressionBrackets node would.
    void WriteItems(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format,
                    const TSQLBuilderConditionFormat* conditionFormat, int level,
                    const TItemsLayout& layout) const;
};

// c AND c ...
class TSQLExpressionAnd : public TSQLExpressionLogicalCollection {
    TAST_CLASS(TSQLExpressionAnd, TSQLExpressionLogicalCollection)
public:
    using TSQLExpressionLogicalCollection::TSQLExpressionLogicalCollection;
    TLogicalKind GetLogicalKind() const override { return TLogicalKind::And; }

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // A hard break after And under nlAllLogical, and under nlTopmostLogical at level 0.
    void GenerateConditionSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format,
                              const TSQLBuilderConditionFormat& conditionFormat,
                              int level) const override;
};

// c OR c ...
class TSQLExpressionOr : public TSQLExpressionLogicalCollection {
    TAST_CLASS(TSQLExpressionOr, TSQLExpressionLogicalCollection)
public:
    using TSQLExpressionLogicalCollection::TSQLExpressionLogicalCollection;
    TLogicalKind GetLogicalKind() const override { return TLogicalKind::Or; }

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // A hard break after Or under nlAllLogical, and under nlTopmostOr or nlTopmostLogical at
    // level 0.
    void GenerateConditionSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format,
                              const TSQLBuilderConditionFormat& conditionFormat,
                              int level) const override;
};

// The logical operator that the written text of an expression shows at its top: a collection
// of two or more written items shows its own; one of a single item shows that item's; NOT
// shows NOT; anything else (brackets included) none.
enum class TSQLTopOperator { None, Not, And, Or };
TSQLTopOperator TopOperatorOf(const TSQLExpressionItem* item);
// True when the expression writes no text at all (absent, or a collection of such items).
bool WritesNothing(const TSQLExpressionItem* item);
