// Construction, copying, child order, plain text and condition layout of the operator and
// predicate nodes, with their condition operations (source references, removal of items that
// reference a removed source, stripping, restoring and splitting passed through NOT, brackets
// and AND/OR); also the base split of a condition, which wraps a node in «node = True».
#include "sqlengine/znConditions.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "sqlengine/znStatements.h"

namespace {

// Writes plain text only when a node is there, so optional parts such as an absent operator or
// escape can be passed straight in and simply leave no text.
void WriteNode(const TastNode* node, TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) {
    if (node) node->GenerateSQL(builder, format);
}

// Lists a child only when present, so a child list built through this helper holds no null
// entries.
void AddChild(TastChildList& list, TastExtender* child) {
    if (child) list.push_back(child);
}

// Hands the owned sub-query to the proxy factory and keeps whatever it returns in its place; with
// no sub-query or no factory the pointer is left as it is.
void ReplaceByProxy(std::unique_ptr<TSQLSubSelectStatement>& subQuery,
                     TznBaseSyntaxProvider* provider, TInternalSubqueriesLoader* loader,
                     TSQLProxyClass proxyClass) {
    if (subQuery && proxyClass) subQuery = proxyClass(provider, std::move(subQuery), loader);
}

// The statement is written between brackets with no break of its own; callers that want a break
// before the bracket (IN) write it first.
void WriteSubQuery(const TSQLSubSelectStatement* subQuery, TSQLBuilder& builder,
                   const TSQLBuilderSelectFormat& format) {
    builder.WriteSymbol("(");
    WriteNode(subQuery, builder, format);
    builder.WriteSymbol(")");
}

// A bracketed condition: the level rises and lines broken inside are indented further.
void WriteBracketedCondition(const TSQLExpressionItem* inner, TSQLBuilder& builder,
                             const TSQLBuilderSelectFormat& format,
                             const TSQLBuilderConditionFormat& conditionFormat, int level) {
    builder.WriteSymbol("(");
    // The indent delta is pushed only when positive and popped on the same test, so the builder's
    // indent stack stays balanced whatever the format returns.
    int indent = conditionFormat.IndentNestedConditions();
    if (indent > 0) builder.PushIndentDelta(indent);
    // Level + 1 marks the inner condition as nested, which the AND/OR layouts use when they decide
    // whether the format's topmost-only hard breaks apply.
    if (inner) inner->GenerateConditionSQL(builder, format, conditionFormat, level + 1);
    if (indent > 0) builder.PopIndentDelta();
    builder.WriteSymbol(")");
}

}  // namespace

// ---- precedence ----

bool WritesNothing(const TSQLExpressionItem* item) {
    // A null item counts as writing nothing. Worked: an AND whose only items are an empty OR and a
    // bare items-list base writes nothing, so the AND counts as empty too.
    if (!item) return true;
    using TKind = TSQLExpressionItem::TLogicalKind;
    const TKind kind = item->GetLogicalKind();
    // Every other kind, NOT included, writes text of its own and ends the check at once.
    if (kind != TKind::ItemsList && kind != TKind::And && kind != TKind::Or) return false;
    // Only AND and OR write their items; the bases write nothing at all.
    if (kind == TKind::ItemsList) return true;
    // An AND or OR writes nothing exactly when each of its items writes nothing; the check
    // recurses through nested collections, and a collection with no items returns true.
    auto* list = static_cast<const TSQLExpressionItemsList*>(item);
    for (int i = 0; i < list->GetCount(); ++i)
        if (!WritesNothing(list->GetItem(i))) return false;
    return true;
}

// Finds the operator that would stand outermost in the node's plain text, which is what a holder
// needs to decide on brackets; any kind other than NOT, AND and OR reports None.
TSQLTopOperator TopOperatorOf(const TSQLExpressionItem* item) {
    if (!item) return TSQLTopOperator::None;
    using TKind = TSQLExpressionItem::TLogicalKind;
    const TKind kind = item->GetLogicalKind();
    if (kind == TKind::Not) return TSQLTopOperator::Not;
    const bool isAnd = kind == TKind::And;
    const bool isOr = kind == TKind::Or;
    if (!isAnd && !isOr) return TSQLTopOperator::None;
    auto* list = static_cast<const TSQLExpressionItemsList*>(item);
    const TSQLExpressionItem* only = nullptr;
    int written = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (WritesNothing(list->GetItem(i))) continue;
        only = list->GetItem(i);
        ++written;
    }
    // Worked: «a And b» reports And; an AND holding «x Or y» beside an empty OR writes one item
    // and so reports Or; an AND whose items all write nothing reports None.
    if (written == 0) return TSQLTopOperator::None;
    // A one-item collection writes no keyword: its text is its item's.
    if (written == 1) return TopOperatorOf(only);
    return isAnd ? TSQLTopOperator::And : TSQLTopOperator::Or;
}

// Brackets an operand whose outermost written operator is NOT, AND or OR, since those bind looser
// than the operations written around them: an OR on the left of «=» comes out as «(a Or b) = c».
void TSQLExpressionOperation::WriteOperand(const TSQLExpressionItem* operand, TSQLBuilder& builder,
                                           const TSQLBuilderSelectFormat& format) const {
    if (!operand) return;
    if (TopOperatorOf(operand) == TSQLTopOperator::None) {
        operand->GenerateSQL(builder, format);
        return;
    }
    builder.WriteSymbol("(");
    operand->GenerateSQL(builder, format);
    builder.WriteSymbol(")");
}

