// Text builder: token writers, soft-break merging, indentation, and the piped line layout.
#include "sqlengine/znSQLBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

// The builder owns all three select formats, and each starts with the same defaults; only the
// format for sub-queries inside expressions is then made compact.
TSQLBuilder::TSQLBuilder(std::string& output, std::string_view newLineText)
    : TznUpdatablePersistent(nullptr),
      NewLineText(newLineText),
      OutputStream(output),
      FMainQueryFormat(std::make_unique<TSQLBuilderSelectFormat>(this)),
      FExpressionsSubQueryFormat(std::make_unique<TSQLBuilderSelectFormat>(this)),
      FFromSubQueryFormat(std::make_unique<TSQLBuilderSelectFormat>(this)) {
    // Sub-queries inside expressions are compact by default.
    FExpressionsSubQueryFormat->SetMainPartsFromNewLine(false);
    // Datasources and joins in the FROM of such a sub-query stay on one line as well.
    FExpressionsSubQueryFormat->FromClauseFormat().SetNewLineAfterDatasource(false);
    FExpressionsSubQueryFormat->FromClauseFormat().SetNewLineAfterJoin(false);
}

TSQLBuilder::~TSQLBuilder() = default;

// Keeps the int margin and the double that LayOut compares against in step; an unchanged value
// returns early, so Change is raised only on a real change.
void TSQLBuilder::SetRightMargin(int v) {
    if (v == FRightMargin) return;
    FRightMargin = v;
    RightMarginF = v;
    Change();
}

void TSQLBuilder::BeginBuild() {
    ResetOutput();
    // A null cursor makes WriteRaw append to the output string directly; only a builder that
    // writes at the end gets a buffer.
    BufferCursor = BufferEnd = nullptr;
    if (WritesAtEnd) {
        // The buffer is kept between builds, so it is allocated only on the first build or after
        // EndBuild released an oversized one; GrowBuffer doubles it from 256 bytes.
        if (!AtEndBuffer) {
            AtEndCapacity = 256;
            AtEndBuffer = std::make_unique_for_overwrite<char[]>(AtEndCapacity);
        }
        BufferCursor = AtEndBuffer.get();
        BufferEnd = BufferCursor + AtEndCapacity;
    }
    IndentStack.clear();
    WriteIndent();
    AtLineStart = true;
    SoftBreakPending = false;
}

void TSQLBuilder::EndBuild() {
    if (BufferCursor != nullptr) {
        OutputStream.assign(AtEndBuffer.get(),
                            static_cast<std::size_t>(BufferCursor - AtEndBuffer.get()));
        BufferCursor = BufferEnd = nullptr;
        // A builder kept for many texts keeps no more than this after a huge one.
        constexpr std::size_t keptBytes = 64 * 1024;
        // A statement that grew the buffer past 64 KiB frees it here, and the next build starts
        // again at 256 bytes.
        if (AtEndCapacity > keptBytes) {
            AtEndBuffer.reset();
            AtEndCapacity = 0;
        }
    }
    // Runs after the buffered text is copied; the piped builder lays out its last queued line
    // here.
    FinishOutput();
}

void TSQLBuilder::GrowBuffer(std::size_t extra) {
    const std::size_t written = static_cast<std::size_t>(BufferCursor - AtEndBuffer.get());
    // The limit is checked before anything is allocated, so on the throw the buffer and what it
    // holds stay as they were.
    if (written + extra > AtEndLimit) throw TSQLOutputLimitReached();
    // At least doubles: with capacity 256, 250 bytes written and 20 more needed, the new capacity
    // is max(512, 270) = 512.
    const std::size_t capacity = std::max(2 * AtEndCapacity, written + extra);
    std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(grown.get(), AtEndBuffer.get(), written);
    AtEndBuffer = std::move(grown);
    AtEndCapacity = capacity;
    // Cursor and end must point into the new buffer, because the old one was freed by the move
    // above.
    BufferCursor = AtEndBuffer.get() + written;
    BufferEnd = AtEndBuffer.get() + capacity;
}

void TSQLBuilder::WritePendingSoftBreak() {
    // Cleared before DoSoftBreak: the base version writes through WriteSymbol, which flushes
    // pending breaks again and would otherwise re-enter this method.
    SoftBreakPending = false;
    DoSoftBreak(PendingBreakLevel);
}

