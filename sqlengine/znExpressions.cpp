// Construction, copying, child order and SQL text of the value nodes, with their condition
// operations: which sources they reference, how a column keeps its qualifier when its source
// goes, and how an operation strips, restores and splits off its left operand. The base
// defaults are here too, except SplitCondition's, which builds a comparison and so lives with
// the condition nodes (znConditions.cpp).
#include "sqlengine/znExpressions.h"

#include <stdexcept>

#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znStatements.h"
#include "sqlengine/znSyntaxProvider.h"

// ---- TSQLExpressionItem ----

bool TSQLExpressionItem::ReferencesSource(const TSQLFromSource*) const { return false; }
void TSQLExpressionItem::StripLeftOperand(const TSQLExpressionItem&) {}
void TSQLExpressionItem::RestoreLeftOperand(const TSQLExpressionItem&) {}
bool TSQLExpressionItem::IsLogical() const { return false; }

// Ignores the condition format and level, so a plain term is written the same inside a condition
// as outside one.
void TSQLExpressionItem::GenerateConditionSQL(TSQLBuilder& builder,
                                              const TSQLBuilderSelectFormat& format,
                                              const TSQLBuilderConditionFormat&, int) const {
    GenerateSQL(builder, format);
}

// Compares addresses only. A null `self`, or another node with the same text, fails here before
// the split touches `subject`.
void TSQLExpressionItem::CheckHandedOver(const std::unique_ptr<TSQLExpressionItem>& self) const {
    if (self.get() != this)
        throw std::invalid_argument("SplitCondition must be handed the node it is called on");
}

// ---- helpers ----

std::string ConstantValueText(const TSQLConstantValue& value) {
    // Tries the alternatives in turn. For example, -42 gives "-42" and true gives "True". Text
    // comes back with its quotes as stored. An unassigned (monostate) value matches none of the
    // alternatives and falls through to the empty string.
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    if (auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? "True" : "False";
    return {};
}

// Three cases. If `keepQuotes` is set, the name is written delimited whatever else holds. If the
// builder quotes all identifiers and the dialect accepts the name bare, or there is no provider,
// the name goes out as plain text and bypasses that forced quoting. Otherwise WriteIdentifier
// decides as for any other identifier.
void WriteFunctionName(TSQLBuilder& builder, const std::string& name,
                       const TznBaseSyntaxProvider* provider, bool keepQuotes) {
    if (keepQuotes)
        builder.WriteIdentifier(name, provider, true);
    else if (builder.QuoteAllIdentifiers() && (!provider || provider->IsValidIdentifier(name)))
        builder.WriteText(name);
    else
        builder.WriteIdentifier(name, provider);
}

void WriteAggregateName(TSQLBuilder& builder, const std::string& name) {
    builder.WriteText(name);
}

namespace {

// Lets each writer pass an optional sub-node without its own null check.
void WriteNode(const TastNode* node, TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) {
    if (node) node->GenerateSQL(builder, format);
}

// Skips absent sub-nodes. The order of the AddChild calls in each GetChildren is the child order
// that walkers of the tree see.
void AddChild(TastChildList& list, TastExtender* child) {
    if (child) list.push_back(child);
}

}  // namespace

// ---- constants and parameters ----

void TSQLExpressionConstant::Assign(const TastExtender& source) {
    // The base state is copied first. AstCast gives nullptr when the source is another class, and
    // then only the inherited state is copied.
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionConstant>(source)) Value = s->Value;
}

void TSQLExpressionConstant::DoGenerateSQL(TSQLBuilder& builder,
                                           const TSQLBuilderSelectFormat&) const {
    // Written as a literal, so the builder's keyword case and identifier quoting never change the
    // stored text.
    builder.WriteLiteral(ConstantValueText(Value));
}

void TSQLExpressionParameter::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionParameter>(source)) Name = s->Name;
}

void TSQLExpressionParameter::DoGenerateSQL(TSQLBuilder& builder,
                                            const TSQLBuilderSelectFormat&) const {
    builder.WriteSymbol("?");
    // A number, never a name: quoting it would not read back.
    if (!Name.empty()) builder.WriteText(Name);
}