// ---- the base split ----

std::unique_ptr<TSQLExpressionItem> TSQLExpressionItem::SplitCondition(
    std::unique_ptr<TSQLExpressionItem> self, TSQLExpressionItem*& subject) {
    // The node arrives in `self` and the result takes it over as the left operand of the new «self
    // = True» comparison, sharing this node's syntax provider.
    CheckHandedOver(self);
    // The subject is this very node, now below the new comparison, so the caller can still reach
    // it after the wrap.
    subject = this;
    TznBaseSyntaxProvider* provider = SyntaxProvider;
    return NewNode<TSQLExpressionOperatorBinary>(
        provider, std::move(self), "=",
        NewNode<TSQLExpressionConstant>(provider, TSQLConstantValue(true)));
}

// ---- operators ----

void TSQLOperator::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    // A source of another class leaves Text as it was; only the base state is copied then.
    if (auto* s = AstCast<TSQLOperator>(source)) Text = s->Text;
}

void TSQLOperator::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    // The stored text is written as a symbol, so a dialect's operator keeps the spelling it was
    // built or parsed with.
    builder.WriteSymbol(Text);
}

TSQLExpressionOperator::TSQLExpressionOperator(TznBaseSyntaxProvider* provider,
                                               std::string operatorText)
    : TSQLExpressionOperation(provider),
      Operator(NewNode<TSQLOperator>(provider, std::move(operatorText))) {}

TSQLExpressionOperator::TSQLExpressionOperator(TznBaseSyntaxProvider* provider,
                                               std::unique_ptr<TSQLExpressionItem> operand,
                                               std::string operatorText)
    : TSQLExpressionOperation(provider, std::move(operand)),
      Operator(NewNode<TSQLOperator>(provider, std::move(operatorText))) {}

TSQLExpressionOperator::TSQLExpressionOperator(TznBaseSyntaxProvider* provider,
                                               std::unique_ptr<TSQLExpressionItem> operand,
                                               std::unique_ptr<TSQLOperator> op)
    : TSQLExpressionOperation(provider, std::move(operand)), Operator(std::move(op)) {}

void TSQLExpressionOperator::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    // The operator is cloned rather than shared, so the copy and the source each own their own
    // operator node.
    if (auto* s = AstCast<TSQLExpressionOperator>(source))
        Operator = CloneNode(s->Operator.get());
}

void TSQLExpressionOperator::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    // The operator comes after whatever the base level lists, keeping the child order stable for
    // walkers such as VisitChain.
    AddChild(list, Operator.get());
}

void TSQLExpressionOperatorPrefix::DoGenerateSQL(TSQLBuilder& builder,
                                                 const TSQLBuilderSelectFormat& format) const {
    if (Operator) {
        // The soft break before the operator lets a long prefix expression wrap there; the operand
        // after it is bracketed by WriteOperand when its top operator is NOT, AND or OR.
        builder.SoftBreak(3);
        Operator->GenerateSQL(builder, format);
    }
    WriteOperand(Operand.get(), builder, format);
}

TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary(
    TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLExpressionItem> left,
    std::unique_ptr<TSQLOperator> op, std::unique_ptr<TSQLExpressionItem> right)
    : TSQLExpressionOperator(provider, std::move(left), std::move(op)),
      RightOperand(std::move(right)) {}

TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary(
    TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLExpressionItem> left,
    std::string operatorText, std::unique_ptr<TSQLExpressionItem> right)
    : TSQLExpressionOperator(provider, std::move(left), std::move(operatorText)),
      RightOperand(std::move(right)) {}

// ---- chains of binary operations ----

namespace {

// Set while a link of a chain is copied without its left operand, which the copying loop
// links in itself; the link's Assign takes it down at once, before anything else is copied.
thread_local bool CopyingChainLink = false;

struct TChainLinkCopy {
    // Raises the flag for exactly the span of one link's Clone and lowers it on leaving the scope,
    // even when that Clone throws.
    TChainLinkCopy() { CopyingChainLink = true; }
    ~TChainLinkCopy() { CopyingChainLink = false; }
};

}  // namespace

// A link is a left operand of exactly this class; subclasses and every other node end the chain.
// Worked: in «(a + b) + c» the outer node's link is «a + b», whose own left operand «a» is no
// link.
TSQLExpressionOperatorBinary* TSQLExpressionOperatorBinary::LeftLink(
    const TSQLExpressionOperatorBinary& node) {
    TSQLExpressionItem* left = node.Operand.get();
    if (!left || &left->ClassType() != &StaticClass()) return nullptr;
    return static_cast<TSQLExpressionOperatorBinary*>(left);
}

TSQLExpressionOperatorBinary::~TSQLExpressionOperatorBinary() {
    // Unhooks each link from the one below before it goes, so no destructor nests.
    std::unique_ptr<TSQLExpressionItem> rest = std::move(Operand);
    // Each pass moves the link's left operand out before the next assignment frees that link, so a
    // long left-nested chain is freed in this loop instead of by one nested destructor call per
    // link; each link's operator and right operand go with it as usual.
    while (rest && &rest->ClassType() == &StaticClass()) {
        std::unique_ptr<TSQLExpressionItem> below =
            std::move(static_cast<TSQLExpressionOperatorBinary*>(rest.get())->Operand);
        rest = std::move(below);
    }
}

