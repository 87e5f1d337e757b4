// Value nodes of the syntax tree: the expression base TSQLExpressionItem with its condition
// operations, constants, parameters, column references, function calls, aggregates, CASE,
// CAST with its data types, scalar sub-queries and comma-separated expression lists.
// Operators and predicates built on these live in znConditions.h.
//
// Sub-nodes are public owned fields; absent optional ones are nullptr and write nothing.
// Statements are only forward-declared here, since the statement header includes this one;
// the special members of the nodes that hold a sub-query are out of line.
//
// The condition operations (source references, stripping and restoring a criterion's left
// operand, splitting a condition into subject and criterion) are virtual here and in
// znConditions.h; the free routines built on them are in znConditionAlgebra.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sqlengine/znAST.h"
#include "sqlengine/znNames.h"

class TSQLSubSelectStatement;

// ---- base ----

class TSQLExpressionItem : public TastNode {
    TAST_CLASS(TSQLExpressionItem, TastNode)
public:
    explicit TSQLExpressionItem(TznBaseSyntaxProvider* provider) : TastNode(provider) {}

    // The condition operations the criteria grid works with.

    // True when the expression loses its meaning once the source goes, so that a list holding
    // it drops it. An override must answer for its whole subtree. Base: never.
    virtual bool ReferencesSource(const TSQLFromSource* source) const;
    // Drops the left operand of each operation reached whose operand has the expression's text
    // (SameSQL: letter case ignored outside quoted text). Base: nothing.
    virtual void StripLeftOperand(const TSQLExpressionItem& expression);
    // Gives each operation reached that has no left operand a copy of the expression.
    // Base: nothing.
    virtual void RestoreLeftOperand(const TSQLExpressionItem& expression);
    // True for predicates that are conditions by themselves. Base: False.
    virtual bool IsLogical() const;
    // Returns the node that holds the condition and sets `subject` to the expression it tests
    // (owned by the tree, nullptr when there is none). `self` is this very node, handed over;
    // the caller puts the result where the node was. Base: the node becomes the left operand
    // of a new «node = True» comparison, which is returned; the subject is the node.
    virtual std::unique_ptr<TSQLExpressionItem> SplitCondition(
        std::unique_ptr<TSQLExpressionItem> self, TSQLExpressionItem*& subject);
    // Writes the node as the condition of a WHERE, HAVING or ON clause under the condition
    // format; `level` counts the logical collections and brackets above it (0 at the root).
    // Base: the plain text (GenerateSQL); an override must write text that reads back the same.
    virtual void GenerateConditionSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format,
                                      const TSQLBuilderConditionFormat& conditionFormat,
                                      int level) const;

    // Which logical node this is: the writers ask it of every operand for precedence, where a
    // dynamic_cast per question cost a good part of writing a statement. Base: Other; NOT, the
    // item lists, AND and OR answer their own, and their subclasses inherit it.
    enum class TLogicalKind : unsigned char { Other, Not, ItemsList, And, Or };
    virtual TLogicalKind GetLogicalKind() const { return TLogicalKind::Other; }

protected:
    // SplitCondition's `self` must be the node it is called on (std::invalid_argument).
    void CheckHandedOver(const std::unique_ptr<TSQLExpressionItem>& self) const;
};

// ---- terms ----

// The value of a constant. Text is kept exactly as typed (quotes and doubling included).
using TSQLConstantValue = std::variant<std::monostate, std::string, std::int64_t, bool>;

// The text a constant writes for its value: text unchanged, integers in decimal, Booleans
// "True" / "False", nothing for an unassigned value.
std::string ConstantValueText(const TSQLConstantValue& value);

class TSQLExpressionConstant : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionConstant, TSQLExpressionItem)
public:
    explicit TSQLExpressionConstant(TznBaseSyntaxProvider* provider, TSQLConstantValue value = {})
        : TSQLExpressionItem(provider), Value(std::move(value)) {}

    TSQLConstantValue Value;

    void Assign(const TastExtender& source) override;
    // Written as a literal, so a Boolean ignores the keyword case.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// "?" with an optional number.