void TSQLExpressionParameterColon::DoGenerateSQL(TSQLBuilder& builder,
                                                 const TSQLBuilderSelectFormat&) const {
    // Unlike the numbered form, the name goes through WriteIdentifier, so the dialect may quote
    // it.
    builder.WriteSymbol(":");
    builder.WriteIdentifier(Name, SyntaxProvider);
}

// ---- columns ----

TSQLExpressionColumn::TSQLExpressionColumn(TznBaseSyntaxProvider* provider)
    : TSQLExpressionItem(provider) {}

// The node takes ownership of the column; a null column leaves the node writing nothing.
TSQLExpressionColumn::TSQLExpressionColumn(TznBaseSyntaxProvider* provider,
                                           std::unique_ptr<TSQLObjectColumn> column)
    : TSQLExpressionItem(provider), Column(std::move(column)) {}

TSQLExpressionColumn::~TSQLExpressionColumn() = default;

void TSQLExpressionColumn::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    // A deep copy: the new node never shares the source's column, and a source without one leaves
    // this one null.
    if (auto* s = AstCast<TSQLExpressionColumn>(source))
        Column = CloneNode(s->Column.get());
}

void TSQLExpressionColumn::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Column.get());
}

void TSQLExpressionColumn::DoGenerateSQL(TSQLBuilder& builder,
                                         const TSQLBuilderSelectFormat& format) const {
    WriteNode(Column.get(), builder, format);
}

// Identity of the bound source, not equal text. A null `source` answers False, so a null argument
// never matches anything.
bool TSQLExpressionColumn::ReferencesSource(const TSQLFromSource* source) const {
    return source && Column && Column->GetBoundSource() == source;
}

void TSQLExpressionColumn::UnbindSource(TSQLFromSource* source) {
    // Only a column with no qualifier parts of its own is changed. One written as o.Name already
    // carries its qualifier and is only unbound.
    if (source && Column && Column->GetBoundSource() == source &&
        Column->GetQualifierCount() == 0) {
        // Bound by field list: the qualifier it was shown with lives only in the binding.
        if (source->Alias && !source->Alias->Text.empty()) {
            // An alias wins over the object name. For example, a bare Name bound to a source
            // aliased o gains the part o. The delimited flag travels with it, so a quoted alias
            // stays quoted.
            Column->AddOuterPart(source->Alias->Text, source->Alias->Delimited);
        } else if (auto* object = AstCast<TSQLFromObject>(source);
                   object && object->ObjectName) {
            const TSQLDatabaseObject& name = *object->ObjectName;
            // Without an alias, each part of the object's name is added in index order, 0 first,
            // each with its own delimited flag.
            for (int i = 0; i < name.GetCount(); ++i)
                Column->AddOuterPart(name.GetPart(i), name.IsPartDelimited(i));
        }
    }
    // Runs whether or not a qualifier was written. The qualifier is read from the source before
    // the inherited unbind runs.
    Inherited::UnbindSource(source);
}

void TSQLExpressionParameterlessFunction::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionParameterlessFunction>(source))
        FunctionName = s->FunctionName;
}

void TSQLExpressionParameterlessFunction::DoGenerateSQL(TSQLBuilder& builder,
                                                        const TSQLBuilderSelectFormat&) const {
    builder.WriteKeyword(FunctionName);
}

// ---- function calls ----

void TSQLFunctionParamExpression::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLFunctionParamExpression>(source))
        Expression = CloneNode(s->Expression.get());
}

void TSQLFunctionParamExpression::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Expression.get());
}

void TSQLFunctionParamExpression::DoGenerateSQL(TSQLBuilder& builder,
                                                const TSQLBuilderSelectFormat& format) const {
    WriteNode(Expression.get(), builder, format);
}

// A typed front for the inherited list: arguments added through it come back non-null from
// GetItem.
int TSQLFunctionParams::Add(std::unique_ptr<TSQLFunctionParamExpression> param) {
    return TastNodeWithList::Add(std::move(param));
}