void TSQLExpressionOperatorBinary::Assign(const TastExtender& source) {
    // The flag is read and cleared in one step, so only this link is copied without its chain; the
    // operator and right operand cloned below see a cleared flag and are copied in full.
    const bool linkOnly = std::exchange(CopyingChainLink, false);
    // The operand level leaves a chain below the source to this level (see
    // TSQLExpressionExpressionItem::Assign).
    Inherited::Assign(source);
    auto* s = AstCast<TSQLExpressionOperatorBinary>(source);
    if (!s) return;
    // Worked: copying «((a + b) + c) + d» collects «(a + b) + c» and «a + b», clones «a», copies
    // «a + b» without its left side and links in the copy of «a», then does the same for «(a + b)
    // + c», and this node finally takes the copied chain, all without recursing per link.
    if (!linkOnly && LeftLink(*s)) {
        std::vector<const TSQLExpressionOperatorBinary*> links;
        for (const TSQLExpressionOperatorBinary* link = LeftLink(*s); link; link = LeftLink(*link))
            links.push_back(link);
        // Bottom up: each link's copy takes the copy of what is below it.
        std::unique_ptr<TSQLExpressionItem> below = CloneNode(links.back()->Operand.get());
        for (std::size_t i = links.size(); i-- > 0;) {
            std::unique_ptr<TastNode> copy;
            {
                TChainLinkCopy mode;
                // Under the switch the link's Assign copies its operator and right operand only;
                // its left operand is set just below.
                copy = links[i]->Clone();
            }
            auto* link = static_cast<TSQLExpressionOperatorBinary*>(copy.get());
            link->Operand = std::move(below);
            // The finished link becomes the left operand of the next copy up; release and reset
            // move ownership from the TastNode pointer to the expression pointer without freeing.
            below.reset(static_cast<TSQLExpressionItem*>(copy.release()));
        }
        Operand = std::move(below);
    }
    // The right operand is cloned in either mode, so every copied link owns its own right side.
    RightOperand = CloneNode(s->RightOperand.get());
}

void TSQLExpressionOperatorBinary::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, RightOperand.get());
}

// Walks down the chain in a loop: each link's right operand is checked, and the bottom left
// operand last. True as soon as any part references the source; an absent operand counts as no
// reference.
bool TSQLExpressionOperatorBinary::ReferencesSource(const TSQLFromSource* source) const {
    const TSQLExpressionOperatorBinary* node = this;
    for (;;) {
        if (node->RightOperand && node->RightOperand->ReferencesSource(source)) return true;
        const TSQLExpressionOperatorBinary* next = LeftLink(*node);
        if (!next) return node->Operand && node->Operand->ReferencesSource(source);
        node = next;
    }
}

void TSQLExpressionOperatorBinary::DoGenerateSQL(TSQLBuilder& builder,
                                                 const TSQLBuilderSelectFormat& format) const {
    // The links that write themselves (no extender) are written here in one go: the deepest
    // left operand first, then each link's operator and right operand, bottom up.
    auto writeLink = [this, &builder, &format](const TSQLExpressionOperatorBinary& link) {
        builder.SoftBreak(3);
        WriteNode(link.Operator.get(), builder, format);
        builder.SoftBreak(1);
        WriteOperand(link.RightOperand.get(), builder, format);
    };
    const TSQLExpressionOperatorBinary* left = LeftLink(*this);
    // A link that carries an extender is written through its own GenerateSQL, so gathering stops
    // at the first such link and it is written like any other left operand.
    if (!left || left->Extender) {
        // A single link, as most are: no list of links to gather.
        WriteOperand(Operand.get(), builder, format);
        writeLink(*this);
        return;
    }
    // Worked: for «((a + b) + c) + d» with no extenders the chain is this, «(a + b) + c» and «a +
    // b»; «a» is written first, then «+ b», «+ c» and «+ d», lowest link first.
    std::vector<const TSQLExpressionOperatorBinary*> chain{this, left};
    for (const TSQLExpressionOperatorBinary* link = LeftLink(*left); link && !link->Extender;
         link = LeftLink(*link))
        chain.push_back(link);
    WriteOperand(chain.back()->Operand.get(), builder, format);
    for (std::size_t i = chain.size(); i-- > 0;) writeLink(*chain[i]);
}

template <class Visit>
void TSQLExpressionOperatorBinary::VisitChain(Visit visit) {
    std::vector<TSQLExpressionOperatorBinary*> chain{this};
    while (TSQLExpressionOperatorBinary* link = LeftLink(*chain.back())) chain.push_back(link);
    // Going down, what each link lists before the next link (an extender); at the bottom, the
    // whole list; coming up, what each link lists after the next link.
    TastChildList children;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        children.clear();
        chain[i]->GetChildren(children);
        // A link's child list contains the next link as its left operand; the listing stops there
        // going down and resumes after it coming up, so the next link's children stand in its
        // place.
        TastExtender* next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
        for (TastExtender* child : children) {
            if (child == next) break;
            visit(child);
        }
    }
    // Starts at the link just above the bottom one, whose children were all visited going down; a
    // chain of one link skips this loop.
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
        children.clear();
        chain[i]->GetChildren(children);
        bool after = false;
        for (TastExtender* child : children) {
            if (after) visit(child);
            after = after || child == chain[i + 1];
        }
    }
}

