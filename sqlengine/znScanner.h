// The dialect-independent half of scanning: the token record, the byte reader with its line
// counting, and the loop that cuts a whole text into tokens before parsing starts. The parser
// explores alternatives by token index and steps back and forth over the list, so each token is
// made once, up front; a dialect subclass only says how one token is recognised.
//
// A token's text is a view into the scanner's own copy of the source, so tokens stay valid for
// as long as the scanner lives and scanning allocates nothing but the token list. A dialect may
// instead cut the whole text in one pass over the raw bytes (ScanTokens), which saves the
// per-character and per-token calls of the reader.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/znNodePool.h"

struct TznToken {
    int Kind = 0;           // dialect token code; 0 is the end of the text in every dialect
    int Position = 0;       // 0-based byte offset of the token's first character
    int Column = 1;         // 1-based column of that character in its line
    int Line = 1;           // 1-based line of that character
    std::string_view Text;  // the bytes as typed; "EOF" for the end token
};

// Read cursor over the bytes being scanned. The bytes belong to the scanner.
struct TznBuffer {
    static constexpr int EndOfData = 256;  // cannot collide with a byte

    const unsigned char* Data = nullptr;
    int Size = 0;
    int Position = 0;  // index of the next byte to read, 0..Size

    void Load(std::string_view bytes);
    int ReadByte() { return Position < Size ? Data[Position++] : EndOfData; }
    int PeekByte() const { return Position < Size ? Data[Position] : EndOfData; }
    void SetPosition(int index) { Position = index < 0 ? 0 : (index > Size ? Size : index); }
};

class TznBaseScanner {
public:
    TznBaseScanner();
    virtual ~TznBaseScanner();
    TznBaseScanner(const TznBaseScanner&) = delete;
    TznBaseScanner& operator=(const TznBaseScanner&) = delete;

    // Every parse makes and frees a scanner: the node pool serves it for a fraction of what
    // the general allocator costs. The virtual destructor hands delete the dynamic size.
    static void* operator new(std::size_t size) { return znpool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        znpool::Release(block, size);
    }

    // Cuts the whole text into tokens, the last of which is the end token (kind 0, "EOF").
    // Bad text never throws: it becomes error tokens of the dialect.
    void Tokenize(std::string_view text);
    void Tokenize(std::istream& stream);

    // An index outside the list gives the last token, which is always the end token.
    TznToken& GetToken(int index) {
        // Every read of the parser comes here: the usual case is one comparison.
        const std::size_t count = Tokens.size();
        if (static_cast<unsigned>(index) < count) [[likely]]
            return Tokens[static_cast<unsigned>(index)];
        return count == 0 ? NoToken : Tokens.back();
    }
    const TznToken& GetToken(int index) const {
        return const_cast<TznBaseScanner*>(this)->GetToken(index);
    }
    int GetTokenCount() const { return static_cast<int>(Tokens.size()); }
    const std::vector<TznToken>& GetTokens() const { return Tokens; }
    std::string_view GetText() const { return std::string_view(Source.data(), TextSize); }

    // Bytes of text and token buffers this thread keeps from finished scanners for the next.
    static std::size_t KeptBufferBytes();

    // A scanner of the class for one parse on this thread: the one the thread's last parse
    // gave back when it is of that class, else a new one. Give it back when the parse is done:
    // a scanner made and freed for every statement cost a few hundred instructions each time.
    static std::unique_ptr<TznBaseScanner> Take(std::unique_ptr<TznBaseScanner> (*make)());
    static void GiveBack(std::unique_ptr<TznBaseScanner> scanner,
                         std::unique_ptr<TznBaseScanner> (*make)());
    // Whether a scanner of this class scans a text exactly as a new one would after it scanned
    // another: a class with state of its own that Tokenize does not reset says no.
    virtual bool Reusable() const { return false; }

    // Override: set the token's Kind when its text is one of the dialect's keywords.
    virtual void CheckKeyword(TznToken& token) = 0;

protected:
    // The scanner's copy of the text is followed by this many NUL bytes: a scan may read a
    // machine word anywhere in the text, and a loop over bytes stops at the NUL by itself.
    static constexpr int TextPadding = 8;