int TSQLFunctionParams::AddExpression(std::unique_ptr<TSQLExpressionItem> expression) {
    // Wraps the expression in a fresh argument node and returns the index that Add gives it.
    return Add(NewNode<TSQLFunctionParamExpression>(SyntaxProvider, std::move(expression)));
}

TSQLFunctionParamExpression* TSQLFunctionParams::GetItem(int index) const {
    // AstCast yields nullptr for a list item of another class, which callers must allow for.
    return AstCast<TSQLFunctionParamExpression>(TastNodeWithList::GetItem(index));
}

TSQLFunction::TSQLFunction(TznBaseSyntaxProvider* provider) : TastNodeWithList(provider) {}
TSQLFunction::~TSQLFunction() = default;

void TSQLFunction::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLFunction>(source)) {
        Name = CloneNode(s->Name.get());
        Params = CloneNode(s->Params.get());
    }
}

// The name comes before the arguments; either is skipped when absent.
void TSQLFunction::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Name.get());
    AddChild(list, Params.get());
}

void TSQLFunction::DoGenerateSQL(TSQLBuilder& builder,
                                 const TSQLBuilderSelectFormat& format) const {
    if (Name) {
        // Parts are written from the highest index down to 0, with a dot after every part but part
        // 0. A two-part name writes part 1, ".", part 0. Without a Name only the brackets are
        // written.
        for (int i = Name->GetCount(); i-- > 0;) {
            WriteFunctionName(builder, Name->GetPart(i), SyntaxProvider, Name->KeepsQuotes(i));
            if (i > 0) builder.WriteSymbol(".");
        }
    }
    builder.WriteSymbol("(");
    // Null Params writes an empty "()".
    WriteNode(Params.get(), builder, format);
    builder.WriteSymbol(")");
}

void TSQLExpressionFunction::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionFunction>(source))
        Func = CloneNode(s->Func.get());
}

void TSQLExpressionFunction::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Func.get());
}

void TSQLExpressionFunction::DoGenerateSQL(TSQLBuilder& builder,
                                           const TSQLBuilderSelectFormat& format) const {
    WriteNode(Func.get(), builder, format);
}

bool TSQLExpressionFunction::ReferencesSource(const TSQLFromSource* source) const {
    // Only the arguments are consulted; the function's name is never bound. A missing Func or
    // Params, or a null argument, counts as no reference.
    if (!Func || !Func->Params) return false;
    for (int i = 0; i < Func->Params->GetCount(); ++i) {
        TSQLFunctionParamExpression* param = Func->Params->GetItem(i);
        if (param && param->Expression && param->Expression->ReferencesSource(source)) return true;
    }
    return false;
}

// ---- scalar sub-query ----

TSQLExpressionSelect::TSQLExpressionSelect(TznBaseSyntaxProvider* provider)
    : TSQLExpressionItem(provider) {}

TSQLExpressionSelect::TSQLExpressionSelect(TznBaseSyntaxProvider* provider,
                                           std::unique_ptr<TSQLSubSelectStatement> subQuery)
    : TSQLExpressionItem(provider), SubQuery(std::move(subQuery)) {}

TSQLExpressionSelect::~TSQLExpressionSelect() = default;

void TSQLExpressionSelect::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionSelect>(source))
        SubQuery = CloneNode(s->SubQuery.get());
}

void TSQLExpressionSelect::ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                                                TSQLProxyClass proxyClass) {
    // The proxy factory receives the statement's ownership and returns what replaces it. Without a
    // sub-query or a factory nothing changes.
    if (SubQuery && proxyClass) SubQuery = proxyClass(SyntaxProvider, std::move(SubQuery), loader);
}

void TSQLExpressionSelect::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, SubQuery.get());
}

void TSQLExpressionSelect::DoGenerateSQL(TSQLBuilder& builder,
                                         const TSQLBuilderSelectFormat&) const {
    builder.WriteSymbol("(");
    WriteNode(SubQuery.get(), builder, builder.ExpressionsSubQueryFormat());
    builder.WriteSymbol(")");
}

// ---- CASE ----

