// Value expressions of the SQL-92 grammar: "+" and "-" over "*", "/" and "%" over the prefix
// signs, and the primaries: brackets, literals, column references of up to five parts,
// aggregates, function calls, scalar sub-queries, CASE, CAST, niladic functions and parameters.
// Binary operators are left-associative because each repetition step wraps the result so far.
#include <utility>

#include "sqlengine/SQL92ParsExpr.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znStatements.h"

using namespace sql92;

namespace {

constexpr TznKindSet AdditiveOperators{tkPlus, tkMinus};
constexpr TznKindSet MultiplicativeOperators{tkAsterisk, tkSlash, tkPercent};
constexpr TznKindSet SignOperators{tkPlus, tkMinus, tkTilde};
// expression-start without the three signs: what a primary may begin with.
constexpr TznKindSet PrimaryStart =
    NameStart +
    TznKindSet{tkOpenBracket,      tkColon,       tkQuestionMark, tkCase,       tkCast,
               tkCurrentTimestamp, tkCurrentUser, tkSessionUser,  tkSystemUser, tkNull,
               tkIntegerNumber,    tkRealNumber,  tkString,       tkHexNumber,  tkEscapeLiteral};
constexpr TznKindSet LiteralStart{tkIntegerNumber, tkRealNumber, tkEscapeLiteral,
                                  tkHexNumber,     tkString,     tkNull};
constexpr TznKindSet NiladicStart{tkCurrentTimestamp, tkCurrentUser, tkSessionUser, tkSystemUser};
constexpr TznKindSet ValueAggregates{tkAvg, tkMin, tkMax, tkSum};
constexpr TznKindSet CountArgumentStart = ExpressionStart + TznKindSet{tkAll, tkDistinct};
constexpr TznKindSet CaseEnd{tkElse, tkEnd};

constexpr int AdditiveKinds[] = {tkPlus, tkMinus};
constexpr int MultiplicativeKinds[] = {tkAsterisk, tkSlash, tkPercent};
constexpr int SignKinds[] = {tkMinus, tkPlus, tkTilde};
constexpr int LiteralKinds[] = {tkIntegerNumber, tkRealNumber, tkNull,
                                tkString,        tkHexNumber,  tkEscapeLiteral};
constexpr int ValueAggregateKinds[] = {tkAvg, tkMax, tkMin, tkSum};
constexpr int NiladicKinds[] = {tkCurrentTimestamp, tkCurrentUser, tkSessionUser, tkSystemUser};

// The filters of the choices' alternatives, in their order.
constexpr TznKindSet FactorFilters[] = {SignOperators, PrimaryStart};
constexpr TznKindSet PrimaryFilters[] = {
    TznKindSet{tkOpenBracket}, LiteralStart,          NameStart,
    AggregateWords,            NameStart,             TznKindSet{tkOpenBracket},
    TznKindSet{tkCase},        TznKindSet{tkCast},    NiladicStart,
    TznKindSet{tkQuestionMark}, TznKindSet{tkColon}};
constexpr TznKindSet ColumnPartFilters[] = {IdentifierStart, TznKindSet{tkDot}};

}  // namespace

// ---------------------------------------------------------------- entry operations