void TSQLExpressionOperatorBinary::BindReferences(TSQLSourceScope& scope) {
    // Binding goes through VisitChain, so the references in a long chain are bound without one
    // nested call per link.
    VisitChain([&](TastExtender* child) { child->BindReferences(scope); });
}

void TSQLExpressionOperatorBinary::BindNamedQueries(TSQLNamedQueryScope& scope) {
    VisitChain([&](TastExtender* child) { child->BindNamedQueries(scope); });
}

void TSQLExpressionOperatorBinary::AfterParse() {
    VisitChain([](TastExtender* child) {
        if (child) child->AfterParse();
    });
}

void TSQLExpressionOperatorBinary::ReplaceSubqueries(TInternalSubqueriesLoader* loader,
                                                     TSQLProxyClass proxyClass) {
    // The links are of this class, which holds no sub-query of its own.
    ReplaceOwnSubqueries(loader, proxyClass);
    // The children's own sub-queries, those under each link's operands included, are replaced
    // through the same flat walk.
    VisitChain([&](TastExtender* child) { child->ReplaceSubqueries(loader, proxyClass); });
}

void TSQLExpressionOperatorBinary::UnbindSource(TSQLFromSource* source) {
    VisitChain([&](TastExtender* child) { child->UnbindSource(source); });
}

void TSQLExpressionOperatorBinary::LoadMetadata(TznBaseMetadataProvider* metadata) {
    VisitChain([&](TastExtender* child) { child->LoadMetadata(metadata); });
}

void TSQLExpressionCompWithSet::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionCompWithSet>(source))
        Quantifier = s->Quantifier;
}

// Writes «operand operator quantifier», such as «x > All»; the set itself is left to the subclass,
// which appends its bracketed sub-query.
void TSQLExpressionCompWithSet::DoGenerateSQL(TSQLBuilder& builder,
                                              const TSQLBuilderSelectFormat& format) const {
    // Quantifier indexes this table directly, so its order has to follow the quantifier values up
    // to QuantifierAny.
    static const char* const words[] = {"All", "Some", "Any"};
    WriteOperand(Operand.get(), builder, format);
    builder.SoftBreak(3);
    WriteNode(Operator.get(), builder, format);
    builder.SoftBreak(1);
    if (Quantifier <= QuantifierAny) builder.WriteKeyword(words[Quantifier]);
}

TSQLExpressionCompWithSubQuery::TSQLExpressionCompWithSubQuery(TznBaseSyntaxProvider* provider)
    : TSQLExpressionCompWithSet(provider) {}

TSQLExpressionCompWithSubQuery::TSQLExpressionCompWithSubQuery(
    TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLExpressionItem> operand,
    std::string operatorText)
    : TSQLExpressionCompWithSet(provider, std::move(operand), std::move(operatorText)) {}

TSQLExpressionCompWithSubQuery::~TSQLExpressionCompWithSubQuery() = default;

void TSQLExpressionCompWithSubQuery::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    // The sub-query is cloned, so the copy owns a statement of its own.
    if (auto* s = AstCast<TSQLExpressionCompWithSubQuery>(source))
        SubQuery = CloneNode(s->SubQuery.get());
}

void TSQLExpressionCompWithSubQuery::ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                                                          TSQLProxyClass proxyClass) {
    // The proxy takes the same syntax provider as this node.
    ReplaceByProxy(SubQuery, SyntaxProvider, loader, proxyClass);
}

void TSQLExpressionCompWithSubQuery::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, SubQuery.get());
}

void TSQLExpressionCompWithSubQuery::DoGenerateSQL(TSQLBuilder& builder,
                                                   const TSQLBuilderSelectFormat& format) const {
    // The inherited part writes «operand operator quantifier»; the bracketed sub-query follows
    // with no break.
    Inherited::DoGenerateSQL(builder, format);
    WriteSubQuery(SubQuery.get(), builder, format);
}

// ---- IS, IN, LIKE, BETWEEN ----

bool TSQLExpressionLogicalOperation::IsLogical() const { return true; }

void TSQLExpressionIs::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionIs>(source)) Negated = s->Negated;
}

void TSQLExpressionIs::DoGenerateSQL(TSQLBuilder& builder,
                                     const TSQLBuilderSelectFormat& format) const {
    // Writes «operand Is» and, when negated, «Not»; the subclass writes what follows, so IsNull
    // gives «x Is Not Null».
    WriteOperand(Operand.get(), builder, format);
    builder.SoftBreak(3);
    builder.WriteKeyword("Is");
    if (Negated) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Not");
    }
}

void TSQLExpressionIsNull::DoGenerateSQL(TSQLBuilder& builder,
                                         const TSQLBuilderSelectFormat& format) const {
    Inherited::DoGenerateSQL(builder, format);
    builder.SoftBreak(3);
    builder.WriteKeyword("Null");
}

void TSQLExpressionIn::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionIn>(source)) Negated = s->Negated;
}

