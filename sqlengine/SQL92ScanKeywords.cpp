// The SQL-92 keyword table and its lookup. Every keyword is reserved: an identifier token whose
// text matches one, in any letter case, takes that keyword's code. The table is plain data;
// an open-addressing hash over it is built at compile time so that looking a name up costs one
// hash and usually one comparison, however many keywords there are.
#include <array>
#include <cstring>

#include "sqlengine/SQL92Scan.h"

namespace {

constexpr TSQL92Keyword KeywordTable[] = {
    {"avg", tkAvg},
    {"min", tkMin},
    {"max", tkMax},
    {"sum", tkSum},
    {"count", tkCount},
    {"order", tkOrder},
    {"by", tkBy},
    {"asc", tkAsc},
    {"desc", tkDesc},
    {"union", tkUnion},
    {"except", tkExcept},
    {"intersect", tkIntersect},
    {"all", tkAll},
    {"where", tkWhere},
    {"having", tkHaving},
    {"select", tkSelect},
    {"distinct", tkDistinct},
    {"group", tkGroup},
    {"as", tkAs},
    {"from", tkFrom},
    {"cross", tkCross},
    {"join", tkJoin},
    {"inner", tkInner},
    {"left", tkLeft},
    {"right", tkRight},
    {"full", tkFull},
    {"outer", tkOuter},
    {"on", tkOn},
    {"or", tkOr},
    {"and", tkAnd},
    {"not", tkNot},
    {"true", tkTrue},
    {"false", tkFalse},
    {"is", tkIs},
    {"null", tkNull},
    {"like", tkLike},
    {"escape", tkEscape},
    {"between", tkBetween},
    {"in", tkIn},
    {"exists", tkExists},
    {"some", tkSome},
    {"any", tkAny},
    {"current_timestamp", tkCurrentTimestamp},
    {"current_user", tkCurrentUser},
    {"session_user", tkSessionUser},
    {"system_user", tkSystemUser},
    {"case", tkCase},
    {"when", tkWhen},
    {"then", tkThen},
    {"else", tkElse},
    {"end", tkEnd},
    {"bigint", tkBigint},
    {"int8", tkInt8},
    {"bigserial", tkBigserial},
    {"serial8", tkSerial8},
    {"bit", tkBit},
    {"varbit", tkVarbit},
    {"varchar", tkVarchar},
    {"character", tkCharacter},
    {"char", tkChar},
    {"interval", tkInterval},
    {"numeric", tkNumeric},
    {"decimal", tkDecimal},
    {"boolean", tkBoolean},
    {"bool", tkBool},
    {"box", tkBox},
    {"bytea", tkBytea},
    {"cidr", tkCidr},
    {"circle", tkCircle},
    {"date", tkDate},
    {"double", tkDouble},
    {"precision", tkPrecision},
    {"float8", tkFloat8},
    {"inet", tkInet},
    {"integer", tkInteger},
    {"int", tkInt},
    {"int4", tkInt4},
    {"line", tkLine},
    {"lseg", tkLseg},
    {"macaddr", tkMacaddr},
    {"money", tkMoney},
    {"path", tkPath},
    {"point", tkPoint},
    {"polygon", tkPolygon},
    {"real", tkReal},
    {"float4", tkFloat4},
    {"smallint", tkSmallint},
    {"int2", tkInt2},
    {"serial", tkSerial},
    {"serial4", tkSerial4},
    {"text", tkText},
    {"time", tkTime},
    {"timetz", tkTimetz},
    {"timestamp", tkTimestamp},
    {"timestamptz", tkTimestamptz},
    {"varying", tkVarying},
    {"without", tkWithout},
    {"zone", tkZone},
    {"with", tkWith},
    {"cast", tkCast},
};

constexpr std::size_t KeywordCount = std::size(KeywordTable);
constexpr std::size_t MinKeywordLength = 2;
constexpr std::size_t MaxKeywordLength = 17;  // current_timestamp
constexpr unsigned SlotMask = 511;            // 512 slots keep the table at most a fifth full
static_assert(KeywordCount < 255);

constexpr unsigned HashStep(unsigned hash, unsigned char lowerByte) {
    return (hash ^ lowerByte) * 16777619u;
}
constexpr unsigned HashSeed = 2166136261u;

// Slot -> 1 + index into KeywordTable; 0 is an empty slot.
constexpr std::array<unsigned char, SlotMask + 1> BuildSlots() {
    std::array<unsigned char, SlotMask + 1> slots{};
    for (std::size_t i = 0; i < KeywordCount; ++i) {
        unsigned hash = HashSeed;
        for (char c : KeywordTable[i].Word) hash = HashStep(hash, static_cast<unsigned char>(c));
        unsigned slot = hash & SlotMask;
        while (slots[slot] != 0) slot = (slot + 1) & SlotMask;
        slots[slot] = static_cast<unsigned char>(i + 1);
    }
    return slots;
}

constexpr auto Slots = BuildSlots();

// -1 when the word is no keyword.
int LookupKeyword(std::string_view word) {
    const std::size_t length = word.size();
    if (length < MinKeywordLength || length > MaxKeywordLength) return -1;
    char lower[MaxKeywordLength];
    unsigned hash = HashSeed;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (static_cast<unsigned>(c - 'A') < 26u) c |= 0x20;
        lower[i] = static_cast<char>(c);
        hash = HashStep(hash, c);
    }
    for (unsigned slot = hash & SlotMask; Slots[slot] != 0; slot = (slot + 1) & SlotMask) {
        const TSQL92Keyword& keyword = KeywordTable[Slots[slot] - 1];
        if (keyword.Word.size() == length && std::memcmp(keyword.Word.data(), lower, length) == 0)
            return keyword.Kind;
    }
    return -1;
}

}  // namespace

void SQL92Scanner::CheckKeyword(TznToken& token) {
    const int kind = LookupKeyword(token.Text);
    if (kind >= 0) token.Kind = kind;
}

int SQL92Scanner::FindKeyword(std::string_view word) {
    const int kind = LookupKeyword(word);
    return kind >= 0 ? kind : tkIdentifier;
}

std::span<const TSQL92Keyword> SQL92Scanner::Keywords() { return KeywordTable; }