void TSQLCaseFunctionItem::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLCaseFunctionItem>(source)) {
        WhenExpression = CloneNode(s->WhenExpression.get());
        ThenExpression = CloneNode(s->ThenExpression.get());
    }
}

void TSQLCaseFunctionItem::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, WhenExpression.get());
    AddChild(list, ThenExpression.get());
}

// Either half suffices here, whereas the CASE needs every pair to answer True.
bool TSQLCaseFunctionItem::ReferencesSource(const TSQLFromSource* source) const {
    return (WhenExpression && WhenExpression->ReferencesSource(source)) ||
           (ThenExpression && ThenExpression->ReferencesSource(source));
}

void TSQLCaseFunctionItem::DoGenerateSQL(TSQLBuilder& builder,
                                         const TSQLBuilderSelectFormat& format) const {
    builder.WriteKeyword("When");
    // Soft breaks separate each keyword from its expression so the builder may wrap there.
    builder.SoftBreak(3);
    WriteNode(WhenExpression.get(), builder, format);
    builder.SoftBreak(3);
    builder.WriteKeyword("Then");
    builder.SoftBreak(3);
    WriteNode(ThenExpression.get(), builder, format);
}

int TSQLExpressionCaseFunction::AddItem(std::unique_ptr<TSQLCaseFunctionItem> item) {
    // Returns the new pair's index, the one GetItem takes.
    return AppendOwned(Items, std::move(item));
}

TSQLCaseFunctionItem* TSQLExpressionCaseFunction::GetItem(int index) const {
    // Checked before indexing the vector, so a bad index throws EListError instead of reading out
    // of bounds.
    if (index < 0 || index >= GetItemCount()) throw EListError(index);
    return Items[size_t(index)].get();
}

void TSQLExpressionCaseFunction::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionCaseFunction>(source)) {
        Operand = CloneNode(s->Operand.get());
        // Cleared first so the source's pairs replace this node's pairs instead of being appended
        // to them.
        Items.clear();
        for (const auto& item : s->Items) Items.push_back(CloneNode(item.get()));
        ElseExpression = CloneNode(s->ElseExpression.get());
    }
}

void TSQLExpressionCaseFunction::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    // This order differs from the written order, where the operand comes first.
    for (const auto& item : Items) AddChild(list, item.get());
    AddChild(list, Operand.get());
    AddChild(list, ElseExpression.get());
}

bool TSQLExpressionCaseFunction::ReferencesSource(const TSQLFromSource* source) const {
    // With pairs the operand is ignored, and a null pair answers False. Two pairs where only the
    // first references a give False for a, so a list being unbound from a deletes this CASE.
    if (Items.empty()) return Operand && Operand->ReferencesSource(source);
    for (const auto& item : Items)
        if (!item || !item->ReferencesSource(source)) return false;
    return true;
}

void TSQLExpressionCaseFunction::DoGenerateSQL(TSQLBuilder& builder,
                                               const TSQLBuilderSelectFormat& format) const {
    builder.WriteKeyword("Case");
    // Present only for the simple form; a searched CASE goes straight to its pairs.
    if (Operand) {
        builder.SoftBreak(3);
        Operand->GenerateSQL(builder, format);
    }
    builder.SoftBreak(3);
    // Every pair is followed by a soft break, so "End" or "Else" never runs into the last THEN
    // value. With no pairs, only the keywords and breaks are written.
    for (const auto& item : Items) {
        WriteNode(item.get(), builder, format);
        builder.SoftBreak(3);
    }
    if (ElseExpression) {
        builder.WriteKeyword("Else");
        builder.SoftBreak(3);
        ElseExpression->GenerateSQL(builder, format);
        builder.SoftBreak(3);
    }
    builder.WriteKeyword("End");
}

// ---- aggregates ----

void TSQLExpressionAggregate::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionAggregate>(source))
        FunctionName = s->FunctionName;
}

void TSQLExpressionAggregate::DoGenerateSQL(TSQLBuilder& builder,
                                            const TSQLBuilderSelectFormat&) const {
    WriteAggregateName(builder, FunctionName);
    // The star and both brackets go out as one symbol.
    builder.WriteSymbol("(*)");
}

