// Name rules of the SQL-92 parser: identifiers, aliases, dotted object names and function
// calls. The builders here decide how a quoted name in the text becomes the bare name in the
// tree, which is what lets every name the builder writes read back as the same name.
#include "sqlengine/SQL92Pars.h"

#include <optional>
#include <utility>

#include "sqlengine/znExpressions.h"
#include "sqlengine/znStatements.h"

using namespace sql92;

namespace {

constexpr TznKindSet IdentifierToken{tkIdentifier};
constexpr TznKindSet DelimitedToken{tkDelimitedIdentifier};
constexpr TznKindSet StringToken{tkString};
constexpr TznKindSet Dot{tkDot};
constexpr TznKindSet AsWord{tkAs};
constexpr TznKindSet Comma{tkComma};
constexpr TznKindSet CloseBracket{tkCloseBracket};
// The aggregate words as the identifier rule numbers them.
constexpr int AggregateWordKinds[] = {tkAvg, tkMax, tkMin, tkSum, tkCount};

// The name a quoted token stands for: without its first and last character, and with a doubled
// quote character inside undoubled, since the writer doubles it again. Square brackets have no
// doubling. Returns false when nothing is doubled, so the caller can keep a view of the text.
bool Unquote(std::string_view text, std::string& name) {
    const std::string_view inner = text.substr(1, text.size() - 2);
    const char quote = text.front();
    if (quote == '[' || inner.find(quote) == std::string_view::npos) return false;
    name.clear();
    name.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        name += inner[i];
        if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- identifier
// identifier-token | delimited-identifier-token | aggregate-word

void SQL92Parser::ExploreIdentifier(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    // The alternatives are told apart by the next token alone. When every path has the same
    // one, the decisions are recorded on the list itself.
    const int next = NextKind(paths.First());
    const bool same = GetShortcuts() && !AnyNextOtherThan(paths, next);
    if (same) {
        int choice = 2, word = -1;
        switch (next) {
            case tkIdentifier: choice = 0; break;
            case tkDelimitedIdentifier: choice = 1; break;
            case tkAvg: word = 0; break;
            case tkMax: word = 1; break;
            case tkMin: word = 2; break;
            case tkSum: word = 3; break;
            case tkCount: word = 4; break;
            default:
                paths.Clear();
                return;
        }
        Mark(paths, choice);
        if (word >= 0) Mark(paths, word);
        Expect(paths, next);
        return;
    }
    Choice(
        paths, 3,
        [](int k) {
            return k == 0 ? &IdentifierToken : k == 1 ? &DelimitedToken : &AggregateWords;
        },
        [this](int k, TznWayPointsList& p) {
            if (k == 0)
                Expect(p, tkIdentifier);
            else if (k == 1)
                Expect(p, tkDelimitedIdentifier);
            else
                TokenChoice(p, {tkAvg, tkMax, tkMin, tkSum, tkCount});
        });
}

std::string_view SQL92Parser::BuildIdentifier() {
    const int choice = Decide([this] {
        const int next = PeekKind();
        if (next == tkIdentifier) return 0;
        if (next == tkDelimitedIdentifier) return 1;
        if (AggregateWords.Contains(next)) return 2;
        GiveUp();
    });
    if (choice == 2) {
        TakeTokenChoice(AggregateWordKinds);  // the text is kept as typed
        return GetCurrentToken()->Text;
    }
    Take(choice == 0 ? tkIdentifier : tkDelimitedIdentifier);
    const std::string_view text = GetCurrentToken()->Text;
    if (choice == 0) return text;
    if (!Unquote(text, UnquotedName)) return text.substr(1, text.size() - 2);
    return UnquotedName;
}

// ---------------------------------------------------------------- alias
// identifier | string-token (item-alias-name has the same shape)

void SQL92Parser::ExploreAlias(TznWayPointsList& paths) {
    Choice(
        paths, 2, [](int k) { return k == 0 ? &IdentifierStart : &StringToken; },
        [this](int k, TznWayPointsList& p) {
            if (k == 0)
                ExploreIdentifier(p);
            else
                Expect(p, tkString);
        });
}

std::string SQL92Parser::BuildAlias() {
    const int alias = Decide([this] {
        const int next = PeekKind();
        if (IdentifierStart.Contains(next)) return 0;
        if (next == tkString) return 1;
        GiveUp();
    });
    if (alias == 0) return std::string(BuildIdentifier());
    // A string literal as a name: the name is what the literal holds, so that the alias is
    // written back as a name that reads as the same alias.
    Take(tkString);
    const std::string_view text = GetCurrentToken()->Text;
    std::string name;
    if (!Unquote(text, name)) name = text.substr(1, text.size() - 2);
    return name;
}

// ( AS | nothing ) alias

void SQL92Parser::ExploreAsAlias(TznWayPointsList& paths) {
    Choice(
        paths, 2, [](int k) { return k == 0 ? &AsWord : &AliasStart; },
        [this](int k, TznWayPointsList& p) {
            if (k == 0) Expect(p, tkAs);
        });
    ExploreAlias(paths);
}

std::unique_ptr<TSQLAlias> SQL92Parser::BuildAsAlias() {
    std::unique_ptr<TSQLAlias> alias;
    if (Decide([this] {
            const int next = PeekKind();
            if (next == tkAs) return 0;
            if (AliasStart.Contains(next)) return 1;
            GiveUp();
        }) == 0) {
        Take(tkAs);
        alias = NewNode<TSQLAliasObjectAsAlias>(GetSyntaxProvider());
    } else {
        alias = NewNode<TSQLAliasObjectAlias>(GetSyntaxProvider());
    }
    alias->Text = BuildAlias();
    alias->Delimited = CurrentNameQuoted();
    return alias;
}

bool SQL92Parser::ObjectNameThenFails(TznWayPointsList& paths, int kind) {
    if (!Shortcuts) return false;
    const int furthest = NameChainFailure(paths, kind);
    if (furthest < 0) return false;
    NoteFailedExpect(furthest);
    paths.Clear();
    return true;
}

// ---------------------------------------------------------------- object-name
// [ [ [ part "." ] part "." ] part "." ] identifier, where part = identifier | nothing

void SQL92Parser::ExploreObjectName(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    // A name of one part, an identifier not followed by ".", is most names. Then every path
    // that takes a qualifier reads that identifier as its first part and dies at the "." it
    // expects next, and only the paths without qualifiers go on: the same paths, decisions and
    // furthest failed token as the options give, without exploring them.
    int furthest = Shortcuts ? -1 : -2;
    for (TznPointIndex path : paths) {
        if (furthest == -2) break;
        const int next = GetArena().GetTokenIndex(path) + 1;
        if (!IdentifierStart.Contains(KindAt(next)) ||
            KindAt(next + 1) == tkDot) {
            furthest = -2;
            break;
        }
        if (next > furthest) furthest = next;
    }
    if (furthest >= 0) {
        // The failed "." is recorded as the qualifier paths record it.
        NoteFailedExpect(furthest + 1);
        Mark(paths, 0);
        ExploreIdentifier(paths);
        return;
    }
    ExploreNameQualifiers(paths, 0);
    ExploreIdentifier(paths);
}

std::unique_ptr<TSQLDatabaseObject> SQL92Parser::BuildObjectName() {
    auto name = NewNode<TSQLDatabaseObject>(GetSyntaxProvider());
    // A qualifier for every dot of the name: nothing after an object name is a ".".
    BuildNameQualifiers(*name, 0, PredictQualifiers(3));
    AddCurrentNamePart(*name, BuildIdentifier());
    return name;
}

void SQL92Parser::ExploreNameQualifiers(TznWayPointsList& paths, int level) {
    // Only the outermost option is absent exactly when the name's own identifier follows.
    Option(paths, NameStart, level == 0 ? &IdentifierStart : &NameStart,
           [this, level](TznWayPointsList& p) {
               if (level < 2) ExploreNameQualifiers(p, level + 1);
               ExploreNamePart(p);
               Expect(p, tkDot);
           });
}

void SQL92Parser::BuildNameQualifiers(TSQLDatabaseObject& name, int level, int qualifiers) {
    if (Decide([level, qualifiers] { return level < qualifiers ? 1 : 0; }) == 0) return;
    if (level < 2) BuildNameQualifiers(name, level + 1, qualifiers);
    BuildNamePart(name);
    Take(tkDot);
}

void SQL92Parser::ExploreNamePart(TznWayPointsList& paths) {
    Choice(
        paths, 2, [](int k) { return k == 0 ? &IdentifierStart : &Dot; },
        [this](int k, TznWayPointsList& p) {
            if (k == 0) ExploreIdentifier(p);
        });
}

void SQL92Parser::BuildNamePart(TSQLDatabaseObject& name) {
    if (Decide([this] { return PeekKind() == tkDot ? 1 : 0; }) == 0) {
        AddCurrentNamePart(name, BuildIdentifier());
    } else {
        name.AddInnerPart(std::string());
    }
}

// ---------------------------------------------------------------- function-call
// object-name "(" [ expression { "," expression } ] ")"

void SQL92Parser::ExploreFunctionCall(TznWayPointsList& paths) {
    const bool nested = std::exchange(NestedCall, false);
    if (paths.IsEmpty()) return;
    if (ObjectNameThenFails(paths, tkOpenBracket)) return;
    ExploreObjectName(paths);
    Expect(paths, tkOpenBracket);
    std::optional<TznDepthGuard> guard;
    if (nested) guard.emplace(*this, paths);
    Option(paths, ExpressionStart, &CloseBracket, [this](TznWayPointsList& p) {
        ExploreExpression(p);
        Repeat(p, Comma, &CloseBracket, [this](TznWayPointsList& q) {
            Expect(q, tkComma);
            ExploreExpression(q);
        });
    });
    Expect(paths, tkCloseBracket);
}

std::unique_ptr<TSQLFunction> SQL92Parser::BuildFunctionCall() {
    TznBaseSyntaxProvider* provider = GetSyntaxProvider();
    const bool nested = std::exchange(NestedCall, false);
    auto call = NewNode<TSQLFunction>(provider);
    call->Name = BuildObjectName();
    std::optional<TznDepthGuard> guard;
    if (nested) guard.emplace(*this);
    Take(tkOpenBracket);
    call->Params = NewNode<TSQLFunctionParams>(provider);
    if (Decide([this] {
            const int next = PeekKind();
            if (ExpressionStart.Contains(next)) return 1;
            if (next == tkCloseBracket) return 0;
            GiveUp();
        }) == 1) {
        call->Params->AddExpression(BuildExpression());
        // Only ")" ends the arguments.
        while (Present(tkComma)) {
            Take(tkComma);
            call->Params->AddExpression(BuildExpression());
        }
    }
    Take(tkCloseBracket);
    return call;
}