class TSQLExpressionParameter : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionParameter, TSQLExpressionItem)
public:
    explicit TSQLExpressionParameter(TznBaseSyntaxProvider* provider, std::string name = {})
        : TSQLExpressionItem(provider), Name(std::move(name)) {}

    std::string Name;  // the text after the marker

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// ":" name.
class TSQLExpressionParameterColon : public TSQLExpressionParameter {
    TAST_CLASS(TSQLExpressionParameterColon, TSQLExpressionParameter)
public:
    using TSQLExpressionParameter::TSQLExpressionParameter;

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionColumn : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionColumn, TSQLExpressionItem)
public:
    explicit TSQLExpressionColumn(TznBaseSyntaxProvider* provider);
    TSQLExpressionColumn(TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLObjectColumn> column);
    ~TSQLExpressionColumn() override;

    std::unique_ptr<TSQLObjectColumn> Column;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // Unbinding a column that the source qualified without the column's own parts (bound by
    // field list) first writes that qualifier into its parts: it stays qualified as it was
    // shown, instead of turning into a bare name that may bind to another source.
    void UnbindSource(TSQLFromSource* source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // Bound to this very source.
    bool ReferencesSource(const TSQLFromSource* source) const override;
};

// CURRENT_USER, CURRENT_TIMESTAMP, SESSION_USER, SYSTEM_USER.
class TSQLExpressionParameterlessFunction : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionParameterlessFunction, TSQLExpressionItem)
public:
    explicit TSQLExpressionParameterlessFunction(TznBaseSyntaxProvider* provider,
                                                 std::string functionName = {})
        : TSQLExpressionItem(provider), FunctionName(std::move(functionName)) {}

    std::string FunctionName;  // as typed

    void Assign(const TastExtender& source) override;
    // A keyword: quoted it would read back as a column name.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// One argument of a function call.
class TSQLFunctionParamExpression : public TastNode {
    TAST_CLASS(TSQLFunctionParamExpression, TastNode)
public:
    explicit TSQLFunctionParamExpression(TznBaseSyntaxProvider* provider) : TastNode(provider) {}
    TSQLFunctionParamExpression(TznBaseSyntaxProvider* provider,
                                std::unique_ptr<TSQLExpressionItem> expression)
        : TastNode(provider), Expression(std::move(expression)) {}

    std::unique_ptr<TSQLExpressionItem> Expression;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// The argument list of a call; written as the inherited comma list.
class TSQLFunctionParams : public TastNodeWithList {
    TAST_CLASS(TSQLFunctionParams, TastNodeWithList)
public:
    using TastNodeWithList::TastNodeWithList;

    int Add(std::unique_ptr<TSQLFunctionParamExpression> param);
    // Wraps the expression in a new argument node.
    int AddExpression(std::unique_ptr<TSQLExpressionItem> expression);
    TSQLFunctionParamExpression* GetItem(int index) const;
};

// name(arguments). The inherited list stays empty: the arguments are in Params.
class TSQLFunction : public TastNodeWithList {
    TAST_CLASS(TSQLFunction, TastNodeWithList)
public:
    explicit TSQLFunction(TznBaseSyntaxProvider* provider);
    ~TSQLFunction() override;

    std::unique_ptr<TSQLDatabaseObject> Name;  // possibly dotted
    std::unique_ptr<TSQLFunctionParams> Params;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // The name is never bound and never force-quoted (see WriteFunctionName); a part written
    // delimited keeps its delimiters where its spelling needs them.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionFunction : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionFunction, TSQLExpressionItem)
public:
    explicit TSQLExpressionFunction(TznBaseSyntaxProvider* provider)
        : TSQLExpressionItem(provider) {}
    TSQLExpressionFunction(TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLFunction> func)
        : TSQLExpressionItem(provider), Func(std::move(func)) {}

    std::unique_ptr<TSQLFunction> Func;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // Any argument references the source.
    bool ReferencesSource(const TSQLFromSource* source) const override;
};

// (sub-query) as a value.
class TSQLExpressionSelect : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionSelect, TSQLExpressionItem)
public:
    explicit TSQLExpressionSelect(TznBaseSyntaxProvider* provider);
    TSQLExpressionSelect(TznBaseSyntaxProvider* provider,
                         std::unique_ptr<TSQLSubSelectStatement> subQuery);
    ~TSQLExpressionSelect() override;

    // A statement, or after ReplaceSubqueries the designer's proxy for it.
    std::unique_ptr<TSQLSubSelectStatement> SubQuery;

    void Assign(const TastExtender& source) override;
    void ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                              TSQLProxyClass proxyClass) override;
    void GetChildren(TastChildList& list) override;
    // The sub-query uses the builder's ExpressionsSubQueryFormat, not the format passed in.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// One WHEN/THEN pair of a CASE.
class TSQLCaseFunctionItem : public TastNode {
    TAST_CLASS(TSQLCaseFunctionItem, TastNode)
public:
    explicit TSQLCaseFunctionItem(TznBaseSyntaxProvider* provider) : TastNode(provider) {}
    TSQLCaseFunctionItem(TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLExpressionItem> when,
                         std::unique_ptr<TSQLExpressionItem> then)
        : TastNode(provider), WhenExpression(std::move(when)), ThenExpression(std::move(then)) {}