void TSQLExpressionAggregate1Param::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionAggregate1Param>(source))
        Argument = CloneNode(s->Argument.get());
}

void TSQLExpressionAggregate1Param::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Argument.get());
}

bool TSQLExpressionAggregate1Param::ReferencesSource(const TSQLFromSource* source) const {
    // Without an argument there is nothing to reference, so the answer is False.
    return Argument && Argument->ReferencesSource(source);
}

void TSQLExpressionAggregate1Param::DoGenerateSQL(TSQLBuilder& builder,
                                                  const TSQLBuilderSelectFormat& format) const {
    WriteAggregateName(builder, FunctionName);
    builder.WriteSymbol("(");
    WriteNode(Argument.get(), builder, format);
    builder.WriteSymbol(")");
}

void TSQLExpressionAggregate1ParamWPrefix::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionAggregate1ParamWPrefix>(source))
        Prefix = s->Prefix;
}

void TSQLExpressionAggregate1ParamWPrefix::DoGenerateSQL(
    TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const {
    WriteAggregateName(builder, FunctionName);
    builder.WriteSymbol("(");
    // Only PrefixDistinct writes a keyword. PrefixNone and any other value write the argument
    // alone.
    if (Prefix == PrefixDistinct) {
        builder.WriteKeyword("Distinct");
        builder.SoftBreak(3);
    }
    WriteNode(Argument.get(), builder, format);
    builder.WriteSymbol(")");
}

// ---- operand holders ----

void TSQLExpressionExpressionItem::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    auto* s = AstCast<TSQLExpressionExpressionItem>(source);
    if (!s) return;
    // A chain of binary operations below a binary operation is copied by that class's Assign,
    // link by link in a loop, instead of one nested Clone per link.
    if (auto* from = AstCast<TSQLExpressionOperatorBinary>(s);
        from && TSQLExpressionOperatorBinary::LeftLink(*from) &&
        AstCast<TSQLExpressionOperatorBinary>(this)) {
        // Cleared, not kept: whatever this node held before is dropped, and the binary operation's
        // own loop fills the chain. This applies only when both nodes are binary operations and
        // the source has a left link.
        Operand.reset();
        return;
    }
    // Every other case deep-copies the operand; a null operand stays null.
    Operand = CloneNode(s->Operand.get());
}

void TSQLExpressionExpressionItem::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Operand.get());
}

void TSQLExpressionExpressionItem::DoGenerateSQL(TSQLBuilder& builder,
                                                 const TSQLBuilderSelectFormat& format) const {
    WriteNode(Operand.get(), builder, format);
}

bool TSQLExpressionExpressionItem::ReferencesSource(const TSQLFromSource* source) const {
    return Operand && Operand->ReferencesSource(source);
}

// ---- the left operand of an operation ----

void TSQLExpressionOperation::StripLeftOperand(const TSQLExpressionItem& expression) {
    // Compares text, not identity, so two separately built columns with the same text both match.
    // A matching operand is freed, and the operation is left with no left operand until
    // RestoreLeftOperand.
    if (Operand && SameSQL(Operand.get(), &expression)) Operand.reset();
}

void TSQLExpressionOperation::RestoreLeftOperand(const TSQLExpressionItem& expression) {
    // Acts only when the operand is empty, so an operation that still has its own is left alone.
    // Each one restored gets a separate copy of the expression.
    if (!Operand) Operand = CloneExpression(expression);
}

std::unique_ptr<TSQLExpressionItem> TSQLExpressionOperation::SplitCondition(
    std::unique_ptr<TSQLExpressionItem> self, TSQLExpressionItem*& subject) {
    // Throws before `subject` is set. The subject points into this node, whose ownership passes
    // back unchanged through the return value.
    CheckHandedOver(self);
    subject = Operand.get();
    return self;
}

// ---- CAST and its types ----