void TSQLBuilder::WriteKeywordHooked(std::string_view text) {
    // A pending break is written before the token, so the blank or line break lands in front of
    // it.
    FlushSoftBreak();
    if (FKeywordFormat == zkfFirstUpper) {
        DoWriteKeyword(text);
    } else {
        // Keywords are ASCII; folding is ASCII so names in other scripts are never touched.
        CaseBuffer.assign(text);
        for (char& c : CaseBuffer) {
            // "Select" becomes "SELECT" or "select"; CaseBuffer is reused, so folding allocates
            // only when a keyword is longer than any before it.
            if (FKeywordFormat == zkfUpperCase && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (FKeywordFormat == zkfLowerCase && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        DoWriteKeyword(CaseBuffer);
    }
    AtLineStart = false;
}

void TSQLBuilder::WriteIdentifierHooked(std::string_view name,
                                        const IznIdentifierSyntax* syntax, bool keepQuotes,
                                        bool knownValid) {
    FlushSoftBreak();
    // The dialect is asked about the name only when no other reason to quote applies and the
    // caller has not vouched for it.
    const bool quote = FQuoteAllIdentifiers || keepQuotes ||
                       (syntax && !knownValid && !syntax->IsValidIdentifier(name));
    // Without a syntax there are no quote characters, so the name goes out plain even when
    // QuoteAllIdentifiers or keepQuotes asks for quotes.
    if (!quote || !syntax) {
        DoWriteIdentifier(name);
    } else {
        std::string qb = syntax->GetQuoteBegin(), qe = syntax->GetQuoteEnd();
        std::string text = qb;
        text.reserve(name.size() + qb.size() + qe.size() + 2);
        if (qe.empty()) {
            text.append(name);
        } else {
            // Double every quote end inside the name so that the text reads back as the name.
            size_t pos = 0;
            // With quotes " and ", the name a"b gives "a""b": the first hit copies a" and adds a
            // second ", and then b and the closing quote follow.
            for (;;) {
                size_t hit = name.find(qe, pos);
                if (hit == std::string_view::npos) break;
                text.append(name.substr(pos, hit + qe.size() - pos));
                text.append(qe);
                pos = hit + qe.size();
            }
            text.append(name.substr(pos));
        }
        text.append(qe);
        DoWriteIdentifier(text);
    }
    AtLineStart = false;
}

void TSQLBuilder::WriteSymbolHooked(std::string_view text) {
    FlushSoftBreak();
    DoWriteSymbol(text);
    AtLineStart = false;
}

void TSQLBuilder::WriteLiteralHooked(std::string_view text) {
    FlushSoftBreak();
    DoWriteLiteral(text);
    AtLineStart = false;
}

void TSQLBuilder::WriteTextHooked(std::string_view text) {
    FlushSoftBreak();
    DoWriteText(text);
    AtLineStart = false;
}

// Nothing is written yet; a run of breaks leaves one pending break, e.g. SoftBreak(3) then
// SoftBreak(1) leaves level 1, and it vanishes if NewLine or the end of the build comes before the
// next token.
void TSQLBuilder::SoftBreak(int level) {
    if (!SoftBreakPending) {
        SoftBreakPending = true;
        PendingBreakLevel = level;
    } else if (level < PendingBreakLevel) {
        PendingBreakLevel = level;
    }
}

void TSQLBuilder::NewLine() {
    // At the start of a line only the pending break is dropped, so repeated NewLine calls add no
    // blank lines.
    if (!AtLineStart) {
        // Text kept on one line gets one blank per break, however deep the part is nested.
        if (WritesOneLine()) SoftBreakPending = false;
        DoNewLine();
        WriteIndent();
    }
    AtLineStart = true;
    SoftBreakPending = false;
}

void TSQLBuilder::PushIndentDelta(double delta) { PushIndent(delta); }
void TSQLBuilder::PopIndentDelta() { PopIndent(); }

double TSQLBuilder::MeasureText(std::string_view text) const {
    // Characters, not bytes: continuation bytes of UTF-8 do not count.
    double n = 0;
    // Counts every byte that is not 10xxxxxx, so a two-byte UTF-8 "é" measures 1 and widths are in
    // characters, the unit of RightMarginF.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void TSQLBuilder::PushIndent(double delta) {
    // The entries are running totals: pushing 2 and then 4 stores 2 and 6, so GetIndent reads only
    // the top.
    IndentStack.push_back(IndentStack.empty() ? delta : IndentStack.back() + delta);
}

void TSQLBuilder::PopIndent() {
    // An unbalanced pop raises logic_error instead of calling pop_back on an empty vector.
    if (IndentStack.empty()) throw std::logic_error("TSQLBuilder: indent popped more than pushed");
    IndentStack.pop_back();
}

void TSQLBuilder::ResetOutput() { OutputStream.clear(); }

void TSQLBuilder::DoSoftBreak(int) { WriteSymbol(" "); }

void TSQLBuilder::DoNewLine() { WriteSymbol(NewLineText); }

void TSQLBuilder::WriteIndent() {
    double indent = GetIndent();
    if (indent <= 0 || WritesOneLine()) return;
    // Indentation is a width, converted to blanks by dividing by the width of one blank and
    // rounding up: 4.5 with a blank of width 1 gives 5 blanks.
    size_t n = size_t(std::ceil(indent / MeasureText(" ")));
    OutputStream.append(n, ' ');
}

TSQLBuilderFast::TSQLBuilderFast(std::string& output) : TSQLBuilder(output, " ") {
    // Its hooks write each token and each soft break (one blank) as they stand.
    PlainTokens = true;
}

void TSQLBuilderFast::PopIndentDelta() {
    if (IndentDepth == 0) throw std::logic_error("TSQLBuilder: indent popped more than pushed");
    --IndentDepth;
}

// The counter starts at 0 on every build, so an unbalanced earlier build does not carry over.
void TSQLBuilderFast::ResetOutput() {
    TSQLBuilder::ResetOutput();
    IndentDepth = 0;
}

// ---- piped layout ----

void TSQLBuilderPiped::QueueText(std::string_view text) {
    // Width is measured once, when the text is queued, and LayOut only sums these widths.
    Queue.push_back({bekText, 0, 0, MeasureText(text), std::string(text)});
}

void TSQLBuilderPiped::DoSoftBreak(int level) {
    // Queued as a one-blank element with its level: it is written as that blank unless LayOut
    // turns it into a line break.
    Queue.push_back({bekSoftBreak, level, 0, MeasureText(" "), " "});
}

// A break point of zero width that writes nothing unless LayOut chooses it.
void TSQLBuilderPiped::DoBreakHint(int level) { Queue.push_back({bekBreakHint, level, 0, 0, {}}); }

void TSQLBuilderPiped::PushIndentDelta(double delta) {
    // Queued so the indent changes at its place within the line during LayOut, and the next line
    // is indented by the pushes that came before its break.
    Queue.push_back({bekIndent, 0, delta, 0, {}});
}

void TSQLBuilderPiped::PopIndentDelta() { Queue.push_back({bekUnindent, 0, 0, 0, {}}); }

void TSQLBuilderPiped::ResetOutput() {
    TSQLBuilder::ResetOutput();
    Queue.clear();
    QueueHead = 0;
}

void TSQLBuilderPiped::DoNewLine() {
    // A pending soft break is not written: the NewLine that called us drops it.
    LayOut();
    // LayOut runs first, so the queued line is written, broken as needed, before the hard break
    // itself.
    WriteRaw(NewLineText);
}

void TSQLBuilderPiped::LayOut() {
    const size_t end = Queue.size();
    // Each pass starts at the current indent and sums widths until an element would pass the
    // margin; among the break points seen up to that element, the best one ends the line, and the
    // rest of the queue gets another pass.
    while (QueueHead < end) {
        double column = GetIndent();
        size_t best = end;  // none
        double bestScore = 0;
        bool overflow = false;
        for (size_t i = QueueHead; i < end; ++i) {
            const TSQLBuilderElement& e = Queue[i];
            // A soft break of level -1 is written as a blank but is never a candidate.
            if ((e.Kind == bekSoftBreak && e.Level != -1) || e.Kind == bekBreakHint) {
                double d = RightMarginF - column;
                // d is the room left before the margin, squeezed into 10..11 when below 10; at
                // margin 80 and column 75 it becomes 10.5.
                if (d < 10) d = d / 10 + 10;
                // Level 0 scores 100 anywhere; while d is positive a higher level scores lower and
                // a later break scores higher: at column 20 (d = 60) level 1 gives 40 and level 2
                // gives -20.
                double score = 100 - e.Level * d;
                // On equal scores the later candidate wins.
                if (best == end || !(bestScore > score)) {
                    best = i;
                    bestScore = score;
                }
            }
            // The candidate test comes first, so a break element that itself overflows can still
            // be chosen.
            if (column + e.Width > RightMarginF) {
                overflow = true;
                break;
            }
            column += e.Width;
        }
        // When the rest of the line fits, no break is taken. When it overflows with no candidate
        // before it, best also stays end and the rest is written past the margin.
        if (!overflow) best = end;
        while (QueueHead < end && QueueHead != best) {
            TSQLBuilderElement& e = Queue[QueueHead++];
            switch (e.Kind) {
                case bekText:
                case bekSoftBreak:
                    WriteRaw(e.Text);
                    break;
                case bekIndent:
                    PushIndent(e.Delta);
                    break;
                case bekUnindent:
                    PopIndent();
                    break;
                case bekBreakHint:
                    break;
            }
        }
        if (best != end) {
            // The chosen break is skipped, so its blank is not left at the end of the line.
            ++QueueHead;  // the chosen break itself is not written
            WriteRaw(NewLineText);
            // Uses the indentation left by the pushes and pops written so far.
            WriteIndent();
        }
    }
    Queue.clear();
    QueueHead = 0;
}
