// The only writer of SQL text. Nodes call the token writers, soft and hard breaks and indent
// pushes; the builder applies keyword case, quotes identifiers that need it, merges soft
// breaks and writes hard breaks with the current indentation.
//   TSQLBuilderFast   - a single space as the new-line text: one line.
//   TSQLBuilderPiped  - queues each hard line and lays it out within RightMargin, turning the
//                       best-placed soft breaks (lower level = better place) into line breaks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/znSQLFormats.h"

// What the builder needs of a dialect to write a name: whether the dialect reads the text as
// one plain identifier, and the characters that quote one.
class IznIdentifierSyntax {
public:
    virtual ~IznIdentifierSyntax() = default;
    virtual bool IsValidIdentifier(std::string_view name) const = 0;
    virtual std::string GetQuoteBegin() const = 0;
    virtual std::string GetQuoteEnd() const = 0;
};

enum TznKeywordFormat {
    zkfFirstUpper = 0,  // as the nodes spell them: "Select", "From"
    zkfUpperCase = 1,
    zkfLowerCase = 2,
};

class TSQLBuilder : public TznUpdatablePersistent {
public:
    // No limit on the text a builder that writes at the end may write.
    static constexpr std::size_t NoOutputLimit = std::size_t(-1);
    ~TSQLBuilder() override;

    int RightMargin() const { return FRightMargin; }
    void SetRightMargin(int v);
    TznKeywordFormat KeywordFormat() const { return FKeywordFormat; }
    void SetKeywordFormat(TznKeywordFormat v) { SetField(FKeywordFormat, v); }
    bool QuoteAllIdentifiers() const { return FQuoteAllIdentifiers; }
    void SetQuoteAllIdentifiers(bool v) { SetField(FQuoteAllIdentifiers, v); }

    const TSQLBuilderSelectFormat& MainQueryFormat() const { return *FMainQueryFormat; }
    TSQLBuilderSelectFormat& MainQueryFormat() { return *FMainQueryFormat; }
    void SetMainQueryFormat(const TSQLBuilderSelectFormat& v) { FMainQueryFormat->Assign(v); }
    const TSQLBuilderSelectFormat& ExpressionsSubQueryFormat() const {
        return *FExpressionsSubQueryFormat;
    }
    TSQLBuilderSelectFormat& ExpressionsSubQueryFormat() { return *FExpressionsSubQueryFormat; }
    void SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat& v) {
        FExpressionsSubQueryFormat->Assign(v);
    }
    const TSQLBuilderSelectFormat& FromSubQueryFormat() const { return *FFromSubQueryFormat; }
    TSQLBuilderSelectFormat& FromSubQueryFormat() { return *FFromSubQueryFormat; }
    void SetFromSubQueryFormat(const TSQLBuilderSelectFormat& v) { FFromSubQueryFormat->Assign(v); }

    // One statement is written between BeginBuild (empties the output) and EndBuild.
    void BeginBuild();
    void EndBuild();

    // The token writers take a builder that writes tokens as they stand (PlainTokens) straight
    // to the output: a statement writes hundreds of tokens, and the call through the hooks
    // cost more than the text itself.
    void WriteKeyword(std::string_view text) {
        if (PlainTokens && FKeywordFormat == zkfFirstUpper) return WritePlain(text);
        WriteKeywordHooked(text);
    }
    // Quotes the name when QuoteAllIdentifiers is set, when keepQuotes asks for it (a name
    // whose exact spelling matters), or when the dialect does not read it as one identifier; a
    // quote-end character inside a quoted name is doubled so it reads back. knownValid says
    // the caller knows the dialect reads the name as one identifier.
    void WriteIdentifier(std::string_view name, const IznIdentifierSyntax* syntax,
                         bool keepQuotes = false, bool knownValid = false) {
        if (PlainTokens && !FQuoteAllIdentifiers && !keepQuotes && (knownValid || !syntax))
            return WritePlain(name);
        WriteIdentifierHooked(name, syntax, keepQuotes, knownValid);
    }
    void WriteSymbol(std::string_view text) {
        if (PlainTokens) return WritePlain(text);
        WriteSymbolHooked(text);
    }
    void WriteLiteral(std::string_view text) {
        if (PlainTokens) return WritePlain(text);
        WriteLiteralHooked(text);
    }
    void WriteText(std::string_view text) {
        if (PlainTokens) return WritePlain(text);
        WriteTextHooked(text);
    }

    // A place where a line may break; of two in a row the lower level stays. Level -1 is a
    // space that never breaks.
    void SoftBreak(int level);
    void NewLine();
    void Break(bool hard, int level) { hard ? NewLine() : SoftBreak(level); }

    virtual void PushIndentDelta(double delta);
    virtual void PopIndentDelta();
    double GetIndent() const { return IndentStack.empty() ? 0.0 : IndentStack.back(); }