    // Appends every token of GetText(), the end token last (Tokenize names it "EOF"). This one
    // reads character by character and calls NextToken until it gives kind 0.
    virtual void ScanTokens(std::vector<TznToken>& tokens);

    // Override: scan the token that starts at the current character; once the text is
    // exhausted, return a kind-0 token (ScanTokens stops there).
    virtual TznToken NextToken() = 0;
    // Override: add the dialect's separators to SkipChars (the space is there already).
    virtual void InitSkipChars() = 0;

    // Advances to the next character: line breaks (CR, LF, CR LF) count one line each and
    // come out as CR; CurrentChar is lower-cased (ASCII), RawChar keeps the byte as typed.
    void ReadChar();

    // Consumes the current character and every following byte that accept() takes, then
    // reads the next character. accept() must refuse CR and LF so the line count stays
    // exact; this lets hot loops (names, digits, string bodies) run over the raw bytes.
    template <class Accept>
    void TakeRun(Accept accept) {
        if (PendingLineBreaks > 0) {
            ReadChar();
            return;
        }
        const unsigned char* data = Buffer.Data;
        int i = Buffer.Position;
        const int size = Buffer.Size;
        while (i < size && accept(data[i])) ++i;
        Buffer.Position = i;
        ReadChar();
    }

    // A token whose position fields are those of the current character.
    TznToken StartToken() const {
        TznToken token;
        token.Position = Position;
        token.Column = Position - LineStart + 1;
        token.Line = Line;
        return token;
    }
    // Gives the token its kind and, as text, the bytes from its start to the current character.
    void FinishToken(TznToken& token, int kind) const {
        token.Kind = kind;
        token.Text = std::string_view(Source).substr(
            static_cast<size_t>(token.Position), static_cast<size_t>(CharStart - token.Position));
    }
    bool AtEnd() const { return CurrentChar == TznBuffer::EndOfData; }

    static constexpr int LowerCase(int c) {
        return c | (static_cast<unsigned>(c - 'A') < 26u) << 5;
    }

    TznBuffer Buffer;
    int CurrentChar = TznBuffer::EndOfData;  // lower-cased, or EndOfData at the end
    unsigned char RawChar = 0;               // as typed; 0 at the end
    int Position = -1;                       // index of the current character (of the LF of CR LF)
    int Line = 1;
    int LineStart = 0;          // index of the first character of the current line
    int PendingLineBreaks = 0;  // CRs ReadChar delivers before the next real character
    std::array<bool, 256> SkipChars{};

private:
    void CountLineBreak(int& c);
    // Forgets the text and its tokens; buffers grown beyond what a thread keeps are freed.
    void TrimBuffers();

    // Index of the current character's first byte: where the text of a token that ends before
    // it stops. It differs from Position for CR LF, and a pending break sits before the next
    // real byte.
    int CharStart = 0;

    std::string Source;  // the text and TextPadding NUL bytes
    int TextSize = 0;
    std::vector<TznToken> Tokens;
    TznToken NoToken;  // served by GetToken before anything was scanned
};

// Class reference of a scanner: the syntax provider names one and the entry points create it.
using TznScannerClass = std::unique_ptr<TznBaseScanner> (*)();

inline void TznBaseScanner::ReadChar() {
    CharStart = Buffer.Position;
    if (PendingLineBreaks > 0) [[unlikely]] {
        --PendingLineBreaks;
        CurrentChar = '\r';
        RawChar = '\r';
        return;
    }
    int c = Buffer.ReadByte();
    if (c == TznBuffer::EndOfData) [[unlikely]] {
        Position = Buffer.Size;
        CurrentChar = TznBuffer::EndOfData;
        RawChar = 0;
        return;
    }
    Position = CharStart;
    if (c == '\r' || c == '\n') [[unlikely]]
        CountLineBreak(c);
    RawChar = static_cast<unsigned char>(c);
    CurrentChar = LowerCase(c);
}