void SQL92ExpressionRules::ExploreExpression(TznWayPointsList& paths) {
    ExploreRemembered(mrExpression, paths,
                      [this](TznWayPointsList& p) { ExploreAdditiveExpression(p); });
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildExpression() {
    if (!IsBuildingDirectly()) return BuildAdditiveExpression();
    // Building directly, each level's decision is a test of the next token: one loop makes
    // them all instead of a call and a test per level for every operand, most of which are a
    // bare column or literal. The tree and the tokens taken are those of the levels below.
    auto factor = [this] {
        return SignOperators.Contains(PeekKind()) ? BuildFactor() : BuildPrimary();
    };
    std::unique_ptr<TSQLExpressionItem> result = factor();
    int next = PeekKind();
    if (!AdditiveOperators.Contains(next) && !MultiplicativeOperators.Contains(next))
        return result;
    // The operator at the next token over left and the factor after it.
    auto binary = [&](std::unique_ptr<TSQLExpressionItem> left) {
        Take(next);
        auto node = NewNode<TSQLExpressionOperatorBinary>(
            GetSyntaxProvider(), std::move(left), std::string(GetCurrentToken()->Text), nullptr);
        node->RightOperand = factor();
        next = PeekKind();
        return node;
    };
    // A term: a left-associative run of "*", "/" and "%", which bind first.
    auto term = [&](std::unique_ptr<TSQLExpressionItem> left) {
        while (MultiplicativeOperators.Contains(next)) left = binary(std::move(left));
        return left;
    };
    result = term(std::move(result));
    while (AdditiveOperators.Contains(next)) {
        auto node = binary(std::move(result));
        node->RightOperand = term(std::move(node->RightOperand));
        result = std::move(node);
    }
    return result;
}

// ---------------------------------------------------------------- operators

// term { ( "+" | "-" ) term }
void SQL92ExpressionRules::ExploreAdditiveExpression(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreTerm(paths);
    ExploreRepetition(paths, AdditiveOperators, nullptr, [this](TznWayPointsList& item) {
        ExploreTokenChoice(item, AdditiveKinds);
        ExploreTerm(item);
    });
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildAdditiveExpression() {
    std::unique_ptr<TSQLExpressionItem> result = BuildTerm();
    // Nothing after an expression starts with "+" or "-".
    while (PresentIn(AdditiveOperators)) {
        TakeTokenChoice(AdditiveKinds);
        auto binary = NewNode<TSQLExpressionOperatorBinary>(
            GetSyntaxProvider(), std::move(result), std::string(GetCurrentToken()->Text), nullptr);
        binary->RightOperand = BuildTerm();
        result = std::move(binary);
    }
    return result;
}

// factor { ( "*" | "/" | "%" ) factor }
void SQL92ExpressionRules::ExploreTerm(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreFactor(paths);
    ExploreRepetition(paths, MultiplicativeOperators, nullptr, [this](TznWayPointsList& item) {
        ExploreTokenChoice(item, MultiplicativeKinds);
        ExploreFactor(item);
    });
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildTerm() {
    std::unique_ptr<TSQLExpressionItem> result = BuildFactor();
    // Nothing after an expression starts with "*", "/" or "%".
    while (PresentIn(MultiplicativeOperators)) {
        TakeTokenChoice(MultiplicativeKinds);
        auto binary = NewNode<TSQLExpressionOperatorBinary>(
            GetSyntaxProvider(), std::move(result), std::string(GetCurrentToken()->Text), nullptr);
        binary->RightOperand = BuildFactor();
        result = std::move(binary);
    }
    return result;
}

// ( "-" | "+" | "~" ) factor | primary
void SQL92ExpressionRules::ExploreFactor(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths, FactorFilters);
    if (choice.Take(0, SignOperators)) {
        // A run of signs nests one level per sign.
        TznDepthGuard guard(*this, choice.Paths());
        ExploreTokenChoice(choice.Paths(), SignKinds);
        ExploreFactor(choice.Paths());
        choice.Keep();
    }
    if (choice.Take(1, PrimaryStart)) {
        ExplorePrimary(choice.Paths());
        choice.Keep();
    }
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildFactor() {
    if (Decide([this] { return SignOperators.Contains(PeekKind()) ? 0 : 1; }) == 1)
        return BuildPrimary();
    TznDepthGuard guard(*this);
    TakeTokenChoice(SignKinds);
    auto prefix = NewNode<TSQLExpressionOperatorPrefix>(GetSyntaxProvider(),
                                                        std::string(GetCurrentToken()->Text));
    prefix->Operand = BuildFactor();
    return prefix;
}

int SQL92ExpressionRules::NameChainFailure(const TznWayPointsList& paths, int kind) {
    // Before a chain of up to three names joined by single dots that neither "." nor kind
    // follows, every way through the object name stops at or before the token after the chain,
    // where the longest one fails expecting kind: all paths die and that token is the furthest.
    if (paths.IsEmpty()) return -1;
    int furthest = -1;
    for (TznPointIndex path : paths) {
        int index = GetArena().GetTokenIndex(path) + 1;
        int parts = 0;
        while (parts < 4 && IdentifierStart.Contains(KindAt(index))) {
            ++parts;
            if (KindAt(index + 1) != tkDot) break;
            index += 2;
        }
        const int after = KindAt(index + 1);
        if (parts == 0 || parts == 4 || after == tkDot || after == kind ||
            !IdentifierStart.Contains(KindAt(index)))
            return -1;
        if (index + 1 > furthest) furthest = index + 1;
    }
    return furthest;
}

// ---------------------------------------------------------------- primaries

void SQL92ExpressionRules::ExplorePrimary(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    // Names that no bracket follows are no function call: that alternative's paths would all
    // die at the token after the name, so it is left out and the failure noted, and the
    // column reference runs alone on the paths. Its nesting level starts at the "(", which
    // those paths never reach, and an aggregate word is never a function's name.
    unsigned disabled = 0;
    if (Shortcuts && !AnyNextIn(paths, AggregateWords)) {
        const int furthest = NameChainFailure(paths, tkOpenBracket);
        if (furthest >= 0) {
            NoteFailedExpect(furthest);
            disabled = 1U << 4;
        }
    }
    TznChoice choice(*this, paths, PrimaryFilters, disabled);
    TznWayPointsList& alt = choice.Paths();
    if (choice.Take(0, TznKindSet{tkOpenBracket})) {  // "(" expression ")"
        TznDepthGuard guard(*this, alt);
        Expect(alt, tkOpenBracket);
        ExploreExpression(alt);
        Expect(alt, tkCloseBracket);
        choice.Keep();
    }
    if (choice.Take(1, LiteralStart)) {
        ExploreLiteral(alt);
        choice.Keep();
    }
    if (choice.Take(2, NameStart)) {
        ExploreColumnReference(alt);
        choice.Keep();
    }
    if (choice.Take(3, AggregateWords)) {
        ExploreAggregate(alt);  // nests at its "("
        choice.Keep();
    }
    // A function name never starts with an aggregate word: name-start, then those five
    // dropped (both filters are per-path tests, so their order changes nothing).
    if (disabled == 0 && choice.Take(4, NameStart, AggregateWords)) {
        NestedCall = true;
        ExploreFunctionCall(alt);
        choice.Keep();
    }
    if (choice.Take(5, TznKindSet{tkOpenBracket})) {  // "(" subquery ")"
        ExploreBracketedSubquery(alt);
        choice.Keep();
    }
    if (choice.Take(6, TznKindSet{tkCase})) {
        TznDepthGuard guard(*this, alt);
        ExploreCaseExpression(alt);
        choice.Keep();
    }
    if (choice.Take(7, TznKindSet{tkCast})) {
        TznDepthGuard guard(*this, alt);
        ExploreCastExpression(alt);
        choice.Keep();
    }
    if (choice.Take(8, NiladicStart)) {
        ExploreTokenChoice(alt, NiladicKinds);
        choice.Keep();
    }
    if (choice.Take(9, TznKindSet{tkQuestionMark})) {  // "?" [ integer-token ]
        Expect(alt, tkQuestionMark);
        ExploreOption(alt, TznKindSet{tkIntegerNumber}, nullptr,
                      [this](TznWayPointsList& number) { Expect(number, tkIntegerNumber); });
        choice.Keep();
    }
    if (choice.Take(10, TznKindSet{tkColon})) {  // ":" identifier
        Expect(alt, tkColon);
        ExploreIdentifier(alt);
        choice.Keep();
    }
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildPrimary() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    switch (Decide([this] {
        const int next = PeekKind();
        switch (next) {
            // Brackets around a value are listed first; no value starts with SELECT.
            case tkOpenBracket: return PeekKind(2) == tkSelect ? 5 : 0;
            case tkCase: return 6;
            case tkCast: return 7;
            case tkQuestionMark: return 9;
            case tkColon: return 10;
            default: break;
        }
        if (LiteralStart.Contains(next)) return 1;
        if (NiladicStart.Contains(next)) return 8;
        if (!NameStart.Contains(next)) GiveUp();
        // A column is listed before an aggregate or a call, and nothing after a value is a
        // "(": a name that one follows is the aggregate or the call.
        if (PeekKind(ScanNameChain().After) != tkOpenBracket) return 2;
        return AggregateWords.Contains(next) ? 3 : 4;
    })) {
        case 0: {
            TznDepthGuard guard(*this);
            Take(tkOpenBracket);
            auto brackets = NewNode<TSQLExpressionBrackets>(provider, BuildExpression());
            Take(tkCloseBracket);
            return brackets;
        }
        case 1:
            return BuildLiteral();
        case 2:
            return NewNode<TSQLExpressionColumn>(provider, BuildColumnReference());
        case 3:
            return BuildAggregate();
        case 4:
            NestedCall = true;
            return NewNode<TSQLExpressionFunction>(provider, BuildFunctionCall());
        case 5:
            return NewNode<TSQLExpressionSelect>(provider, BuildBracketedSubquery());
        case 6: {
            TznDepthGuard guard(*this);
            return BuildCaseExpression();
        }
        case 7: {
            TznDepthGuard guard(*this);
            return BuildCastExpression();
        }
        case 8:
            TakeTokenChoice(NiladicKinds);
            return NewNode<TSQLExpressionParameterlessFunction>(
                provider, std::string(GetCurrentToken()->Text));
        case 9: {
            Take(tkQuestionMark);
            auto parameter = NewNode<TSQLExpressionParameter>(provider);
            if (Present(tkIntegerNumber)) {
                Take(tkIntegerNumber);
                parameter->Name = std::string(GetCurrentToken()->Text);
            }
            return parameter;
        }
        default: {
            Take(tkColon);
            const std::string_view name = BuildIdentifier();
            return NewNode<TSQLExpressionParameterColon>(provider, std::string(name));
        }
    }
}

// integer-token | real-token | NULL | string-token | hex-token | escape-token, kept as typed.
void SQL92ExpressionRules::ExploreLiteral(TznWayPointsList& paths) {
    ExploreTokenChoice(paths, LiteralKinds);
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildLiteral() {
    auto constant = NewNode<TSQLExpressionConstant>(GetSyntaxProvider());
    TakeTokenChoice(LiteralKinds);
    constant->Value = std::string(GetCurrentToken()->Text);
    return constant;
}

// ---------------------------------------------------------------- column references

void SQL92ExpressionRules::AddCurrentNamePart(TSQLQualifiedName& name,
                                              std::string_view text) const {
    const int kind = GetCurrentToken()->Kind;
    name.AddReadInnerPart(text, kind == tkDelimitedIdentifier || kind == tkString,
                          kind == tkIdentifier || AggregateWords.Contains(kind));
}

// [ [ [ [ part "." ] part "." ] part "." ] identifier "." ] identifier. The options nest:
// level 1 is the outermost (its body ends with the identifier qualifier), level 4 the
// innermost; a part of levels 2 to 4 may be empty where two dots meet.
void SQL92ExpressionRules::ExploreColumnReference(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreColumnQualifier(paths, 1);
    ExploreIdentifier(paths);
}

std::unique_ptr<TSQLObjectColumn> SQL92ExpressionRules::BuildColumnReference() {
    auto column = NewNode<TSQLObjectColumn>(GetSyntaxProvider());
    // A level for every dot: nothing after a column is a ".".
    BuildColumnQualifier(*column, 1, PredictQualifiers(4));
    AddCurrentNamePart(*column, BuildIdentifier());
    return column;
}

void SQL92ExpressionRules::ExploreColumnQualifier(TznWayPointsList& paths, int level) {
    // Levels 1 and 2 are absent only before an identifier (what follows them cannot be
    // empty); levels 3 and 4 also before the "." of an empty part.
    const TznKindSet& absent = level <= 2 ? IdentifierStart : NameStart;
    ExploreOption(paths, NameStart, &absent, [this, level](TznWayPointsList& present) {
        // Present here, the name has at least level dots before its last part. Before a chain
        // of at most level names joined by single dots, every way through this body and the
        // levels around it reads names and dots in turn and dies by the token after the chain,
        // the longest one expecting a "." there: setting each path on the chain's last name and
        // failing that Expect has the same outcome without exploring the inner options. A
        // column of one or two parts is nearly every column.
        if (Shortcuts && ChainShorterThanQualifiers(present, level)) {
            Expect(present, tkDot);
            return;
        }
        if (level < 4) ExploreColumnQualifier(present, level + 1);
        if (level == 1)
            ExploreIdentifier(present);
        else
            ExploreColumnPart(present);
        Expect(present, tkDot);
    });
}

bool SQL92ExpressionRules::ChainShorterThanQualifiers(TznWayPointsList& paths, int level) {
    for (TznPointIndex path : paths) {
        int index = GetArena().GetTokenIndex(path) + 1;
        int names = 0;
        while (IdentifierStart.Contains(KindAt(index))) {
            ++names;
            if (names > level || KindAt(index + 1) != tkDot) break;
            index += 2;
        }
        if (names == 0 || names > level || !IdentifierStart.Contains(KindAt(index)))
            return false;
    }
    // Mark gave each path a point of its own, so moving it moves no other path.
    for (TznPointIndex path : paths) {
        int index = GetArena().GetTokenIndex(path) + 1;
        while (KindAt(index + 1) == tkDot) index += 2;
        GetArena().SetTokenIndex(path, index);
    }
    return true;
}

void SQL92ExpressionRules::BuildColumnQualifier(TSQLObjectColumn& column, int level,
                                                int qualifiers) {
    if (Decide([level, qualifiers] { return level <= qualifiers ? 1 : 0; }) == 0) return;
    if (level < 4) BuildColumnQualifier(column, level + 1, qualifiers);
    if (level == 1) {
        AddCurrentNamePart(column, BuildIdentifier());
    } else {
        BuildColumnPart(column);
    }
    Take(tkDot);
}

// identifier | nothing
void SQL92ExpressionRules::ExploreColumnPart(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths, ColumnPartFilters);
    if (choice.Take(0, IdentifierStart)) {
        ExploreIdentifier(choice.Paths());
        choice.Keep();
    }
    if (choice.Take(1, TznKindSet{tkDot})) choice.Keep();
}

void SQL92ExpressionRules::BuildColumnPart(TSQLObjectColumn& column) {
    if (Decide([this] { return PeekKind() == tkDot ? 1 : 0; }) == 0) {
        AddCurrentNamePart(column, BuildIdentifier());
    } else {
        column.AddInnerPart(std::string());
    }
}

// ---------------------------------------------------------------- aggregates

// ( AVG | MAX | MIN | SUM ) "(" prefix expression ")"
// | COUNT "(" ( "*" | prefix expression ) ")"
void SQL92ExpressionRules::ExploreAggregate(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths);
    TznWayPointsList& alt = choice.Paths();
    if (choice.Take(0, ValueAggregates)) {
        ExploreTokenChoice(alt, ValueAggregateKinds);
        Expect(alt, tkOpenBracket);
        TznDepthGuard guard(*this, alt);
        ExploreAggregateArgument(alt);
        Expect(alt, tkCloseBracket);
        choice.Keep();
    }
    if (choice.Take(1, TznKindSet{tkCount})) {
        Expect(alt, tkCount);
        Expect(alt, tkOpenBracket);
        TznDepthGuard guard(*this, alt);
        if (!alt.IsEmpty()) {
            TznChoice argument(*this, alt);
            if (argument.Take(0, TznKindSet{tkAsterisk})) {
                Expect(argument.Paths(), tkAsterisk);
                argument.Keep();
            }
            if (argument.Take(1, CountArgumentStart)) {
                ExploreAggregateArgument(argument.Paths());
                argument.Keep();
            }
        }
        Expect(alt, tkCloseBracket);
        choice.Keep();
    }
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildAggregate() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    if (Decide([this] { return PeekKind() == tkCount ? 1 : 0; }) == 0) {
        TakeTokenChoice(ValueAggregateKinds);
        auto aggregate = NewNode<TSQLExpressionAggregate1ParamWPrefix>(
            provider, std::string(GetCurrentToken()->Text));
        TznDepthGuard guard(*this);
        Take(tkOpenBracket);
        BuildAggregateArgument(*aggregate);
        Take(tkCloseBracket);
        return aggregate;
    }
    Take(tkCount);
    std::string name(GetCurrentToken()->Text);
    TznDepthGuard guard(*this);
    Take(tkOpenBracket);
    std::unique_ptr<TSQLExpressionItem> result;
    if (Decide([this] { return PeekKind() == tkAsterisk ? 0 : 1; }) == 0) {
        Take(tkAsterisk);
        result = NewNode<TSQLExpressionAggregate>(provider, std::move(name));
    } else {
        auto aggregate = NewNode<TSQLExpressionAggregate1ParamWPrefix>(provider, std::move(name));
        BuildAggregateArgument(*aggregate);
        result = std::move(aggregate);
    }
    Take(tkCloseBracket);
    return result;
}

// ( nothing | ALL | DISTINCT ) expression
void SQL92ExpressionRules::ExploreAggregateArgument(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    {
        TznChoice prefix(*this, paths);
        if (prefix.Take(0, ExpressionStart)) prefix.Keep();
        if (prefix.Take(1, TznKindSet{tkAll})) {
            Expect(prefix.Paths(), tkAll);
            prefix.Keep();
        }
        if (prefix.Take(2, TznKindSet{tkDistinct})) {
            Expect(prefix.Paths(), tkDistinct);
            prefix.Keep();
        }
    }
    ExploreExpression(paths);
}

void SQL92ExpressionRules::BuildAggregateArgument(TSQLExpressionAggregate1ParamWPrefix& aggregate) {
    switch (Decide([this] {
        const int next = PeekKind();
        return next == tkAll ? 1 : next == tkDistinct ? 2 : 0;
    })) {
        case 1:
            Take(tkAll);  // the default, not kept
            break;
        case 2:
            Take(tkDistinct);
            aggregate.Prefix = TSQLExpressionAggregate1ParamWPrefix::PrefixDistinct;
            break;
        default:
            break;
    }
    aggregate.Argument = BuildExpression();
}

// ---------------------------------------------------------------- CASE, CAST, lists

// CASE ( expression WHEN expression THEN expression { WHEN expression THEN expression }
//      | WHEN search-condition THEN expression { WHEN search-condition THEN expression } )
//      [ ELSE expression ] END
void SQL92ExpressionRules::ExploreCaseExpression(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    Expect(paths, tkCase);
    if (!paths.IsEmpty()) {
        TznChoice choice(*this, paths);
        TznWayPointsList& alt = choice.Paths();
        auto simplePair = [this](TznWayPointsList& pair) {
            Expect(pair, tkWhen);
            ExploreExpression(pair);
            Expect(pair, tkThen);
            ExploreExpression(pair);
        };
        auto searchedPair = [this](TznWayPointsList& pair) {
            Expect(pair, tkWhen);
            ExploreSearchCondition(pair);
            Expect(pair, tkThen);
            ExploreExpression(pair);
        };
        if (choice.Take(0, ExpressionStart)) {
            ExploreExpression(alt);
            simplePair(alt);
            ExploreRepetition(alt, TznKindSet{tkWhen}, &CaseEnd, simplePair);
            choice.Keep();
        }
        if (choice.Take(1, TznKindSet{tkWhen})) {
            searchedPair(alt);
            ExploreRepetition(alt, TznKindSet{tkWhen}, &CaseEnd, searchedPair);
            choice.Keep();
        }
    }
    const TznKindSet elseAbsent{tkEnd};
    ExploreOption(paths, TznKindSet{tkElse}, &elseAbsent, [this](TznWayPointsList& present) {
        Expect(present, tkElse);
        ExploreExpression(present);
    });
    Expect(paths, tkEnd);
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildCaseExpression() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    auto caseNode = NewNode<TSQLExpressionCaseFunction>(provider);
    Take(tkCase);
    const bool simple = Decide([this] { return PeekKind() == tkWhen ? 1 : 0; }) == 0;
    if (simple) caseNode->Operand = BuildExpression();
    do {
        auto pair = NewNode<TSQLCaseFunctionItem>(provider);
        TSQLCaseFunctionItem& item = *pair;
        caseNode->AddItem(std::move(pair));
        Take(tkWhen);
        item.WhenExpression = simple ? BuildExpression() : BuildSearchCondition();
        Take(tkThen);
        item.ThenExpression = BuildExpression();
    } while (Present(tkWhen));  // ELSE or END follow the pairs, never WHEN
    if (Present(tkElse)) {
        Take(tkElse);
        caseNode->ElseExpression = BuildExpression();
    }
    Take(tkEnd);
    return caseNode;
}

// CAST "(" expression AS data-type ")"
void SQL92ExpressionRules::ExploreCastExpression(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    Expect(paths, tkCast);
    Expect(paths, tkOpenBracket);
    ExploreExpression(paths);
    Expect(paths, tkAs);
    ExploreDataType(paths);
    Expect(paths, tkCloseBracket);
}

std::unique_ptr<TSQLExpressionItem> SQL92ExpressionRules::BuildCastExpression() {
    auto cast = NewNode<TSQLExpressionCast>(GetSyntaxProvider());
    Take(tkCast);
    Take(tkOpenBracket);
    cast->Operand = BuildExpression();
    Take(tkAs);
    cast->TargetType = BuildDataType();
    Take(tkCloseBracket);
    return cast;
}

// expression { "," expression }
void SQL92ExpressionRules::ExploreExpressionList(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreExpression(paths);
    ExploreRepetition(paths, TznKindSet{tkComma}, nullptr, [this](TznWayPointsList& item) {
        Expect(item, tkComma);
        ExploreExpression(item);
    });
}

std::unique_ptr<TSQLExpressionsList> SQL92ExpressionRules::BuildExpressionList() {
    auto list = NewNode<TSQLExpressionsList>(GetSyntaxProvider());
    list->Add(BuildExpression());
    // Only ")" follows the list.
    while (Present(tkComma)) {
        Take(tkComma);
        list->Add(BuildExpression());
    }
    return list;
}