void TSQLTypeBuiltIn::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLTypeBuiltIn>(source)) {
        // All six fields are copied together, since ParamIndex and the flags only make sense with
        // the word list they index.
        Words = s->Words;
        ParamIndex = s->ParamIndex;
        HasPrecision = s->HasPrecision;
        Precision = s->Precision;
        HasScale = s->HasScale;
        Scale = s->Scale;
    }
}

void TSQLTypeBuiltIn::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    // For example, Words {"decimal"} with ParamIndex 0, Precision 10 and Scale 2 writes
    // decimal(10,2) with no break after it. If ParamIndex matches no word, or HasPrecision is
    // False, each word gets a break and no parameters are written. Scale appears only inside the
    // precision branch.
    for (size_t i = 0; i < Words.size(); ++i) {
        builder.WriteKeyword(Words[i]);
        if (int(i) == ParamIndex && HasPrecision) {
            builder.WriteSymbol("(");
            builder.WriteSymbol(std::to_string(Precision));
            if (HasScale) {
                builder.WriteSymbol(",");
                builder.WriteSymbol(std::to_string(Scale));
            }
            builder.WriteSymbol(")");
        } else {
            builder.SoftBreak(3);
        }
    }
}

TSQLTypeUser::TSQLTypeUser(TznBaseSyntaxProvider* provider) : TSQLType(provider) {}
TSQLTypeUser::~TSQLTypeUser() = default;

void TSQLTypeUser::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLTypeUser>(source))
        TypeName = CloneNode(s->TypeName.get());
}

void TSQLTypeUser::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, TypeName.get());
}

void TSQLTypeUser::DoGenerateSQL(TSQLBuilder& builder,
                                 const TSQLBuilderSelectFormat& format) const {
    WriteNode(TypeName.get(), builder, format);
}

void TSQLExpressionTypeCast::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    // The operand is copied by the inherited Assign; only the target type is cloned here.
    if (auto* s = AstCast<TSQLExpressionTypeCast>(source))
        TargetType = CloneNode(s->TargetType.get());
}

void TSQLExpressionTypeCast::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, TargetType.get());
}

void TSQLExpressionCast::DoGenerateSQL(TSQLBuilder& builder,
                                       const TSQLBuilderSelectFormat& format) const {
    builder.WriteKeyword("Cast");
    builder.WriteSymbol("(");
    // Written with WriteNode rather than WriteOperand, so no brackets are added around a NOT or
    // logical operand; CAST's own brackets enclose it.
    WriteNode(Operand.get(), builder, format);
    builder.SoftBreak(3);
    builder.WriteKeyword("As");
    builder.SoftBreak(3);
    WriteNode(TargetType.get(), builder, format);
    builder.WriteSymbol(")");
}

// ---- expression lists ----

int TSQLExpressionsList::Add(std::unique_ptr<TSQLExpressionItem> item) {
    return TastNodeWithList::Add(std::move(item));
}

TSQLExpressionItem* TSQLExpressionsList::GetItem(int index) const {
    // Same as the argument list: an item of another class comes back as nullptr.
    return AstCast<TSQLExpressionItem>(TastNodeWithList::GetItem(index));
}

bool TSQLExpressionsList::AllReference(const TSQLFromSource* source) const {
    // An empty list answers False, so UnbindSource on it has nothing to keep back and nothing to
    // delete.
    if (GetCount() == 0) return false;
    for (int i = 0; i < GetCount(); ++i) {
        TSQLExpressionItem* item = GetItem(i);
        if (!item || !item->ReferencesSource(source)) return false;
    }
    return true;
}

void TSQLExpressionsList::UnbindSource(TSQLFromSource* source) {
    if (!AllReference(source)) {
        // Walking from the end keeps the indices still to visit valid after each Delete. For
        // example, (a.x, b.y, a.z) unbound from a deletes index 2, then index 0, leaving (b.y).
        for (int i = GetCount(); i-- > 0;) {
            TSQLExpressionItem* item = GetItem(i);
            if (item && item->ReferencesSource(source)) Delete(i);
        }
    }
    // The remaining items, including any kept because all referenced the source, are still unbound
    // through the inherited call.
    Inherited::UnbindSource(source);
}
