// The data type at the end of a CAST: a user type name with at most one qualifier, or one of
// the 17 built-in forms (a bare type word, or a word with a length, precision and scale, or a
// time zone). All forms are explored together; a word that begins a parameterised form also
// starts a bare-word path, which dies at the "(" or at VARYING, WITH or WITHOUT, so each text
// keeps one form.
#include <cstdint>
#include <string>
#include <string_view>

#include "sqlengine/SQL92ParsExpr.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znSQLError.h"

using namespace sql92;

namespace {

// The single-word types in the order of their alternatives; DOUBLE stands for DOUBLE PRECISION.
constexpr int TypeWordKinds[] = {
    tkBigint, tkInt8,      tkBigserial,  tkSerial8, tkBit,     tkVarbit,  tkVarchar, tkCharacter,
    tkChar,   tkInterval,  tkNumeric,    tkDecimal, tkBoolean, tkBool,    tkBox,     tkBytea,
    tkCidr,   tkCircle,    tkDate,       tkDouble,  tkFloat8,  tkInet,    tkInteger, tkInt,
    tkInt4,   tkLine,      tkLseg,       tkMacaddr, tkMoney,   tkPath,    tkPoint,   tkPolygon,
    tkReal,   tkFloat4,    tkSmallint,   tkInt2,    tkSerial,  tkSerial4, tkText,    tkTime,
    tkTimetz, tkTimestamp, tkTimestamptz};
constexpr int DoublePrecisionWord = 19;

constexpr TznKindSet MakeTypeStart() {
    TznKindSet set;
    for (int kind : TypeWordKinds) set.Include(kind);
    return set;
}
constexpr TznKindSet TypeStart = MakeTypeStart();

// The first keyword of built-in forms 1 to 16.
constexpr int FormKeywords[] = {
    tkBit,     tkBit,     tkVarbit, tkCharacter, tkVarchar, tkCharacter, tkChar,      tkInterval,
    tkNumeric, tkDecimal, tkTime,   tkTime,      tkTime,    tkTimestamp, tkTimestamp, tkTimestamp};

}  // namespace

// user-type-name | built-in-type
void SQL92ExpressionRules::ExploreDataType(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths);
    if (choice.Take(0, IdentifierStart)) {
        ExploreUserTypeName(choice.Paths());
        choice.Keep();
    }
    if (choice.Take(1, TypeStart)) {
        ExploreBuiltInType(choice.Paths());
        choice.Keep();
    }
}

std::unique_ptr<TSQLType> SQL92ExpressionRules::BuildDataType() {
    if (Decide([this] { return IdentifierStart.Contains(PeekKind()) ? 0 : 1; }) == 0)
        return BuildUserTypeName();
    auto type = NewNode<TSQLTypeBuiltIn>(GetSyntaxProvider());
    BuildBuiltInType(*type);
    return type;
}

// [ identifier "." ] identifier
void SQL92ExpressionRules::ExploreUserTypeName(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    ExploreOption(paths, IdentifierStart, &IdentifierStart, [this](TznWayPointsList& present) {
        ExploreIdentifier(present);
        Expect(present, tkDot);
    });
    ExploreIdentifier(paths);
}

std::unique_ptr<TSQLType> SQL92ExpressionRules::BuildUserTypeName() {
    auto type = NewNode<TSQLTypeUser>(GetSyntaxProvider());
    type->TypeName = NewNode<TSQLQualifiedName>(GetSyntaxProvider());
    // The qualifier is listed first and dies at once without its ".".
    if (Decide([this] { return PeekKind(2) == tkDot ? 1 : 0; }) == 1) {
        type->TypeName->AddInnerPart(std::string(BuildIdentifier()));
        Take(tkDot);
    }
    type->TypeName->AddInnerPart(std::string(BuildIdentifier()));
    return type;
}