void TSQLExpressionIn::DoGenerateSQL(TSQLBuilder& builder,
                                     const TSQLBuilderSelectFormat& format) const {
    WriteOperand(Operand.get(), builder, format);
    // Unlike IS, the «Not» goes before the keyword, «x Not In», and the subclass writes the values
    // or the sub-query after it.
    if (Negated) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Not");
    }
    builder.SoftBreak(3);
    builder.WriteKeyword("In");
}

void TSQLExpressionInSet::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionInSet>(source))
        Values = CloneNode(s->Values.get());
}

void TSQLExpressionInSet::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Values.get());
}

// The operand alone is enough; the values count only when all of them reference the source, as
// AllReference decides.
bool TSQLExpressionInSet::ReferencesSource(const TSQLFromSource* source) const {
    return (Operand && Operand->ReferencesSource(source)) ||
           (Values && Values->AllReference(source));
}

void TSQLExpressionInSet::DoGenerateSQL(TSQLBuilder& builder,
                                        const TSQLBuilderSelectFormat& format) const {
    Inherited::DoGenerateSQL(builder, format);
    builder.SoftBreak(3);
    // The values list goes between brackets after «operand [Not] In», written by the values node's
    // own writer.
    builder.WriteSymbol("(");
    WriteNode(Values.get(), builder, format);
    builder.WriteSymbol(")");
}

TSQLExpressionInSubQuery::TSQLExpressionInSubQuery(TznBaseSyntaxProvider* provider)
    : TSQLExpressionIn(provider) {}

TSQLExpressionInSubQuery::TSQLExpressionInSubQuery(TznBaseSyntaxProvider* provider,
                                                   std::unique_ptr<TSQLExpressionItem> operand)
    : TSQLExpressionIn(provider, std::move(operand)) {}

TSQLExpressionInSubQuery::~TSQLExpressionInSubQuery() = default;

void TSQLExpressionInSubQuery::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionInSubQuery>(source))
        SubQuery = CloneNode(s->SubQuery.get());
}

void TSQLExpressionInSubQuery::ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                                                    TSQLProxyClass proxyClass) {
    ReplaceByProxy(SubQuery, SyntaxProvider, loader, proxyClass);
}

void TSQLExpressionInSubQuery::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, SubQuery.get());
}

void TSQLExpressionInSubQuery::DoGenerateSQL(TSQLBuilder& builder,
                                             const TSQLBuilderSelectFormat& format) const {
    Inherited::DoGenerateSQL(builder, format);
    builder.SoftBreak(3);
    // The sub-query is written with the builder's format for sub-queries inside expressions, not
    // with the format passed in.
    WriteSubQuery(SubQuery.get(), builder, builder.ExpressionsSubQueryFormat());
}

void TSQLExpressionLikeTemplate::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionLikeTemplate>(source)) {
        // Keyword is copied as text, so the copy writes the same word between operand and pattern
        // as the source.
        Keyword = s->Keyword;
        Negated = s->Negated;
        Pattern = CloneNode(s->Pattern.get());
        EscapeChar = CloneNode(s->EscapeChar.get());
    }
}

void TSQLExpressionLikeTemplate::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, Pattern.get());
    AddChild(list, EscapeChar.get());
}

bool TSQLExpressionLikeTemplate::ReferencesSource(const TSQLFromSource* source) const {
    return (Operand && Operand->ReferencesSource(source)) ||
           (Pattern && Pattern->ReferencesSource(source));
}

// Worked: with Keyword «Like», negated and with an escape, this writes «x Not Like 'a%' Escape
// '!'»; pattern and escape go through WriteOperand like the operand.
void TSQLExpressionLikeTemplate::DoGenerateSQL(TSQLBuilder& builder,
                                               const TSQLBuilderSelectFormat& format) const {
    WriteOperand(Operand.get(), builder, format);
    if (Negated) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Not");
    }
    builder.SoftBreak(3);
    builder.WriteKeyword(Keyword);
    builder.SoftBreak(3);
    WriteOperand(Pattern.get(), builder, format);
    if (EscapeChar) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Escape");
        builder.SoftBreak(3);
        WriteOperand(EscapeChar.get(), builder, format);
    }
}

void TSQLExpressionBetween::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionBetween>(source)) {
        Negated = s->Negated;
        LowBound = CloneNode(s->LowBound.get());
        HighBound = CloneNode(s->HighBound.get());
    }
}

void TSQLExpressionBetween::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, LowBound.get());
    AddChild(list, HighBound.get());
}

bool TSQLExpressionBetween::ReferencesSource(const TSQLFromSource* source) const {
    return (Operand && Operand->ReferencesSource(source)) ||
           (LowBound && LowBound->ReferencesSource(source)) ||
           (HighBound && HighBound->ReferencesSource(source));
}

void TSQLExpressionBetween::DoGenerateSQL(TSQLBuilder& builder,
                                          const TSQLBuilderSelectFormat& format) const {
    // Writes «x [Not] Between low And high»; a bound whose top operator is NOT, AND or OR is
    // bracketed, so the «And» written here is the only bare one at this level.
    WriteOperand(Operand.get(), builder, format);
    if (Negated) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Not");
    }
    builder.SoftBreak(3);
    builder.WriteKeyword("Between");
    builder.SoftBreak(3);
    WriteOperand(LowBound.get(), builder, format);
    builder.SoftBreak(3);
    builder.WriteKeyword("And");
    builder.SoftBreak(3);
    WriteOperand(HighBound.get(), builder, format);
}