protected:
    explicit TSQLBuilder(std::string& output, std::string_view newLineText = "\r\n");

    virtual double MeasureText(std::string_view text) const;
    virtual void PushIndent(double delta);
    virtual void PopIndent();
    virtual void ResetOutput();
    virtual void FinishOutput() {}
    virtual void DoSoftBreak(int level);
    virtual void DoNewLine();
    virtual void DoBreakHint(int) {}
    // A one-line builder writes each line break as a single blank, without indentation.
    virtual bool WritesOneLine() const { return false; }
    virtual void DoWriteKeyword(std::string_view text) { WriteRaw(text); }
    virtual void DoWriteIdentifier(std::string_view text) { WriteText(text); }
    virtual void DoWriteSymbol(std::string_view text) { WriteRaw(text); }
    virtual void DoWriteLiteral(std::string_view text) { WriteRaw(text); }
    virtual void DoWriteText(std::string_view text) { WriteRaw(text); }

    // Set by a builder whose hooks write every token, soft break included, as it stands and
    // that changes nothing else on the way: the token writers then write to the output
    // directly, as those hooks would.
    bool PlainTokens = false;

    void WriteRaw(std::string_view text) {
        if (BufferCursor == nullptr) {
            OutputStream.append(text);
            return;
        }
        if (static_cast<std::size_t>(BufferEnd - BufferCursor) < text.size())
            GrowBuffer(text.size());
        CopyShort(BufferCursor, text.data(), text.size());
        BufferCursor += text.size();
    }
    void WriteRaw(char c) {
        if (BufferCursor == nullptr) {
            OutputStream.push_back(c);
            return;
        }
        if (BufferCursor == BufferEnd) GrowBuffer(1);
        *BufferCursor++ = c;
    }
    // Set by a builder whose output nobody reads before EndBuild: tokens go through a cursor
    // into a buffer of the builder's own, which spares every token the string's own append,
    // and the output gets the text at EndBuild.
    bool WritesAtEnd = false;
    std::size_t AtEndLimit = NoOutputLimit;
    void WriteIndent();
    // Inline: every token writer calls it, and as a rule no break is pending.
    void FlushSoftBreak() {
        if (SoftBreakPending) WritePendingSoftBreak();
    }

    const std::string NewLineText;
    double RightMarginF = 80.0;