    std::unique_ptr<TSQLExpressionItem> WhenExpression;
    std::unique_ptr<TSQLExpressionItem> ThenExpression;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // The pair's share of its CASE's answer: its WHEN or its THEN part references the source.
    virtual bool ReferencesSource(const TSQLFromSource* source) const;
};

// CASE [operand] WHEN ... THEN ... [ELSE ...] END.
class TSQLExpressionCaseFunction : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionCaseFunction, TSQLExpressionItem)
public:
    explicit TSQLExpressionCaseFunction(TznBaseSyntaxProvider* provider)
        : TSQLExpressionItem(provider) {}

    std::unique_ptr<TSQLExpressionItem> Operand;         // simple CASE only
    std::unique_ptr<TSQLExpressionItem> ElseExpression;  // optional

    // Appends a pair, which the node then owns; returns its index.
    int AddItem(std::unique_ptr<TSQLCaseFunctionItem> item);
    int GetItemCount() const { return int(Items.size()); }
    // A bad index throws EListError.
    TSQLCaseFunctionItem* GetItem(int index) const;

    void Assign(const TastExtender& source) override;
    // The pairs, then the operand, then the ELSE value.
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // With pairs: every pair references the source; without: the CASE operand does. The ELSE
    // value is not consulted.
    bool ReferencesSource(const TSQLFromSource* source) const override;

private:
    TastOwnedList<TSQLCaseFunctionItem> Items;
};

// name(*).
class TSQLExpressionAggregate : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionAggregate, TSQLExpressionItem)
public:
    explicit TSQLExpressionAggregate(TznBaseSyntaxProvider* provider,
                                     std::string functionName = {})
        : TSQLExpressionItem(provider), FunctionName(std::move(functionName)) {}

    std::string FunctionName;  // as typed, for example "Count"

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// name(x).
class TSQLExpressionAggregate1Param : public TSQLExpressionAggregate {
    TAST_CLASS(TSQLExpressionAggregate1Param, TSQLExpressionAggregate)
public:
    using TSQLExpressionAggregate::TSQLExpressionAggregate;
    TSQLExpressionAggregate1Param(TznBaseSyntaxProvider* provider, std::string functionName,
                                  std::unique_ptr<TSQLExpressionItem> argument)
        : TSQLExpressionAggregate(provider, std::move(functionName)),
          Argument(std::move(argument)) {}

    std::unique_ptr<TSQLExpressionItem> Argument;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    bool ReferencesSource(const TSQLFromSource* source) const override;
};

// name([DISTINCT] x); a parsed ALL is the default and is not kept.
class TSQLExpressionAggregate1ParamWPrefix : public TSQLExpressionAggregate1Param {
    TAST_CLASS(TSQLExpressionAggregate1ParamWPrefix, TSQLExpressionAggregate1Param)
public:
    using TSQLExpressionAggregate1Param::TSQLExpressionAggregate1Param;

    static constexpr std::uint8_t PrefixNone = 0;
    static constexpr std::uint8_t PrefixDistinct = 1;
    std::uint8_t Prefix = PrefixNone;

    void Assign(const TastExtender& source) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// A node with one operand; for operations (below) the left operand.
class TSQLExpressionExpressionItem : public TSQLExpressionItem {
    TAST_CLASS(TSQLExpressionExpressionItem, TSQLExpressionItem)
public:
    explicit TSQLExpressionExpressionItem(TznBaseSyntaxProvider* provider)
        : TSQLExpressionItem(provider) {}
    TSQLExpressionExpressionItem(TznBaseSyntaxProvider* provider,
                                 std::unique_ptr<TSQLExpressionItem> operand)
        : TSQLExpressionItem(provider), Operand(std::move(operand)) {}

    std::unique_ptr<TSQLExpressionItem> Operand;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    // The operand references the source (False without one).
    bool ReferencesSource(const TSQLFromSource* source) const override;
};

// An operation: its Operand is the left operand the criteria grid strips and restores.
class TSQLExpressionOperation : public TSQLExpressionExpressionItem {
    TAST_CLASS(TSQLExpressionOperation, TSQLExpressionExpressionItem)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;