// ---- brackets and NOT ----

namespace {

// The split of a NOT's or a bracket's operand takes the operand's place.
std::unique_ptr<TSQLExpressionItem> SplitOperand(std::unique_ptr<TSQLExpressionItem>& operand,
                                                 TSQLExpressionItem*& subject) {
    // The subject is cleared first, so an absent operand leaves it null rather than holding an
    // earlier value.
    subject = nullptr;
    if (!operand) return nullptr;
    TSQLExpressionItem* node = operand.get();
    // The raw pointer is taken before the move because the call hands the operand over to itself;
    // whatever it returns, possibly a new node such as «operand = True», becomes the new operand.
    return node->SplitCondition(std::move(operand), subject);
}

}  // namespace

void TSQLExpressionBrackets::StripLeftOperand(const TSQLExpressionItem& expression) {
    // Stripping and restoring pass straight to the operand; empty brackets do nothing.
    if (Operand) Operand->StripLeftOperand(expression);
}

void TSQLExpressionBrackets::RestoreLeftOperand(const TSQLExpressionItem& expression) {
    if (Operand) Operand->RestoreLeftOperand(expression);
}

std::unique_ptr<TSQLExpressionItem> TSQLExpressionBrackets::SplitCondition(
    std::unique_ptr<TSQLExpressionItem> self, TSQLExpressionItem*& subject) {
    CheckHandedOver(self);
    // The brackets stay in place and hold the split of their operand: «(Active)» becomes «(Active
    // = True)» when Active takes the base split, with Active as the subject.
    Operand = SplitOperand(Operand, subject);
    return self;
}

bool TSQLExpressionNot::IsLogical() const { return true; }

void TSQLExpressionNot::StripLeftOperand(const TSQLExpressionItem& expression) {
    if (Operand) Operand->StripLeftOperand(expression);
}

void TSQLExpressionNot::RestoreLeftOperand(const TSQLExpressionItem& expression) {
    if (Operand) Operand->RestoreLeftOperand(expression);
}

std::unique_ptr<TSQLExpressionItem> TSQLExpressionNot::SplitCondition(
    std::unique_ptr<TSQLExpressionItem> self, TSQLExpressionItem*& subject) {
    CheckHandedOver(self);
    // As with brackets, the NOT stays on top and holds the split of its operand; the subject comes
    // from the operand's split.
    Operand = SplitOperand(Operand, subject);
    return self;
}

void TSQLExpressionBrackets::DoGenerateSQL(TSQLBuilder& builder,
                                           const TSQLBuilderSelectFormat& format) const {
    builder.WriteSymbol("(");
    WriteNode(Operand.get(), builder, format);
    builder.WriteSymbol(")");
}

void TSQLExpressionBrackets::GenerateConditionSQL(
    TSQLBuilder& builder, const TSQLBuilderSelectFormat& format,
    const TSQLBuilderConditionFormat& conditionFormat, int level) const {
    // In a laid-out condition the brackets raise the level and may indent their contents, while
    // the plain writer above writes them inline.
    WriteBracketedCondition(Operand.get(), builder, format, conditionFormat, level);
}

void TSQLExpressionNot::DoGenerateSQL(TSQLBuilder& builder,
                                      const TSQLBuilderSelectFormat& format) const {
    builder.WriteKeyword("Not");
    builder.SoftBreak(4);
    if (!Operand) return;
    // NOT binds tighter than AND and OR, so a collection under it needs brackets.
    TSQLTopOperator top = TopOperatorOf(Operand.get());
    // Worked: «Not (a And b)» gets its brackets back even though the tree holds the AND directly
    // under the NOT; an AND with only one written item reports that item's operator, so it may
    // need none.
    bool brackets = top == TSQLTopOperator::And || top == TSQLTopOperator::Or;
    if (brackets) builder.WriteSymbol("(");
    Operand->GenerateSQL(builder, format);
    if (brackets) builder.WriteSymbol(")");
}

// ---- EXISTS ----

TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation(TznBaseSyntaxProvider* provider)
    : TSQLExpressionItem(provider) {}

TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation(
    TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLSubSelectStatement> subQuery)
    : TSQLExpressionItem(provider), SubQuery(std::move(subQuery)) {}

TSQLExpressionSubQueryOperation::~TSQLExpressionSubQueryOperation() = default;

void TSQLExpressionSubQueryOperation::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionSubQueryOperation>(source))
        SubQuery = CloneNode(s->SubQuery.get());
}

void TSQLExpressionSubQueryOperation::ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                                                           TSQLProxyClass proxyClass) {
    ReplaceByProxy(SubQuery, SyntaxProvider, loader, proxyClass);
}

void TSQLExpressionSubQueryOperation::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    AddChild(list, SubQuery.get());
}

bool TSQLExpressionSubQueryOperation::IsLogical() const { return true; }

void TSQLExpressionExists::DoGenerateSQL(TSQLBuilder& builder,
                                         const TSQLBuilderSelectFormat& format) const {
    // Writes «Exists» with the statement in brackets straight after it.
    builder.WriteKeyword("Exists");
    WriteSubQuery(SubQuery.get(), builder, format);
}

// ---- item lists ----

