// Lookahead sets of the SQL-92 grammar: which token kinds may begin a name, an alias, an
// expression, a join or a predicate. Every option, choice and repetition filters on them before
// it marks, so that paths which cannot continue are dropped before they cost a point.
#pragma once

#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znParser.h"

namespace sql92 {

inline constexpr TznKindSet AggregateWords{tkAvg, tkMin, tkMax, tkSum, tkCount};
inline constexpr TznKindSet IdentifierStart =
    AggregateWords + TznKindSet{tkIdentifier, tkDelimitedIdentifier};
inline constexpr TznKindSet NameStart = IdentifierStart + TznKindSet{tkDot};
inline constexpr TznKindSet AliasStart = IdentifierStart + TznKindSet{tkString};
inline constexpr TznKindSet ExpressionStart =
    NameStart + TznKindSet{tkPlus,          tkMinus,        tkTilde,       tkOpenBracket,
                           tkColon,         tkQuestionMark, tkCase,        tkCast,
                           tkCurrentTimestamp, tkCurrentUser, tkSessionUser, tkSystemUser,
                           tkNull,          tkIntegerNumber, tkRealNumber,  tkString,
                           tkHexNumber,     tkEscapeLiteral};
inline constexpr TznKindSet JoinStart{tkComma, tkCross, tkJoin, tkInner, tkLeft, tkRight, tkFull};
inline constexpr TznKindSet ComparisonStart{tkEquals,    tkNotEqual,     tkBangEqual,
                                            tkLessEqual, tkNotGreater,   tkLess,
                                            tkGreaterEqual, tkNotLess,   tkGreater};
inline constexpr TznKindSet PredicateStart =
    ComparisonStart + TznKindSet{tkNot, tkIs, tkLike, tkBetween, tkIn};

}  // namespace sql92
