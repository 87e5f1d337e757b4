// Search conditions of the SQL-92 grammar: OR, AND and NOT over bracketed conditions,
// predicates and EXISTS, and the predicate tails (comparisons, quantified comparisons, IS NULL,
// LIKE, BETWEEN, IN). In criteria mode (OperandRequired off) a predicate may start with its
// operator, as a criteria cell such as «> 5» does, and may end in «= True» / «= False».
#include "sqlengine/SQL92ParsExpr.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znStatements.h"

using namespace sql92;

namespace {

constexpr TznKindSet BooleanFactorStart = ExpressionStart + PredicateStart + TznKindSet{tkExists};
constexpr TznKindSet BooleanPrimaryStart = ExpressionStart + PredicateStart;
constexpr TznKindSet Quantifiers{tkAll, tkSome, tkAny};
constexpr TznKindSet SubqueryStart{tkOpenBracket, tkSelect};
// What may follow a bracketed value in a predicate's operand, and never a bracketed condition.
constexpr TznKindSet AfterBracketedValue =
    PredicateStart + TznKindSet{tkPlus, tkMinus, tkAsterisk, tkSlash, tkPercent};

// The comparison operators in the order of their alternatives.
constexpr int ComparisonKinds[] = {tkEquals, tkNotEqual,     tkBangEqual, tkLessEqual, tkNotGreater,
                                   tkLess,   tkGreaterEqual, tkNotLess,   tkGreater};
constexpr int QuantifierKinds[] = {tkAll, tkSome, tkAny};
constexpr int TruthValueKinds[] = {tkTrue, tkFalse};

// The filters of the choices' alternatives, in their order.
constexpr TznKindSet BooleanFactorFilters[] = {TznKindSet{tkNot}, BooleanFactorStart};
constexpr TznKindSet BooleanPrimaryFilters[] = {TznKindSet{tkOpenBracket}, BooleanPrimaryStart,
                                                TznKindSet{tkExists}};
constexpr TznKindSet PredicateOperandFilters[] = {PredicateStart, ExpressionStart};
constexpr TznKindSet PredicateTailFilters[] = {
    TznKindSet{tkEquals},        ComparisonStart,           TznKindSet{tkIs},
    TznKindSet{tkNot, tkLike}, TznKindSet{tkNot, tkBetween}, TznKindSet{tkNot, tkIn}};
constexpr TznKindSet ComparedFilters[] = {ExpressionStart, Quantifiers};
constexpr TznKindSet InContentsFilters[] = {SubqueryStart, ExpressionStart};

}  // namespace

// ---------------------------------------------------------------- entry operations