void SQL92ExpressionRules::ExploreBuiltInType(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths);
    TznWayPointsList& alt = choice.Paths();
    if (choice.Take(0, TypeStart)) {
        ExploreTypeWord(alt);
        choice.Keep();
    }
    for (int form = 1; form <= 16; ++form) {
        const int keyword = FormKeywords[form - 1];
        if (!choice.Take(form, TznKindSet{keyword})) continue;
        Expect(alt, keyword);
        switch (form) {
            case 2:  // BIT VARYING
                Expect(alt, tkVarying);
                ExploreTypeLength(alt);
                break;
            case 4:  // CHARACTER VARYING [ "(" integer ")" ]
                Expect(alt, tkVarying);
                ExploreOption(alt, TznKindSet{tkOpenBracket}, nullptr,
                              [this](TznWayPointsList& present) { ExploreTypeLength(present); });
                break;
            case 9:     // NUMERIC "(" integer [ "," integer ] ")"
            case 10: {  // DECIMAL
                Expect(alt, tkOpenBracket);
                Expect(alt, tkIntegerNumber);
                const TznKindSet scaleAbsent{tkCloseBracket};
                ExploreOption(alt, TznKindSet{tkComma}, &scaleAbsent,
                              [this](TznWayPointsList& present) {
                                  Expect(present, tkComma);
                                  Expect(present, tkIntegerNumber);
                              });
                Expect(alt, tkCloseBracket);
                break;
            }
            case 12:
            case 15:
                ExploreTimeZoneForm(alt, tkWithout);
                break;
            case 13:
            case 16:
                ExploreTimeZoneForm(alt, tkWith);
                break;
            default:  // the word and "(" integer ")"
                ExploreTypeLength(alt);
                break;
        }
        choice.Keep();
    }
}

void SQL92ExpressionRules::BuildBuiltInType(TSQLTypeBuiltIn& type) {
    const int form = Decide([this] { return PredictTypeForm(); });
    if (form == 0) {
        BuildTypeWord(type);
        return;
    }
    Take(FormKeywords[form - 1]);
    switch (form) {
        case 1:
            type.AddWord("bit");
            BuildTypeLength(type);
            break;
        case 2:
            type.AddWord("bit");
            type.AddWord("varying");
            type.ParamIndex = 1;
            Take(tkVarying);
            BuildTypeLength(type);
            break;
        case 3:
            type.AddWord("varbit");
            BuildTypeLength(type);
            break;
        case 4:
            type.AddWord("character");
            type.AddWord("varying");
            type.ParamIndex = 1;
            Take(tkVarying);
            if (Present(tkOpenBracket)) BuildTypeLength(type);
            break;
        case 5:
            type.AddWord("varchar");
            BuildTypeLength(type);
            break;
        case 6:
            type.AddWord("character");
            BuildTypeLength(type);
            break;
        case 7:
            type.AddWord("char");
            BuildTypeLength(type);
            break;
        case 8:
            type.AddWord("interval");
            BuildTypeLength(type);
            break;
        case 9:
        case 10:
            type.AddWord(form == 9 ? "numeric" : "decimal");
            Take(tkOpenBracket);
            type.Precision = TakeTypeInteger();
            type.HasPrecision = true;
            if (Present(tkComma)) {
                Take(tkComma);
                type.Scale = TakeTypeInteger();
                type.HasScale = true;
            }
            Take(tkCloseBracket);
            break;
        case 11:
            type.AddWord("time");
            BuildTypeLength(type);
            break;
        case 12:
            BuildTimeZoneForm(type, "time", "without");
            break;
        case 13:
            BuildTimeZoneForm(type, "time", "with");
            break;
        case 14:
            type.AddWord("timestamp");
            BuildTypeLength(type);
            break;
        case 15:
            BuildTimeZoneForm(type, "timestamp", "without");
            break;
        default:
            BuildTimeZoneForm(type, "timestamp", "with");
            break;
    }
}

// One of the 43 type words; DOUBLE PRECISION is the one of two keywords.
void SQL92ExpressionRules::ExploreTypeWord(TznWayPointsList& paths) {
    if (paths.IsEmpty()) return;
    TznChoice choice(*this, paths);
    int alternative = 0;
    for (int kind : TypeWordKinds) {
        if (choice.Take(alternative, TznKindSet{kind})) {
            Expect(choice.Paths(), kind);
            if (alternative == DoublePrecisionWord) Expect(choice.Paths(), tkPrecision);
            choice.Keep();
        }
        ++alternative;
    }
}