void TSQLExpressionItemsList::CheckIndex(int index) const {
    // An index below zero or at or past the count throws EListError carrying that index.
    if (index < 0 || index >= GetCount()) throw EListError(index);
}

int TSQLExpressionItemsList::Add(std::unique_ptr<TSQLExpressionItem> item) {
    return AppendOwned(Items, std::move(item));
}

void TSQLExpressionItemsList::Insert(int index, std::unique_ptr<TSQLExpressionItem> item) {
    // An index equal to the count is accepted and appends; anything beyond throws.
    if (index < 0 || index > GetCount()) throw EListError(index);
    Items.insert(Items.begin() + index, std::move(item));
}

TSQLExpressionItem* TSQLExpressionItemsList::GetItem(int index) const {
    CheckIndex(index);
    return Items[size_t(index)].get();
}

std::unique_ptr<TSQLExpressionItem> TSQLExpressionItemsList::ExtractAt(int index) {
    CheckIndex(index);
    // The item is moved out before its slot is erased, so the caller owns it and the items after
    // it move down one place.
    std::unique_ptr<TSQLExpressionItem> item = std::move(Items[size_t(index)]);
    Items.erase(Items.begin() + index);
    return item;
}

// Moves every item out in order and leaves the list empty; the rewriting routines rebuild
// collections from such vectors through AddAll.
std::vector<std::unique_ptr<TSQLExpressionItem>> TSQLExpressionItemsList::ExtractAll() {
    std::vector<std::unique_ptr<TSQLExpressionItem>> items(std::make_move_iterator(Items.begin()),
                                                           std::make_move_iterator(Items.end()));
    Items.clear();
    return items;
}

void TSQLExpressionItemsList::AddAll(std::vector<std::unique_ptr<TSQLExpressionItem>> items) {
    InsertAll(GetCount(), std::move(items));
}

void TSQLExpressionItemsList::InsertAll(int index,
                                        std::vector<std::unique_ptr<TSQLExpressionItem>> items) {
    // The same bounds as Insert: the index may equal the count, and the whole vector goes in at
    // that place in its own order.
    if (index < 0 || index > GetCount()) throw EListError(index);
    Items.insert(Items.begin() + index, std::make_move_iterator(items.begin()),
                 std::make_move_iterator(items.end()));
}

void TSQLExpressionItemsList::Delete(int index) {
    CheckIndex(index);
    Items.erase(Items.begin() + index);
}

void TSQLExpressionItemsList::Put(int index, std::unique_ptr<TSQLExpressionItem> item) {
    CheckIndex(index);
    // The item previously held in the slot is freed by the assignment.
    Items[size_t(index)] = std::move(item);
}

void TSQLExpressionItemsList::Assign(const TastExtender& source) {
    Inherited::Assign(source);
    if (auto* s = AstCast<TSQLExpressionItemsList>(source)) {
        // Existing items are dropped before the source's are cloned in, so the copy ends with
        // exactly the source's items, in order.
        Items.clear();
        for (const auto& item : s->Items) Items.push_back(CloneNode(item.get()));
    }
}

void TSQLExpressionItemsList::GetChildren(TastChildList& list) {
    Inherited::GetChildren(list);
    for (const auto& item : Items) AddChild(list, item.get());
}

// All or nothing: true only when every present item references the source and at least one is
// present. Worked: items that both reference it give true, one that does not gives false, and an
// empty list gives false.
bool TSQLExpressionItemsList::ReferencesSource(const TSQLFromSource* source) const {
    bool any = false;
    for (const auto& item : Items) {
        if (!item) continue;  // a slot emptied by Put holds nothing to reference
        if (!item->ReferencesSource(source)) return false;
        any = true;
    }
    return any;
}

void TSQLExpressionItemsList::UnbindSource(TSQLFromSource* source) {
    // When only some items reference the source, those are deleted, walking backwards so the
    // indices still to visit stay valid; when every item references it, none is deleted here.
    if (!ReferencesSource(source)) {
        for (int i = GetCount(); i-- > 0;)
            if (Items[size_t(i)] && Items[size_t(i)]->ReferencesSource(source)) Delete(i);
    }
    Inherited::UnbindSource(source);
}

// ---- AND and OR ----

void TSQLExpressionLogicalCollection::TakeItemsFrom(TSQLExpressionItemsList& other, bool negate) {
    // Extender state is copied first when both sides have one; the items then come over one at a
    // time from the front, so their order is kept and `other` ends empty.
    if (Extender && other.Extender) Extender->Assign(*other.Extender);
    while (other.GetCount() > 0) {
        std::unique_ptr<TSQLExpressionItem> item = other.ExtractAt(0);
        // Negation wraps each present item in a new NOT, which is how «Not (a And b)» becomes «Not
        // a Or Not b» in ApplyDeMorgan; null slots are moved over as they are.
        if (negate && item) item = NewNode<TSQLExpressionNot>(SyntaxProvider, std::move(item));
        Add(std::move(item));
    }
}

bool TSQLExpressionLogicalCollection::IsLogical() const { return true; }

void TSQLExpressionLogicalCollection::StripLeftOperand(const TSQLExpressionItem& expression) {
    // Stripping and restoring reach every present item in order; null slots are skipped.
    for (const auto& item : Items)
        if (item) item->StripLeftOperand(expression);
}

