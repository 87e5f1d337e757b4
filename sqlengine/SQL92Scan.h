// The SQL-92 tokenizer: which bytes separate tokens, how each token kind is recognised, and
// which identifiers are keywords. Its token codes are the vocabulary of the SQL-92 grammar,
// which refers to them by number, so the values below are fixed.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "sqlengine/znScanner.h"

enum TSQL92TokenKind : int {
    tkEndOfText = 0,
    tkIntegerNumber = 1,        // 42, 007
    tkRealNumber = 2,           // 1.5, .5, 1e5, 1.5e-3
    tkEscapeLiteral = 3,        // {d '2004-01-31'}
    tkIdentifier = 4,           // not a keyword
    tkDelimitedIdentifier = 5,  // "name" or [name]
    tkHexNumber = 6,            // 0x1F
    tkString = 7,               // 'it''s'
    tkVariableName = 8,         // @name, also @ alone; no SQL-92 rule accepts it
    tkAvg = 9,
    tkMin = 10,
    tkMax = 11,
    tkSum = 12,
    tkCount = 13,
    tkSemicolon = 14,
    tkOrder = 15,
    tkBy = 16,
    tkComma = 17,
    tkAsc = 18,
    tkDesc = 19,
    tkUnion = 20,
    tkExcept = 21,
    tkIntersect = 22,
    tkAll = 23,
    tkOpenBracket = 24,
    tkCloseBracket = 25,
    tkWhere = 26,
    tkHaving = 27,
    tkSelect = 28,
    tkDistinct = 29,
    tkGroup = 30,
    tkAsterisk = 31,
    tkEquals = 32,
    tkDotAsterisk = 33,
    tkAs = 34,
    tkFrom = 35,
    tkCross = 36,
    tkJoin = 37,
    tkInner = 38,
    tkLeft = 39,
    tkRight = 40,
    tkFull = 41,
    tkOuter = 42,
    tkOn = 43,
    tkOr = 44,
    tkAnd = 45,
    tkNot = 46,
    tkTrue = 47,
    tkFalse = 48,
    tkIs = 49,
    tkNull = 50,
    tkLike = 51,
    tkEscape = 52,
    tkBetween = 53,
    tkIn = 54,
    tkExists = 55,
    tkSome = 56,
    tkAny = 57,
    tkPlus = 58,
    tkMinus = 59,
    tkSlash = 60,
    tkPercent = 61,
    tkTilde = 62,
    tkQuestionMark = 63,
    tkColon = 64,
    tkCurrentTimestamp = 65,
    tkCurrentUser = 66,
    tkSessionUser = 67,
    tkSystemUser = 68,
    tkCase = 69,
    tkWhen = 70,
    tkThen = 71,
    tkElse = 72,
    tkEnd = 73,
    tkDot = 74,
    tkBigint = 75,
    tkInt8 = 76,
    tkBigserial = 77,
    tkSerial8 = 78,
    tkBit = 79,
    tkVarbit = 80,
    tkVarchar = 81,
    tkCharacter = 82,
    tkChar = 83,
    tkInterval = 84,
    tkNumeric = 85,
    tkDecimal = 86,
    tkBoolean = 87,
    tkBool = 88,
    tkBox = 89,
    tkBytea = 90,
    tkCidr = 91,
    tkCircle = 92,
    tkDate = 93,
    tkDouble = 94,
    tkPrecision = 95,
    tkFloat8 = 96,
    tkInet = 97,
    tkInteger = 98,
    tkInt = 99,
    tkInt4 = 100,
    tkLine = 101,
    tkLseg = 102,
    tkMacaddr = 103,
    tkMoney = 104,
    tkPath = 105,
    tkPoint = 106,
    tkPolygon = 107,
    tkReal = 108,
    tkFloat4 = 109,
    tkSmallint = 110,
    tkInt2 = 111,
    tkSerial = 112,
    tkSerial4 = 113,
    tkText = 114,
    tkTime = 115,
    tkTimetz = 116,
    tkTimestamp = 117,
    tkTimestamptz = 118,
    tkVarying = 119,
    tkWithout = 120,
    tkZone = 121,
    tkWith = 122,
    tkCast = 123,
    tkNotEqual = 124,      // <>
    tkBangEqual = 125,     // !=
    tkLessEqual = 126,     // <=
    tkNotGreater = 127,    // !>
    tkLess = 128,          // <
    tkGreaterEqual = 129,  // >=
    tkNotLess = 130,       // !<
    tkGreater = 131,       // >
    tkError = 132,         // malformed token or a byte that begins no token; always the highest
};

struct TSQL92Keyword {
    std::string_view Word;  // lower case
    int Kind;
};

class SQL92Scanner : public TznBaseScanner {
public:
    static std::unique_ptr<TznBaseScanner> Create();

    void CheckKeyword(TznToken& token) override;
    // Keeps nothing of a text but what Tokenize replaces; a subclass may keep more.
    bool Reusable() const override;

    // The keyword code of a word in any letter case, or tkIdentifier when it is none.
    static int FindKeyword(std::string_view word);
    // The same for a word that is a plain name (a letter or "_", then letters, digits and "_");
    // -1 for any other word.
    static int FindKeywordOfPlainName(std::string_view word);
    // Every keyword with its code, in the order they are documented.
    static std::span<const TSQL92Keyword> Keywords();

    // The keyword code of a name scanned from a text, or tkIdentifier. The name is letters,
    // digits and "_" only, and at least 8 more bytes can be read after it.
    static int FindKeywordOfName(const unsigned char* name, std::size_t length);

protected:
    // One pass over the raw bytes of the whole text.
    void ScanTokens(std::vector<TznToken>& tokens) override;
    // The same automaton, one token at the reader's current character.
    TznToken NextToken() override;
    void InitSkipChars() override;
};