void SQL92ExpressionRules::BuildTypeWord(TSQLTypeBuiltIn& type) {
    const int alternative = TakeTokenChoice(TypeWordKinds);
    type.AddWord(std::string(GetCurrentToken()->Text));
    if (alternative == DoublePrecisionWord) {
        Take(tkPrecision);
        type.AddWord(std::string(GetCurrentToken()->Text));
    }
}

// "(" integer ")": the length or precision, written after the word at ParamIndex.
void SQL92ExpressionRules::ExploreTypeLength(TznWayPointsList& paths) {
    Expect(paths, tkOpenBracket);
    Expect(paths, tkIntegerNumber);
    Expect(paths, tkCloseBracket);
}

void SQL92ExpressionRules::BuildTypeLength(TSQLTypeBuiltIn& type) {
    Take(tkOpenBracket);
    type.Precision = TakeTypeInteger();
    type.HasPrecision = true;
    Take(tkCloseBracket);
}

// (after TIME or TIMESTAMP) [ "(" integer ")" ] ( WITH | WITHOUT ) TIME ZONE; the precision
// is absent only right before the zone keyword.
void SQL92ExpressionRules::ExploreTimeZoneForm(TznWayPointsList& paths, int zoneWord) {
    const TznKindSet absent{zoneWord};
    ExploreOption(paths, TznKindSet{tkOpenBracket}, &absent,
                  [this](TznWayPointsList& present) { ExploreTypeLength(present); });
    Expect(paths, zoneWord);
    Expect(paths, tkTime);
    Expect(paths, tkZone);
}

void SQL92ExpressionRules::BuildTimeZoneForm(TSQLTypeBuiltIn& type, const char* word,
                                             const char* zoneWord) {
    const int zoneKind = std::string_view(zoneWord) == "without" ? tkWithout : tkWith;
    type.AddWord(word);
    type.AddWord(zoneWord);
    type.AddWord("time");
    type.AddWord("zone");
    if (Present(tkOpenBracket)) BuildTypeLength(type);
    Take(zoneKind);
    Take(tkTime);
    Take(tkZone);
}

int SQL92ExpressionRules::PredictTypeForm() const {
    const int word = PeekKind();
    const int next = PeekKind(2);
    // A bare type word is listed first; a data type is followed by ")" only.
    if (TypeStart.Contains(word) &&
        (word == tkDouble ? next == tkPrecision && PeekKind(3) == tkCloseBracket
                          : next == tkCloseBracket))
        return 0;
    switch (word) {
        case tkBit: return next == tkVarying ? 2 : 1;
        case tkVarbit: return 3;
        case tkCharacter: return next == tkVarying ? 4 : 6;
        case tkVarchar: return 5;
        case tkChar: return 7;
        case tkInterval: return 8;
        case tkNumeric: return 9;
        case tkDecimal: return 10;
        case tkTime:
        case tkTimestamp: {
            // The length alone, then the two zone forms with or without a length.
            const int first = word == tkTime ? 11 : 14;
            const int zone = next == tkOpenBracket ? PeekKind(5) : next;
            if (next == tkOpenBracket && zone == tkCloseBracket) return first;
            if (zone == tkWithout) return first + 1;
            if (zone == tkWith) return first + 2;
            GiveUp();
        }
        default: GiveUp();
    }
}

int SQL92ExpressionRules::TakeTypeInteger() {
    Take(tkIntegerNumber);
    const TznToken& token = *GetCurrentToken();
    // The scanner gives only digits here; leading zeros are allowed, as in any number.
    std::int64_t value = 0;
    for (char c : token.Text) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            throw EznSQLError("'" + std::string(token.Text) + "' is not a valid integer value",
                              token);
    }
    return static_cast<int>(value);
}
