// The keyword entry points of the SQL-92 scanner; the table and its hash are in
// SQL92ScanKeywordHash.h.
#include "sqlengine/SQL92ScanKeywordHash.h"

using namespace sql92keywords;

int SQL92Scanner::FindKeywordOfName(const unsigned char* name, std::size_t length) {
    return sql92keywords::FindKeywordOfName(name, length);
}

void SQL92Scanner::CheckKeyword(TznToken& token) {
    const int kind = FindKeyword(token.Text);
    if (kind != tkIdentifier) token.Kind = kind;
}

int SQL92Scanner::FindKeywordOfPlainName(std::string_view word) {
    // Validates and copies in one pass: the writer asks this for every name it writes.
    const std::size_t length = word.size();
    if (length == 0 || !IsNameStartByte(static_cast<unsigned char>(word[0]))) return -1;
    if (length < MinKeywordLength || length > MaxKeywordLength) {
        for (const char c : word)
            if (!IsNameByte(static_cast<unsigned char>(c))) return -1;
        return tkIdentifier;
    }
    unsigned char name[MaxKeywordLength + 8] = {};
    for (std::size_t i = 0; i < length; ++i) {
        name[i] = static_cast<unsigned char>(word[i]);
        if (!IsNameByte(name[i])) return -1;
    }
    return FindKeywordOfName(name, length);
}

int SQL92Scanner::FindKeyword(std::string_view word) {
    // Any byte but a name byte rules a keyword out, and the folded comparison needs the rest.
    if (word.size() < MinKeywordLength || word.size() > MaxKeywordLength) return tkIdentifier;
    unsigned char name[MaxKeywordLength + 8] = {};
    for (std::size_t i = 0; i < word.size(); ++i) {
        name[i] = static_cast<unsigned char>(word[i]);
        if (!IsNameByte(name[i])) return tkIdentifier;
    }
    return FindKeywordOfName(name, word.size());
}

std::span<const TSQL92Keyword> SQL92Scanner::Keywords() { return KeywordTable; }