    // Frees the left operand when it has the expression's text (SameSQL).
    void StripLeftOperand(const TSQLExpressionItem& expression) override;
    // Without a left operand, takes a copy of the expression as its left operand.
    void RestoreLeftOperand(const TSQLExpressionItem& expression) override;
    // The node itself; the subject is its left operand (nullptr without one).
    std::unique_ptr<TSQLExpressionItem> SplitCondition(std::unique_ptr<TSQLExpressionItem> self,
                                                       TSQLExpressionItem*& subject) override;

protected:
    // Writes an operand of this operation; a NOT or a logical collection is bracketed, since
    // every operator binds tighter than they do and the text must keep the tree's grouping.
    void WriteOperand(const TSQLExpressionItem* operand, TSQLBuilder& builder,
                      const TSQLBuilderSelectFormat& format) const;
};

// ---- data types of CAST ----

class TSQLType : public TastNode {
    TAST_CLASS(TSQLType, TastNode)
public:
    using TastNode::TastNode;
};

// A standard type by its words, with optional precision (or length) and scale.
class TSQLTypeBuiltIn : public TSQLType {
    TAST_CLASS(TSQLTypeBuiltIn, TSQLType)
public:
    using TSQLType::TSQLType;

    std::vector<std::string> Words;  // as typed, in order
    int ParamIndex = 0;              // the word after which the parameters are written
    bool HasPrecision = false;
    int Precision = 0;
    bool HasScale = false;  // only with a precision
    int Scale = 0;

    void AddWord(std::string text) { Words.push_back(std::move(text)); }

    void Assign(const TastExtender& source) override;
    // Every word but the parameterised one is followed by a soft break, the last included:
    // «Cast(x As INTEGER )», «character varying(20)», «time(3)with time zone».
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// A user-defined type by its (possibly dotted) name.
class TSQLTypeUser : public TSQLType {
    TAST_CLASS(TSQLTypeUser, TSQLType)
public:
    explicit TSQLTypeUser(TznBaseSyntaxProvider* provider);
    ~TSQLTypeUser() override;

    std::unique_ptr<TSQLQualifiedName> TypeName;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// A cast without the CAST keyword (a dialect's own form); writes only its operand.
class TSQLExpressionTypeCast : public TSQLExpressionOperation {
    TAST_CLASS(TSQLExpressionTypeCast, TSQLExpressionOperation)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    TSQLExpressionTypeCast(TznBaseSyntaxProvider* provider,
                           std::unique_ptr<TSQLExpressionItem> operand,
                           std::unique_ptr<TSQLType> targetType)
        : TSQLExpressionOperation(provider, std::move(operand)),
          TargetType(std::move(targetType)) {}

    std::unique_ptr<TSQLType> TargetType;

    void Assign(const TastExtender& source) override;
    // The operand, then the type.
    void GetChildren(TastChildList& list) override;
};

// CAST(x AS type).
class TSQLExpressionCast : public TSQLExpressionTypeCast {
    TAST_CLASS(TSQLExpressionCast, TSQLExpressionTypeCast)
public:
    using TSQLExpressionTypeCast::TSQLExpressionTypeCast;

    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// ---- lists ----

// Comma-separated expressions: IN value lists and, through TSQLGroupByList, GROUP BY.
class TSQLExpressionsList : public TastNodeWithList {
    TAST_CLASS(TSQLExpressionsList, TastNodeWithList)
public:
    using TastNodeWithList::TastNodeWithList;

    int Add(std::unique_ptr<TSQLExpressionItem> item);
    // The item as an expression; a bad index throws EListError.
    TSQLExpressionItem* GetItem(int index) const;
    // True when the list has items and every one references the source.
    bool AllReference(const TSQLFromSource* source) const;
    // Deletes the items that reference the source, last to first, then unbinds the rest. A list
    // whose every item references the source keeps them all: emptied, it would write «In ()»
    // or a bare «Group By»; whoever holds it sees that it references the source as a whole.
    void UnbindSource(TSQLFromSource* source) override;
};

// ---- writing helpers shared with the condition nodes ----

// Writes a function's name: quoted only when the dialect does not read it as a plain
// identifier, or when it was delimited and its spelling needs that (keepQuotes: "OrdersBy"
// names another function than OrdersBy on a server that folds bare names), whatever
// QuoteAllIdentifiers says; forced quotes would turn a call of a built-in function into a
// call of a user function of that name.
void WriteFunctionName(TSQLBuilder& builder, const std::string& name,
                       const TznBaseSyntaxProvider* provider, bool keepQuotes = false);
// Writes an aggregate's name as it stands, never quoted: the dialect knows it from its
// aggregate list (often as a keyword), and a quoted «"Count"(*)» would not read back.
void WriteAggregateName(TSQLBuilder& builder, const std::string& name);