void TSQLExpressionLogicalCollection::RestoreLeftOperand(const TSQLExpressionItem& expression) {
    for (const auto& item : Items)
        if (item) item->RestoreLeftOperand(expression);
}

std::unique_ptr<TSQLExpressionItem> TSQLExpressionLogicalCollection::SplitCondition(
    std::unique_ptr<TSQLExpressionItem> self, TSQLExpressionItem*& subject) {
    CheckHandedOver(self);
    subject = nullptr;
    // Only the first item is split; an empty collection or a null first slot leaves the collection
    // as it is with a null subject.
    if (Items.empty() || !Items.front()) return self;
    std::unique_ptr<TSQLExpressionItem> first = ExtractAt(0);
    TSQLExpressionItem* node = first.get();
    // The first item is extracted so it can hand itself to its own split, and the result goes back
    // at index 0. Worked: «Active And b» becomes «Active = True And b» when Active takes the base
    // split.
    Insert(0, node->SplitCondition(std::move(first), subject));
    return self;
}

void TSQLExpressionLogicalCollection::WriteItems(TSQLBuilder& builder,
                                                 const TSQLBuilderSelectFormat& format,
                                                 const TSQLBuilderConditionFormat* conditionFormat,
                                                 int level, const TItemsLayout& layout) const {
    // Written items are counted first because bracketing an OR depends on whether it has company:
    // a lone OR written under an AND needs no brackets here.
    int written = 0;
    for (const auto& holder : Items)
        if (!WritesNothing(holder.get())) ++written;
    bool first = true;
    for (const auto& holder : Items) {
        const TSQLExpressionItem* item = holder.get();
        // An empty collection among the items would leave a keyword with nothing beside it.
        if (WritesNothing(item)) continue;
        if (!first) {
            // The keyword goes only between written items. Laid out, it follows a soft break and
            // is followed by a hard new line or another soft break; in plain text PlainBreakLevel
            // is the break level on both sides.
            if (conditionFormat) {
                builder.SoftBreak(1);
                builder.WriteKeyword(layout.Keyword);
                if (layout.HardBreak)
                    builder.NewLine();
                else
                    builder.SoftBreak(1);
            } else {
                builder.SoftBreak(layout.PlainBreakLevel);
                builder.WriteKeyword(layout.Keyword);
                builder.SoftBreak(layout.PlainBreakLevel);
            }
        }
        first = false;
        // A lone item stands without a keyword beside it: whoever holds this collection
        // brackets it if needed.
        bool brackets = layout.BracketOrItems && written > 1 &&
                        TopOperatorOf(item) == TSQLTopOperator::Or;
        // Worked: an AND of «a» and «b Or c» writes «a And (b Or c)», while an AND holding «b Or
        // c» beside an empty OR writes «b Or c» bare; an OR collection brackets none of its items.
        if (conditionFormat) {
            // Added brackets lay out as a bracket node standing in the item's place would.
            if (brackets)
                WriteBracketedCondition(item, builder, format, *conditionFormat, level + 1);
            else
                item->GenerateConditionSQL(builder, format, *conditionFormat, level + 1);
        } else {
            if (brackets) builder.WriteSymbol("(");
            item->GenerateSQL(builder, format);
            if (brackets) builder.WriteSymbol(")");
        }
    }
}

void TSQLExpressionAnd::DoGenerateSQL(TSQLBuilder& builder,
                                      const TSQLBuilderSelectFormat& format) const {
    // Plain AND text breaks at level 1 around each keyword, never hard, and brackets OR items.
    WriteItems(builder, format, nullptr, 0, {"And", 1, false, true});
}

void TSQLExpressionAnd::GenerateConditionSQL(TSQLBuilder& builder,
                                             const TSQLBuilderSelectFormat& format,
                                             const TSQLBuilderConditionFormat& conditionFormat,
                                             int level) const {
    TSQLBuilderConditionFormatNL nl = conditionFormat.NewLineAfter();
    // A hard new line follows each «And» when the format asks for one after every logical
    // operator, or after the topmost ones while this AND is at level 0; items are passed level +
    // 1, so nested collections are not topmost.
    bool hard = nl == nlAllLogical || (nl == nlTopmostLogical && level == 0);
    WriteItems(builder, format, &conditionFormat, level, {"And", 1, hard, true});
}

void TSQLExpressionOr::DoGenerateSQL(TSQLBuilder& builder,
                                     const TSQLBuilderSelectFormat& format) const {
    // Plain OR text breaks at level 0 around its keyword, where AND uses 1, and brackets none of
    // its items.
    WriteItems(builder, format, nullptr, 0, {"Or", 0, false, false});
}

void TSQLExpressionOr::GenerateConditionSQL(TSQLBuilder& builder,
                                            const TSQLBuilderSelectFormat& format,
                                            const TSQLBuilderConditionFormat& conditionFormat,
                                            int level) const {
    TSQLBuilderConditionFormatNL nl = conditionFormat.NewLineAfter();
    // OR also breaks hard at level 0 under nlTopmostOr, a setting under which the AND writer never
    // breaks hard; nlAllLogical breaks after every «Or» at any level.
    bool hard = nl == nlAllLogical ||
                ((nl == nlTopmostOr || nl == nlTopmostLogical) && level == 0);
    WriteItems(builder, format, &conditionFormat, level, {"Or", 0, hard, false});
}