private:
    void WritePendingSoftBreak();
    void GrowBuffer(std::size_t extra);
    // Tokens are short: fixed-size moves instead of a call to the library's copy.
    static void CopyShort(char* to, const char* from, std::size_t n) {
        if (n >= 8 && n <= 16) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4 && n < 8) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n > 16) {
            std::memcpy(to, from, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        }
    }
    void WritePlain(std::string_view text) {
        if (SoftBreakPending) {
            SoftBreakPending = false;
            WriteRaw(' ');
        }
        WriteRaw(text);
        AtLineStart = false;
    }
    void WriteKeywordHooked(std::string_view text);
    void WriteIdentifierHooked(std::string_view name, const IznIdentifierSyntax* syntax,
                               bool keepQuotes, bool knownValid);
    void WriteSymbolHooked(std::string_view text);
    void WriteLiteralHooked(std::string_view text);
    void WriteTextHooked(std::string_view text);

    std::string& OutputStream;
    char* BufferCursor = nullptr;  // writing at the end: the next byte; nullptr otherwise
    char* BufferEnd = nullptr;
    // Writing at the end: the buffer, left unfilled (a string's storage is zeroed when sized).
    std::unique_ptr<char[]> AtEndBuffer;
    std::size_t AtEndCapacity = 0;
    int FRightMargin = 80;
    TznKeywordFormat FKeywordFormat = zkfFirstUpper;
    bool FQuoteAllIdentifiers = false;
    std::unique_ptr<TSQLBuilderSelectFormat> FMainQueryFormat;
    std::unique_ptr<TSQLBuilderSelectFormat> FExpressionsSubQueryFormat;
    std::unique_ptr<TSQLBuilderSelectFormat> FFromSubQueryFormat;
    bool AtLineStart = true;
    bool SoftBreakPending = false;
    int PendingBreakLevel = 0;
    std::vector<double> IndentStack;
    std::string CaseBuffer;
};

// Thrown by a builder that writes at the end when its text would pass the limit it was given;
// not an error, so not a std::exception that an error handler would take.
struct TSQLOutputLimitReached {};

class TSQLBuilderFast final : public TSQLBuilder {
public:
    explicit TSQLBuilderFast(std::string& output);

    // One line has no indentation: only the balance of pushes and pops is kept (GetIndent
    // stays 0), and a pop without a push still fails.
    void PushIndentDelta(double) override { ++IndentDepth; }
    void PopIndentDelta() override;
    // For an output nobody reads before EndBuild: it then holds its text from EndBuild only
    // (see WritesAtEnd). Off by default: the output then grows token by token.
    void SetWritesAtEnd(bool value) { WritesAtEnd = value; }
    // Writing at the end, a text that grows past this many bytes stops with
    // TSQLOutputLimitReached, soon after it passes them.
    void SetAtEndLimit(std::size_t limit) { AtEndLimit = limit; }

protected:
    bool WritesOneLine() const override { return true; }
    void ResetOutput() override;
    // What the base writes, without its detour through WriteSymbol: nothing here overrides
    // DoWriteSymbol, and the writer that flushed the break marks the line started.
    void DoSoftBreak(int) override { WriteRaw(' '); }
    // The same for names, without the detour through WriteText: WriteIdentifier has flushed.
    void DoWriteIdentifier(std::string_view text) override { WriteRaw(text); }

private:
    int IndentDepth = 0;
};

enum TSQLBuilderElementKind : unsigned char {
    bekText = 0,
    bekSoftBreak = 1,
    bekBreakHint = 2,
    bekIndent = 3,
    bekUnindent = 4,
};

struct TSQLBuilderElement {
    TSQLBuilderElementKind Kind = bekText;
    int Level = 0;
    double Delta = 0;
    double Width = 0;
    std::string Text;
};

class TSQLBuilderPiped : public TSQLBuilder {
public:
    explicit TSQLBuilderPiped(std::string& output) : TSQLBuilder(output) {}

    void PushIndentDelta(double delta) override;
    void PopIndentDelta() override;

protected:
    void ResetOutput() override;
    void FinishOutput() override { LayOut(); }
    void DoSoftBreak(int level) override;
    void DoNewLine() override;
    void DoBreakHint(int level) override;
    void DoWriteKeyword(std::string_view text) override { QueueText(text); }
    void DoWriteIdentifier(std::string_view text) override { QueueText(text); }
    void DoWriteSymbol(std::string_view text) override { QueueText(text); }
    void DoWriteLiteral(std::string_view text) override { QueueText(text); }
    void DoWriteText(std::string_view text) override { QueueText(text); }

private:
    void QueueText(std::string_view text);
    void LayOut();

    // The current hard line; elements before QueueHead are already written.
    std::vector<TSQLBuilderElement> Queue;
    size_t QueueHead = 0;
};
