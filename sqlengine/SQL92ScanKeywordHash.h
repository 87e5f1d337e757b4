// The SQL-92 keyword table and its perfect hash, for the two places that look names up: the
// scanner's hot loop inlines the lookup (a call per name cost a quarter of it), and the
// keyword entry points in SQL92ScanKeywords.cpp. Every keyword is reserved: an identifier
// token whose text matches one, in any letter case, takes that keyword's code. Looking a name
// up costs one multiplication and one comparison of at most three machine words, however many
// keywords there are.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "sqlengine/SQL92Scan.h"

namespace sql92keywords {

inline constexpr TSQL92Keyword KeywordTable[] = {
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

inline constexpr std::size_t KeywordCount = std::size(KeywordTable);
inline constexpr std::size_t MinKeywordLength = 2;
inline constexpr std::size_t MaxKeywordLength = 17;  // current_timestamp
static_assert(KeywordCount < 255);

// Names are compared a word of 8 bytes at a time with the 0x20 bit of every byte set. On the
// bytes of a name that folds exactly the letter case and nothing else: digits keep the bit,
// and "_" becomes 0x7F, which no other name byte does.
inline constexpr std::uint64_t CaseBits = 0x2020202020202020u;

// Mask of the first `length` bytes (at most 8) of a little-endian word, by length.
constexpr std::array<std::uint64_t, MaxKeywordLength + 1> MakeKeepMasks() {
    std::array<std::uint64_t, MaxKeywordLength + 1> masks{};
    for (std::size_t length = 0; length <= MaxKeywordLength; ++length)
        masks[length] = length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
    return masks;
}

inline constexpr auto KeepMasks = MakeKeepMasks();

// Slot of a name from its first word and its length (names that share their first 8 bytes
// differ in length). The multiplier was found by trying odd numbers until no two keywords met
// in a slot; BuildSlots refuses to compile if an added keyword breaks that.
inline constexpr unsigned SlotBits = 9;
inline constexpr std::uint64_t SlotMultiplier = 0xc594a5a74bd1c6f1u;
inline constexpr unsigned SlotOf(std::uint64_t firstWord, std::size_t length) {
    return static_cast<unsigned>(((firstWord ^ length) * SlotMultiplier) >> (64 - SlotBits));
}

struct TFoldedKeyword {
    std::uint64_t Words[3];  // the word folded as above, NUL beyond its end
    unsigned char Length;
    unsigned char Kind;
};

// Entry 0 stands for the empty slots: its length 0 matches no name.
constexpr std::array<TFoldedKeyword, KeywordCount + 1> FoldKeywords() {
    std::array<TFoldedKeyword, KeywordCount + 1> folded{};
    for (std::size_t i = 1; i <= KeywordCount; ++i) {
        const std::string_view word = KeywordTable[i - 1].Word;
        for (std::size_t j = 0; j < word.size(); ++j)
            folded[i].Words[j / 8] |= std::uint64_t{static_cast<unsigned char>(word[j]) | 0x20u}
                                      << (8 * (j % 8));
        folded[i].Length = static_cast<unsigned char>(word.size());
        folded[i].Kind = static_cast<unsigned char>(KeywordTable[i - 1].Kind);
    }
    return folded;
}

inline constexpr auto FoldedKeywords = FoldKeywords();

// Slot -> index into FoldedKeywords.
constexpr std::array<unsigned char, std::size_t{1} << SlotBits> BuildSlots() {
    std::array<unsigned char, std::size_t{1} << SlotBits> slots{};
    for (std::size_t i = 1; i <= KeywordCount; ++i) {
        const TFoldedKeyword& keyword = FoldedKeywords[i];
        const unsigned slot = SlotOf(keyword.Words[0], keyword.Length);
        // Not a constant expression when two keywords meet: pick another SlotMultiplier.
        if (slots[slot] != 0) throw "two keywords share a slot";
        slots[slot] = static_cast<unsigned char>(i);
    }
    return slots;
}

inline constexpr auto Slots = BuildSlots();

// 8 bytes at p, the first of them in the lowest byte.
inline std::uint64_t LoadWord(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Bit 0: a byte of a name; bit 1: a byte a name may start with.
constexpr std::array<unsigned char, 256> MakeNameBytes() {
    std::array<unsigned char, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bytes[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>((letter || (c >= '0' && c <= '9') ? 1 : 0) | (letter ? 2 : 0));
    }
    return bytes;
}

inline constexpr auto NameBytes = MakeNameBytes();

inline bool IsNameByte(unsigned char c) { return (NameBytes[c] & 1) != 0; }
inline bool IsNameStartByte(unsigned char c) { return (NameBytes[c] & 2) != 0; }

// The keyword code of a name, or tkIdentifier; see SQL92Scanner::FindKeywordOfName.
[[gnu::always_inline]] inline int FindKeywordOfName(const unsigned char* name, std::size_t length) {
    if (length < MinKeywordLength || length > MaxKeywordLength) return tkIdentifier;
    const std::uint64_t first = (LoadWord(name) | CaseBits) & KeepMasks[length];
    const TFoldedKeyword& keyword = FoldedKeywords[Slots[SlotOf(first, length)]];
    if (keyword.Length != length || keyword.Words[0] != first) return tkIdentifier;
    for (std::size_t i = 8; i < length; i += 8)
        if (((LoadWord(name + i) | CaseBits) & KeepMasks[length - i]) != keyword.Words[i / 8])
            return tkIdentifier;
    return keyword.Kind;
}

}  // namespace sql92keywords
