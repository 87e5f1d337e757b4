// The scanner framework's out-of-line half: loading the text, the tokenise-all loop and the
// line-break bookkeeping that ReadChar hands off to when it meets a CR or an LF.
#include "sqlengine/znScanner.h"

#include <climits>
#include <istream>
#include <iterator>
#include <stdexcept>

namespace {

// Buffers of finished scanners, reused by the next scanner on the same thread: each parse
// makes a fresh scanner, and touching new memory for the text and the token list is a large
// part of scanning a long text. A buffer grown beyond these sizes by a huge statement is freed
// instead of kept, so a thread's memory does not stay at the largest statement it ever parsed:
// a set holds at most 1 MB of text and the token list Tokenize reserves for it (11 MB).
constexpr std::size_t KeptTextSize = std::size_t{1} << 20;
constexpr std::size_t KeptSourceCapacity = KeptTextSize + 64;
constexpr std::size_t KeptTokenCapacity = KeptTextSize / 3 + 8;
constexpr std::size_t KeptBufferSets = 4;  // scanners alive at once on one thread, as a rule one

struct TBufferSet {
    std::string Source;
    std::vector<TznToken> Tokens;
};
thread_local std::vector<TBufferSet> BufferStock;

// The scanner the thread's last parse gave back, with the class function that made it. One
// object for both, so that the scanner goes before the stock its destructor fills.
struct TKeptScanner {
    std::unique_ptr<TznBaseScanner> (*Make)() = nullptr;
    TznBaseScanner* Scanner = nullptr;
    bool Ending = false;
    ~TKeptScanner() {
        Ending = true;
        delete Scanner;
    }
};
thread_local TKeptScanner KeptScanner;

}  // namespace

void TznBuffer::Load(std::string_view bytes) {
    Data = reinterpret_cast<const unsigned char*>(bytes.data());
    Size = static_cast<int>(bytes.size());
    Position = 0;
}

TznBaseScanner::TznBaseScanner() {
    NoToken.Text = "EOF";
    if (!BufferStock.empty()) {
        Source = std::move(BufferStock.back().Source);
        Tokens = std::move(BufferStock.back().Tokens);
        BufferStock.pop_back();
    }
}

TznBaseScanner::~TznBaseScanner() {
    if (KeptScanner.Ending || BufferStock.size() >= KeptBufferSets) return;
    TrimBuffers();
    try {
        BufferStock.push_back(TBufferSet{std::move(Source), std::move(Tokens)});
    } catch (...) {
        // Out of memory: the buffers are simply freed.
    }
}

void TznBaseScanner::TrimBuffers() {
    // Each buffer on its own: a huge text's list need not cost the next parse its text buffer.
    if (Source.capacity() > KeptSourceCapacity) std::string().swap(Source);
    if (Tokens.capacity() > KeptTokenCapacity) std::vector<TznToken>().swap(Tokens);
    Source.clear();
    Tokens.clear();
    TextSize = 0;
}

std::unique_ptr<TznBaseScanner> TznBaseScanner::Take(std::unique_ptr<TznBaseScanner> (*make)()) {
    if (KeptScanner.Scanner != nullptr && KeptScanner.Make == make) {
        std::unique_ptr<TznBaseScanner> scanner(KeptScanner.Scanner);
        KeptScanner.Scanner = nullptr;
        return scanner;
    }
    return make();
}

void TznBaseScanner::GiveBack(std::unique_ptr<TznBaseScanner> scanner,
                              std::unique_ptr<TznBaseScanner> (*make)()) {
    if (!scanner || !scanner->Reusable() || KeptScanner.Ending) return;
    // The newest is kept: a thread that alternates dialects keeps the buffers in the stock.
    delete KeptScanner.Scanner;
    KeptScanner.Scanner = nullptr;
    scanner->TrimBuffers();
    KeptScanner.Make = make;
    KeptScanner.Scanner = scanner.release();
}

std::size_t TznBaseScanner::KeptBufferBytes() {
    std::size_t bytes = 0;
    for (const TBufferSet& set : BufferStock)
        bytes += set.Source.capacity() + set.Tokens.capacity() * sizeof(TznToken);
    if (const TznBaseScanner* kept = KeptScanner.Scanner)
        bytes += kept->Source.capacity() + kept->Tokens.capacity() * sizeof(TznToken);
    return bytes;
}

void TznBaseScanner::Tokenize(std::istream& stream) {
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    Tokenize(text);
}

void TznBaseScanner::Tokenize(std::string_view text) {
    // Positions are ints; a text this large is a resource limit, not bad SQL.
    if (text.size() >= static_cast<size_t>(INT_MAX)) throw std::length_error("SQL text too long");
    Tokens.clear();
    // Room for the padding first, so that appending it never copies the text again. A text that
    // is a view into Source itself fits already, so the reserve cannot move it.
    Source.reserve(text.size() + TextPadding);
    Source.assign(text.data(), text.size());
    Source.append(TextPadding, '\0');
    TextSize = static_cast<int>(text.size());

    // Typical SQL has a token every five bytes or so. Reserving more costs only address
    // space: pages of the list that are never written are never touched.
    Tokens.reserve(text.size() / 3 + 8);
    ScanTokens(Tokens);
    Tokens.back().Text = "EOF";
}

void TznBaseScanner::ScanTokens(std::vector<TznToken>& tokens) {
    Buffer.Load(GetText());
    Position = -1;
    Line = 1;
    LineStart = 0;
    PendingLineBreaks = 0;
    ReadChar();
    SkipChars.fill(false);
    SkipChars[' '] = true;
    InitSkipChars();
    for (;;) {
        tokens.push_back(NextToken());
        if (tokens.back().Kind == 0) break;
    }
    Buffer = TznBuffer{};
}

// c is CR or LF as read. A CR takes a following LF with it; an LF counts alone unless a CR
// follows it, in which case the LF is an ordinary character and the CR is the break. So CR,
// LF and CR LF are one break each, and LF LF is two.
void TznBaseScanner::CountLineBreak(int& c) {
    if (c == '\n') {
        if (Buffer.PeekByte() == '\r') return;
        c = '\r';
    } else if (Buffer.PeekByte() == '\n') {
        ++Buffer.Position;
        ++Position;
    }
    ++Line;
    LineStart = Position + 1;
}
