// Building the two-line parse error message from the string table, with the token shown short
// and printable.
#include "sqlengine/znSQLError.h"

#include "sqlengine/znQBStrings.h"

namespace {

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    while (cut > 0 && IsContinuationByte(static_cast<unsigned char>(text[cut]))) --cut;
    return cut;
}

std::string ComposeMessage(std::string_view message, const TznToken& token) {
    std::string text(message);
    text += '\r';
    text += FormatQBString(LoadQBString(qbsUnexpectedToken),
                           {EznSQLError::ShownTokenText(token.Text), std::to_string(token.Line),
                            std::to_string(token.Column)});
    return text;
}

}  // namespace

std::string EznSQLError::ShownTokenText(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t chars = 0;
    std::size_t i = 0;
    // A character takes up to 4 bytes; the byte bound holds for text that is no UTF-8.
    const std::size_t maxBytes = 4 * MaxShownChars;
    for (; i < text.size() && chars < MaxShownChars && i < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsContinuationByte(c)) ++chars;
        if (c < 0x20 || c == 0x7F) {
            shown += "\\x";
            shown += Hex[c >> 4];
            shown += Hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    // The rest of the last character shown.
    for (int k = 0; k < 3 && i < text.size() && i < maxBytes &&
                    IsContinuationByte(static_cast<unsigned char>(text[i]));
         ++k)
        shown += text[i++];
    if (i < text.size()) shown += "...";
    return shown;
}

EznSQLError::EznSQLError(std::string_view message, const TznToken& token)
    : std::runtime_error(ComposeMessage(message, token)),
      TokenPos{token.Position, token.Column, token.Line},
      TokenText(token.Text.substr(0, CutAtCharacter(token.Text, MaxKeptBytes))),
      TokenLength(token.Text.size()) {}

std::string_view EznSQLError::GetFirstLine() const {
    std::string_view all = what();
    return all.substr(0, all.find('\r'));
}