void SQL92ExpressionRules::ExploreLogicalExpression(TznWayPointsList& paths) {
    // A logical expression is a search condition, so both the exploring and the building entry
    // points go straight to that rule.
    ExploreSearchCondition(paths);
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildLogicalExpression() {
    return BuildSearchCondition();
}

// ---------------------------------------------------------------- OR, AND, NOT

void SQL92ExpressionRules::ExploreSearchCondition(TznWayPointsList& paths) {
    // The rule body is in ExploreSearchConditionRule. ExploreRemembered runs it under the id
    // mrSearchCondition, the kind of rule id that Recall and EndMeasure use as the row of their
    // tables.
    ExploreRemembered(mrSearchCondition, paths,
                      [this](TznWayPointsList& p) { ExploreSearchConditionRule(p); });
}

// boolean-term { OR boolean-term }
void SQL92ExpressionRules::ExploreSearchConditionRule(TznWayPointsList& paths) {
    // Dead paths have nothing left to explore. Returning here also keeps the term and the
    // repetition from doing any work on them.
    if (paths.IsEmpty()) return;
    ExploreBooleanTerm(paths);
    // Only paths whose next token is OR take another term. The null exit filter lets every path
    // also leave the repetition, so "a = 1" and "a = 1 OR b = 2" both survive.
    ExploreRepetition(paths, TznKindSet{tkOr}, nullptr, [this](TznWayPointsList& item) {
        Expect(item, tkOr);
        ExploreBooleanTerm(item);
    });
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildSearchCondition() {
    // Direct mode builds without replaying decisions. It reads the next token at each level, so "a
    // = 1 AND b = 2 OR c = 3" becomes Or(And(a = 1, b = 2), c = 3).
    if (IsBuildingDirectly()) {
        // One loop for the three levels, as for value expressions: a condition is mostly one
        // predicate. The tree and the tokens taken are those of the levels below.
        TznBaseSyntaxProvider* provider = GetSyntaxProvider();
        // Operands joined by the keyword, under a node that make gives when there are two or
        // more.
        auto gather = [this](int keyword, auto operand,
                             auto make) -> std::unique_ptr<TSQLExpressionItem> {
            std::unique_ptr<TSQLExpressionItem> first = operand();
            // With no keyword after the first operand, the operand is returned bare. A single
            // predicate then gets no And or Or wrapper.
            if (PeekKind() != keyword) return first;
            auto node = make();
            node->Add(std::move(first));
            do {
                Take(keyword);
                node->Add(operand());
            } while (PeekKind() == keyword);
            return node;
        };
        // Only a leading NOT needs BuildBooleanFactor, which nests one Not node per NOT. Anything
        // else goes straight to the primary.
        auto factor = [this] {
            return PeekKind() == tkNot ? BuildBooleanFactor() : BuildBooleanPrimary();
        };
        // Captures provider and gather by reference. term is passed to the OR-level gather as its
        // operand, so each OR operand is a whole AND chain.
        auto term = [&] {
            return gather(tkAnd, factor,
                          [provider] { return NewNode<TSQLExpressionAnd>(provider); });
        };
        return gather(tkOr, term, [provider] { return NewNode<TSQLExpressionOr>(provider); });
    }
    // Replay mode. Each level takes its operand from its own Build method, in the same order as
    // the exploration.
    std::unique_ptr<TSQLExpressionItem> result = BuildBooleanTerm();
    std::unique_ptr<TSQLExpressionOr> orNode;
    // Nothing after a search condition is an OR.
    while (Present(tkOr)) {
        Take(tkOr);
        // The Or node is made at the first OR only. "a OR b OR c" gives one flat Or with three
        // operands rather than nested pairs, and a lone term is returned unchanged.
        if (!orNode) {
            orNode = NewNode<TSQLExpressionOr>(GetSyntaxProvider());
            orNode->Add(std::move(result));
        }
        orNode->Add(BuildBooleanTerm());
    }
    if (orNode) return orNode;
    return result;
}

// boolean-factor { AND boolean-factor }
void SQL92ExpressionRules::ExploreBooleanTerm(TznWayPointsList& paths) {
    // Same pattern as the search condition one level down. AND binds tighter because each OR
    // operand is a whole term.
    if (paths.IsEmpty()) return;
    ExploreBooleanFactor(paths);
    ExploreRepetition(paths, TznKindSet{tkAnd}, nullptr, [this](TznWayPointsList& item) {
        Expect(item, tkAnd);
        ExploreBooleanFactor(item);
    });
}

// Mirrors BuildSearchCondition with And nodes. "a AND b AND c" gives one And with three operands.
std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildBooleanTerm() {
    std::unique_ptr<TSQLExpressionItem> result = BuildBooleanFactor();
    std::unique_ptr<TSQLExpressionAnd> andNode;
    // Only OR and what follows a search condition follow a term: never AND.
    while (Present(tkAnd)) {
        Take(tkAnd);
        if (!andNode) {
            andNode = NewNode<TSQLExpressionAnd>(GetSyntaxProvider());
            andNode->Add(std::move(result));
        }
        andNode->Add(BuildBooleanFactor());
    }
    if (andNode) return andNode;
    return result;
}

// NOT boolean-factor | boolean-primary
void SQL92ExpressionRules::ExploreBooleanFactor(TznWayPointsList& paths) {
    // Remembered under mrBooleanFactor. A NOT chain recurses through this entry, so each nested
    // factor can be recalled.
    ExploreRemembered(mrBooleanFactor, paths,
                      [this](TznWayPointsList& p) { ExploreBooleanFactorRule(p); });
}

void SQL92ExpressionRules::ExploreBooleanFactorRule(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    // Each Take and Keep pair below handles one alternative in the order of BooleanFactorFilters.
    // The filter passed to Take repeats the one in the array.
    TznChoice choice(*this, paths, BooleanFactorFilters);
    // NOT recurses into a factor. The depth guard counts each NOT as one nesting level, so a long
    // NOT chain reaches the nesting limit like nested brackets would.
    if (choice.Take(0, TznKindSet{tkNot})) {
        // A NOT chain nests one level per NOT.
        TznDepthGuard guard(*this, choice.Paths());
        Expect(choice.Paths(), tkNot);
        ExploreBooleanFactor(choice.Paths());
        choice.Keep();
    }
    // The filter is BooleanFactorStart, which includes EXISTS, so EXISTS predicates reach
    // ExploreBooleanPrimary through this branch.
    if (choice.Take(1, BooleanFactorStart)) {
        ExploreBooleanPrimary(choice.Paths());
        choice.Keep();
    }
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildBooleanFactor() {
    // NOT over a factor is listed first.
    if (Decide([this] { return PeekKind() == tkNot ? 0 : 1; }) == 0) {
        TznDepthGuard guard(*this);
        Take(tkNot);
        // Recursion gives "NOT NOT x" as Not(Not(x)). The guard above bounds the depth as in
        // ExploreBooleanFactorRule.
        return NewNode<TSQLExpressionNot>(GetSyntaxProvider(), BuildBooleanFactor());
    }
    return BuildBooleanPrimary();
}

// "(" search-condition ")" | predicate-operand predicate-tail | EXISTS "(" subquery ")"
void SQL92ExpressionRules::ExploreBooleanPrimary(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths, BooleanPrimaryFilters);
    // The bracketed-condition branch has its own depth guard, so the brackets count against the
    // nesting limit in exploration. The build side does the same in case 0.
    if (choice.Take(0, TznKindSet{tkOpenBracket})) {
        TznDepthGuard guard(*this, choice.Paths());
        Expect(choice.Paths(), tkOpenBracket);
        ExploreSearchCondition(choice.Paths());
        Expect(choice.Paths(), tkCloseBracket);
        choice.Keep();
    }
    // The operand and the tail are explored in sequence on the same paths. In criteria mode the
    // operand may be empty, so a path can reach the tail still at its operator.
    if (choice.Take(1, BooleanPrimaryStart)) {
        ExplorePredicateOperand(choice.Paths());
        ExplorePredicateTail(choice.Paths());
        choice.Keep();
    }
    // EXISTS takes no operand: the bracketed sub-query follows the keyword directly.
    if (choice.Take(2, TznKindSet{tkExists})) {
        Expect(choice.Paths(), tkExists);
        ExploreBracketedSubquery(choice.Paths());
        choice.Keep();
    }
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildBooleanPrimary() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    switch (Decide([this] {
        const int next = PeekKind();
        if (next == tkExists) return 2;
        // A bracketed condition is listed first; what follows its bracket never continues a
        // value or starts a predicate, so where that does, it is a value.
        if (next == tkOpenBracket)
            return AfterBracketedValue.Contains(PeekKind(AfterClosingBracket(1))) ? 1 : 0;
        // Tested after EXISTS and the bracket, so those two never reach this general start set.
        if (BooleanPrimaryStart.Contains(next)) return 1;
        GiveUp();
    })) {
        // The inner condition is kept under a Brackets node, so the tree records the brackets the
        // text had.
        case 0: {
            TznDepthGuard guard(*this);
            Take(tkOpenBracket);
            auto brackets = NewNode<TSQLExpressionBrackets>(provider, BuildSearchCondition());
            Take(tkCloseBracket);
            return brackets;
        }
        case 1: {
            std::unique_ptr<TSQLExpressionItem> left;
            // ExpressionStart is tested first, so a token in both sets starts an operand. Only
            // criteria mode allows the empty operand, decision 0, which leaves left null.
            if (Decide([this] {
                    const int next = PeekKind();
                    if (ExpressionStart.Contains(next)) return 1;
                    if (!GetOperandRequired() && PredicateStart.Contains(next)) return 0;
                    GiveUp();
                }) == 1)
                left = BuildExpression();
            // left is null for an operand-less criteria predicate such as "> 5". The tail node is
            // then built with no left side.
            return BuildPredicateTail(std::move(left));
        }
        default: {
            Take(tkExists);
            auto exists = NewNode<TSQLExpressionExists>(provider);
            exists->SubQuery = BuildBracketedSubquery();
            return exists;
        }
    }
}

// ---------------------------------------------------------------- predicates

// nothing | expression; the empty operand exists only in criteria mode.
void SQL92ExpressionRules::ExplorePredicateOperand(TznWayPointsList& paths) {
    // Alternative 0, the empty operand, is taken and kept only when OperandRequired is off. It
    // consumes nothing, leaving the path at its operator for the tail.
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths, PredicateOperandFilters, GetOperandRequired() ? 1U : 0U);
    if (!GetOperandRequired() && choice.Take(0, PredicateStart)) choice.Keep();
    if (choice.Take(1, ExpressionStart)) {
        ExploreExpression(choice.Paths());
        choice.Keep();
    }
}

// "=" truth-value (criteria mode only) | comparison-operator ( expression | quantified-subquery )
// | IS [ NOT ] NULL | [ NOT ] LIKE expression [ ESCAPE expression ]
// | [ NOT ] BETWEEN expression AND expression | [ NOT ] IN "(" ( subquery | expression-list ) ")"
void SQL92ExpressionRules::ExplorePredicateTail(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    // choice.Paths() is bound once as alt. Each branch below works on whatever paths the current
    // Take placed there.
    TznChoice choice(*this, paths, PredicateTailFilters, GetOperandRequired() ? 1U : 0U);
    TznWayPointsList& alt = choice.Paths();
    // The "= True" and "= False" alternative exists only in criteria mode. Outside it, "=" is
    // explored only as a comparison operator.
    if (!GetOperandRequired() && choice.Take(0, TznKindSet{tkEquals})) {
        Expect(alt, tkEquals);
        ExploreTokenChoice(alt, TruthValueKinds);
        choice.Keep();
    }
    if (choice.Take(1, ComparisonStart)) {
        ExploreComparisonOperator(alt);
        // The right-hand choice needs live paths. If the operator left none, the choice is skipped
        // and the alternative keeps nothing.
        if (!alt.IsEmpty()) {
            TznChoice right(*this, alt, ComparedFilters);
            if (right.Take(0, ExpressionStart)) {
                ExploreExpression(right.Paths());
                right.Keep();
            }
            if (right.Take(1, Quantifiers)) {
                ExploreQuantifiedSubquery(right.Paths());
                right.Keep();
            }
        }
        choice.Keep();
    }
    if (choice.Take(2, TznKindSet{tkIs})) {
        Expect(alt, tkIs);
        ExploreNotOption(alt, tkNull);
        Expect(alt, tkNull);
        choice.Keep();
    }
    // All three NOT filters admit tkNot. A path standing at NOT enters LIKE, BETWEEN and IN alike,
    // and the two wrong ones die at their keyword's Expect.
    if (choice.Take(3, TznKindSet{tkNot, tkLike})) {
        ExploreNotOption(alt, tkLike);
        Expect(alt, tkLike);
        ExploreExpression(alt);
        // ESCAPE is taken only when present. The null absent filter lets every path skip it.
        ExploreOption(alt, TznKindSet{tkEscape}, nullptr, [this](TznWayPointsList& escape) {
            Expect(escape, tkEscape);
            ExploreExpression(escape);
        });
        choice.Keep();
    }
    if (choice.Take(4, TznKindSet{tkNot, tkBetween})) {
        ExploreNotOption(alt, tkBetween);
        Expect(alt, tkBetween);
        ExploreExpression(alt);
        // The AND here belongs to BETWEEN and is consumed as its bound separator. It never reaches
        // the boolean-term repetition.
        Expect(alt, tkAnd);
        ExploreExpression(alt);
        choice.Keep();
    }
    if (choice.Take(5, TznKindSet{tkNot, tkIn})) {
        ExploreNotOption(alt, tkIn);
        Expect(alt, tkIn);
        // The list's bracket is a nesting level like any other.
        TznDepthGuard guard(*this, alt);
        Expect(alt, tkOpenBracket);
        if (!alt.IsEmpty()) {
            // A path is explored in each alternative whose filter its next token passes. Which one
            // survives decides what BuildPredicateTail's IN case must choose.
            TznChoice contents(*this, alt, InContentsFilters);
            if (contents.Take(0, SubqueryStart)) {
                ExploreSubquery(contents.Paths());
                contents.Keep();
            }
            if (contents.Take(1, ExpressionStart)) {
                ExploreExpressionList(contents.Paths());
                contents.Keep();
            }
        }
        Expect(alt, tkCloseBracket);
        choice.Keep();
    }
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildPredicateTail(
    std::unique_ptr<TSQLExpressionItem> left) {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    switch (Decide([this] {
        const int next = PeekKind();
        // "=" is the criteria truth test only when the token after it is TRUE or FALSE. "= True"
        // gives 0, while "= 5" falls through to the comparison, 1.
        if (next == tkEquals && !GetOperandRequired()) {
            const int value = PeekKind(2);
            if (value == tkTrue || value == tkFalse) return 0;
        }
        if (ComparisonStart.Contains(next)) return 1;
        // After NOT, the keyword two tokens ahead picks among LIKE (3), BETWEEN (4) and IN (5).
        // These are the same indices as the alternatives in ExplorePredicateTail.
        if (next == tkNot) {
            // Each NOT alternative takes its keyword right after NOT.
            switch (PeekKind(2)) {
                case tkLike: return 3;
                case tkBetween: return 4;
                case tkIn: return 5;
                default: GiveUp();
            }
        }
        switch (next) {
            case tkIs: return 2;
            case tkLike: return 3;
            case tkBetween: return 4;
            case tkIn: return 5;
            default: GiveUp();
        }
    })) {
        case 0: {
            Take(tkEquals);
            auto op = NewNode<TSQLOperator>(provider, std::string("="));
            auto value = NewNode<TSQLExpressionConstant>(provider);
            // Index 0 of TruthValueKinds is TRUE, so "= True" stores true and "= False" stores
            // false.
            value->Value = TakeTokenChoice(TruthValueKinds) == 0;
            return NewNode<TSQLExpressionOperatorBinary>(provider, std::move(left), std::move(op),
                                                         std::move(value));
        }
        case 1: {
            TakeTokenChoice(ComparisonKinds);
            // Read right after TakeTokenChoice, so the node keeps the operator as spelled. For
            // example, "!=" and "<>" keep their own texts.
            std::string operatorText(GetCurrentToken()->Text);
            if (Decide([this] {
                    const int next = PeekKind();
                    if (ExpressionStart.Contains(next)) return 0;
                    if (Quantifiers.Contains(next)) return 1;
                    GiveUp();
                }) == 0) {
                auto op = NewNode<TSQLOperator>(provider, std::move(operatorText));
                return NewNode<TSQLExpressionOperatorBinary>(provider, std::move(left),
                                                             std::move(op), BuildExpression());
            }
            // The operator text is passed on, so a quantified comparison keeps the same operator
            // spelling as a plain one.
            return BuildQuantifiedSubquery(std::move(left), std::move(operatorText));
        }
        case 2: {
            Take(tkIs);
            const bool negated = BuildNotOption();
            Take(tkNull);
            auto isNull = NewNode<TSQLExpressionIsNull>(provider, std::move(left));
            isNull->Negated = negated;
            return isNull;
        }
        case 3: {
            // The node is made before NOT is read because the left operand is already known. The
            // negation flag is set from BuildNotOption afterwards.
            auto like = NewNode<TSQLExpressionLikeTemplate>(provider, std::move(left));
            like->Negated = BuildNotOption();
            Take(tkLike);
            like->Keyword = "Like";
            like->Pattern = BuildExpression();
            if (Present(tkEscape)) {
                Take(tkEscape);
                like->EscapeChar = BuildExpression();
            }
            return like;
        }
        case 4: {
            auto between = NewNode<TSQLExpressionBetween>(provider, std::move(left));
            between->Negated = BuildNotOption();
            Take(tkBetween);
            between->LowBound = BuildExpression();
            Take(tkAnd);
            between->HighBound = BuildExpression();
            return between;
        }
        default: {
            const bool negated = BuildNotOption();
            Take(tkIn);
            // The guard spans from the opening bracket to the return, covering the closing Take as
            // the exploration's guard covers its Expect.
            TznDepthGuard guard(*this);
            Take(tkOpenBracket);
            std::unique_ptr<TSQLExpressionIn> in;
            // The sub-query is listed first; no query starts but in brackets around a SELECT.
            if (Decide([this] {
                    const int next = PeekKind();
                    if (next == tkSelect) return 0;
                    // QueryInBrackets skips every opening bracket from the next token. "IN
                    // ((SELECT x FROM t))" reaches SELECT and gives 0, while "IN ((1), 2)" reaches
                    // 1 and gives a value list.
                    if (next == tkOpenBracket) return QueryInBrackets(1) ? 0 : 1;
                    if (ExpressionStart.Contains(next)) return 1;
                    GiveUp();
                }) == 0) {
                auto inQuery = NewNode<TSQLExpressionInSubQuery>(provider, std::move(left));
                inQuery->SubQuery = BuildSubquery();
                in = std::move(inQuery);
            } else {
                auto inSet = NewNode<TSQLExpressionInSet>(provider, std::move(left));
                inSet->Values = BuildExpressionList();
                in = std::move(inSet);
            }
            // Set after either branch, so NOT IN works the same for a sub-query and a value list.
            in->Negated = negated;
            Take(tkCloseBracket);
            return in;
        }
    }
}

// [ NOT ]: present when next is NOT, absent only when next is the keyword that follows.
void SQL92ExpressionRules::ExploreNotOption(TznWayPointsList& paths, int following) {
    // The absent branch admits only paths at the keyword itself. A path at any other token is
    // given neither branch by this option.
    const TznKindSet absent{following};
    ExploreOption(paths, TznKindSet{tkNot}, &absent,
                  [this](TznWayPointsList& present) { Expect(present, tkNot); });
}

bool SQL92ExpressionRules::BuildNotOption() {
    // Replay takes NOT only when it is the next token. The caller then takes the keyword itself.
    if (!Present(tkNot)) return false;
    Take(tkNot);
    return true;
}

void SQL92ExpressionRules::ExploreComparisonOperator(TznWayPointsList& paths) {
    ExploreTokenChoice(paths, ComparisonKinds);
}

// ( ALL | SOME | ANY ) "(" subquery ")"
void SQL92ExpressionRules::ExploreQuantifiedSubquery(TznWayPointsList& paths) {
    // The quantifier is one of the three tokens and must be followed by a bracketed sub-query. No
    // unbracketed form is explored.
    ExploreTokenChoice(paths, QuantifierKinds);
    ExploreBracketedSubquery(paths);
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildQuantifiedSubquery(
    std::unique_ptr<TSQLExpressionItem> left, std::string operatorText) {
    // 0 ALL, 1 SOME, 2 ANY, as the node numbers them.
    const int quantifier = TakeTokenChoice(QuantifierKinds);
    auto comparison = NewNode<TSQLExpressionCompWithSubQuery>(GetSyntaxProvider(), std::move(left),
                                                              std::move(operatorText));
    comparison->SubQuery = BuildBracketedSubquery();
    comparison->Quantifier = static_cast<std::uint8_t>(quantifier);
    return comparison;
}

void SQL92ExpressionRules::ExploreBracketedSubquery(TznWayPointsList& paths) {
    // Remembered under its own rule id, since EXISTS, quantified comparisons and other callers can
    // explore it at the same token.
    ExploreRemembered(mrBracketedSubquery, paths,
                      [this](TznWayPointsList& p) { ExploreBracketedSubqueryRule(p); });
}

void SQL92ExpressionRules::ExploreBracketedSubqueryRule(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    // The sub-query's brackets are one nesting level. The guard covers both Expects and the
    // sub-query between them.
    TznDepthGuard guard(*this, paths);
    Expect(paths, tkOpenBracket);
    ExploreSubquery(paths);
    Expect(paths, tkCloseBracket);
}

std::unique_ptr<TSQLSubSelectStatement> SQL92ExpressionRules::BuildBracketedSubquery() {
    // The depth guard mirrors the exploration, so replay nests no deeper than exploring did.
    TznDepthGuard guard(*this);
    Take(tkOpenBracket);
    std::unique_ptr<TSQLSubSelectStatement> subQuery = BuildSubquery();
    Take(tkCloseBracket);
    return subQuery;
}

// ---------------------------------------------------------------- direct mode

void SQL92ExpressionRules::EndDirectBuild() {
    TznBaseParser::EndDirectBuild();
    // Clears the direct-build state. NoChainCursor also invalidates the chain cached by
    // ScanNameChain, so the next build scans again.
    NestedCall = false;
    ChainCursor = NoChainCursor;
}

const SQL92ExpressionRules::TNameChain& SQL92ExpressionRules::ScanNameChain() const {
    // The scan result is cached per token cursor. Repeated calls at the same position return
    // LastChain without peeking again.
    if (ChainCursor == GetTokenCursor()) return LastChain;
    ChainCursor = GetTokenCursor();
    int ahead = 1;
    int dots = 0;
    bool complete = false;
    // Counts identifiers joined by dots. For "a . b . c" then a token that is neither an
    // identifier nor a dot, this gives Dots 2, with Ahead 6 at that token and Complete true. When
    // a dot is followed by a token outside IdentifierStart, Complete is false.
    for (;;) {
        complete = IdentifierStart.Contains(PeekKind(ahead));
        if (complete) ++ahead;
        if (PeekKind(ahead) != tkDot) break;
        ++dots;
        ++ahead;
    }
    LastChain = TNameChain{dots, ahead, complete};
    return LastChain;
}

int SQL92ExpressionRules::PredictQualifiers(int maxDots) const {
    // Outside direct mode qualifiers come from the replayed decisions, so 0 is returned without
    // scanning.
    if (!IsBuildingDirectly()) return 0;
    const TNameChain& chain = ScanNameChain();
    // An incomplete chain or one with more dots than the rule allows cannot be built directly. For
    // "s.t.c" with maxDots 2, the result is 2 qualifiers.
    if (!chain.Complete || chain.Dots > maxDots) GiveUp();
    return chain.Dots;
}

// Callers start at an opening bracket, so depth becomes 1 at once. For "( a ( b ) ) c" starting at
// 1, it returns 7, the position of c. It stops at end of text with that token's position.
int SQL92ExpressionRules::AfterClosingBracket(int ahead) const {
    int depth = 0;
    for (;; ++ahead) {
        const int kind = PeekKind(ahead);
        if (kind == tkOpenBracket) {
            ++depth;
        } else if (kind == tkCloseBracket) {
            if (--depth == 0) return ahead + 1;
        } else if (kind == tkEndOfText) {
            return ahead;
        }
    }
}

// Only leading brackets are skipped. Anything other than SELECT after them, including another
// token inside the brackets, means no query.
bool SQL92ExpressionRules::QueryInBrackets(int ahead) const {
    while (PeekKind(ahead) == tkOpenBracket) ++ahead;
    return PeekKind(ahead) == tkSelect;
}

// ---------------------------------------------------------------- remembered explorations

SQL92ExpressionRules::~SQL92ExpressionRules() {
    // The thread's spare gets the larger Failures storage, up to 65536 entries of capacity. The
    // next statement parsed on this thread then reuses it in EndMeasure instead of allocating.
    std::vector<TFailure>& spare = SpareFailures();
    // A huge statement's table is not kept.
    if (Failures.capacity() > spare.capacity() && Failures.capacity() <= (std::size_t{1} << 16))
        spare.swap(Failures);
}

std::vector<SQL92ExpressionRules::TFailure>& SQL92ExpressionRules::SpareFailures() {
    // One spare per thread, so parsers on different threads never swap storage with each other.
    thread_local std::vector<TFailure> spare;
    return spare;
}

bool SQL92ExpressionRules::Recall(TMemoRule rule, int tokenIndex, TznWayPointsList& paths) {
    const int depth = GetNestingDepth();
    const int tokenCount = GetScanner()->GetTokenCount();
    // Failures is indexed by rule row and tokenIndex + 1, so a tokenIndex of -1 maps to column 0.
    // The bound check keeps the index inside the row.
    if (!Failures.empty() && tokenIndex + 1 < tokenCount) {
        const TFailure& failure =
            Failures[static_cast<std::size_t>(rule * tokenCount + tokenIndex + 1)];
        // A recorded failure is reused only when it was recorded at this nesting depth or deeper.
        if (failure.Depth >= depth) {
            // What the failed exploration looked at and how deep it went count as looked at
            // and entered here, as exploring again would.
            if (failure.Examined > GetExaminedIndex()) SetExaminedIndex(failure.Examined);
            if (depth + failure.Rise > GetPeakNestingDepth())
                SetPeakNestingDepth(depth + failure.Rise);
            NoteFailedExpect(failure.Furthest);
            paths.Clear();
            return true;
        }
    }
    // Without Shortcuts only the per-statement failure table is used. The grammar-wide memo is
    // skipped.
    if (!Shortcuts) return false;
    if (Memo == nullptr) {
        // The memo is looked up by the dynamic type, so each grammar class gets its own table. It
        // is fetched once per parser.
        Memo = &TznExploreMemo::ForGrammar(typeid(*this));
        UseExploreMemo(*Memo);
    }
    const TznExploreMemo::TOutcome* outcome =
        Memo->Find(MemoKey(rule), tokenIndex, [this](int index) { return KindAt(index); });
    // An outcome whose exploration would now pass the nesting limit is explored, to raise.
    if (outcome == nullptr || depth + outcome->Rise > GetMaxNestingDepth()) return false;
    // Step counting stays as if each path had been explored: 40 recorded steps times 3 paths
    // counts 120.
    CountExploreSteps(static_cast<long long>(outcome->Steps) * paths.GetCount(), paths);
    // Furthest is stored relative to the start token, with 0 meaning no failed Expect beyond it.
    if (outcome->Furthest > 0) NoteFailedExpect(tokenIndex + outcome->Furthest);
    if (depth + outcome->Rise > GetPeakNestingDepth()) SetPeakNestingDepth(depth + outcome->Rise);
    // Paths that stand at one token before the same kinds go through a rule side by side.
    LayRecordedPaths(paths, *outcome, tokenIndex);
    return true;
}

SQL92ExpressionRules::TMeasure SQL92ExpressionRules::BeginMeasure(int tokenIndex) {
    // The caller's counters are saved so that EndMeasure can restore them after this rule's own
    // values have been read.
    const TMeasure measure{GetExaminedIndex(), GetFurthestTokenIndex(), GetPeakNestingDepth(),
                           GetNestingDepth(), GetExploreSteps()};
    // The counters are reset so that, when the rule ends, they hold only what this rule examined,
    // failed at and nested to.
    SetExaminedIndex(tokenIndex);
    SetFurthestTokenIndex(-1);
    SetPeakNestingDepth(measure.Depth);
    return measure;
}

void SQL92ExpressionRules::EndMeasure(TMemoRule rule, int tokenIndex, const TMeasure& measure,
                                      TznPointIndex start, const TznWayPointsList& paths) {
    const int examined = GetExaminedIndex();
    const int furthest = GetFurthestTokenIndex();
    // Rise is how far this rule nested above its starting depth. Recall adds it to its own depth
    // to check the limit and the peak.
    const int rise = GetPeakNestingDepth() - measure.Depth;
    const long long steps = GetExploreSteps() - measure.Steps;
    // Each counter is merged back as the larger of the caller's value and the rule's, so the
    // caller sees the same totals as without the reset.
    SetExaminedIndex(std::max(measure.Examined, examined));
    SetFurthestTokenIndex(std::max(measure.Furthest, furthest));
    SetPeakNestingDepth(std::max(measure.Peak, measure.Depth + rise));

    const int tokenCount = GetScanner()->GetTokenCount();
    // No surviving path means the rule failed at this token. The bound matches the one Recall
    // checks before reading the table.
    if (paths.IsEmpty() && tokenIndex + 1 < tokenCount) {
        // Most statements have no failed rule at all: they allocate nothing.
        if (Failures.empty()) {
            // The table takes the thread's spare storage and is reset to mrCount × tokenCount
            // empty entries, so a 100-token statement gets mrCount × 100 entries.
            Failures.swap(SpareFailures());
            Failures.assign(static_cast<std::size_t>(mrCount * tokenCount), TFailure{});
        }
        TFailure& failure = Failures[static_cast<std::size_t>(rule * tokenCount + tokenIndex + 1)];
        // Repeated failures of one rule at one token merge by maximum, keeping the deepest depth,
        // furthest failure, furthest examined token and largest rise.
        if (measure.Depth > failure.Depth) failure.Depth = measure.Depth;
        failure.Furthest = std::max(failure.Furthest, furthest);
        failure.Examined = std::max(failure.Examined, examined);
        failure.Rise = std::max(failure.Rise, rise);
    }

    // Memo recording is skipped without Shortcuts or a start point. It is also skipped when the
    // rule looked at no token past its start, looked further than MaxWindow, or took more than
    // 1,048,576 steps.
    if (!Shortcuts || start == znNoPoint || examined <= tokenIndex ||
        examined - tokenIndex > TznExploreMemo::MaxWindow || steps > (1 << 20))
        return;
    if (Memo == nullptr) {
        Memo = &TznExploreMemo::ForGrammar(typeid(*this));
        UseExploreMemo(*Memo);
    }
    // The window is gathered only once it is known to be worth keeping.
    const TznBaseScanner& scanner = *GetScanner();
    const int count = examined - tokenIndex;
    auto kindAt = [&scanner, tokenIndex](int i) { return scanner.GetToken(tokenIndex + 1 + i).Kind; };
    // Returns early unless SeenBefore reports this rule and window, so a window met once costs no
    // copying.
    if (!Memo->SeenBefore(MemoKey(rule), count, kindAt)) return;
    std::vector<int>& window = Memo->WindowScratch;
    window.clear();
    for (int i = 0; i < count; ++i) window.push_back(kindAt(i));
    // Each path read back to the start point; a path that does not lead there (a rule that
    // moved its start point) is not kept.
    TznPathArena& arena = GetArena();
    // Recorded paths are offsets from the start point, so a start point at another token gives no
    // usable outcome.
    if (arena.GetTokenIndex(start) != tokenIndex) return;
    std::vector<std::int32_t>& data = Memo->DataScratch;
    data.clear();
    for (TznPointIndex last : paths) {
        // Remembered points inside the outcome are read as the points they stand for.
        MaterializePath(last, start);
        const std::size_t at = data.size();
        // Each path is laid out as its point count followed by pairs. The placeholder is filled in
        // once the points are counted.
        data.push_back(0);
        int points = 0;
        TznPointIndex point = last;
        for (; point != start && point != znNoPoint; point = arena.GetPrev(point)) {
            // A path longer than 256 points abandons the whole recording, not just that path.
            if (++points > 256) return;
            data.push_back(arena.GetTokenIndex(point) - tokenIndex);
            data.push_back(arena.GetState(point));
        }
        // The walk reached the beginning of the path without meeting start, so the path does not
        // lead back to it.
        if (point != start) return;
        data[at] = points;
        // The pairs were pushed from the last point backwards as offset, state. Reversing yields
        // state, offset from the first point on: points (1, A) then (2, B) are pushed as 2, B, 1,
        // A and stored as A, 1, B, 2.
        std::reverse(data.begin() + static_cast<std::ptrdiff_t>(at) + 1, data.end());
    }
    TznExploreMemo::TOutcome outcome;
    // The step limit checked above keeps steps far inside 32 bits.
    outcome.Steps = static_cast<std::int32_t>(steps);
    // Stored relative to the start token, with 0 when no failed Expect lay beyond it. Recall adds
    // tokenIndex back.
    outcome.Furthest = furthest > tokenIndex ? furthest - tokenIndex : 0;
    outcome.Rise = rise;
    outcome.PathCount = paths.GetCount();
    Memo->Record(MemoKey(rule), window, outcome, data);
}
