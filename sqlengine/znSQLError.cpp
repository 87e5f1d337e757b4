// Building the two-line parse error message from the string table.
#include "sqlengine/znSQLError.h"

#include "sqlengine/znQBStrings.h"

namespace {

std::string ComposeMessage(std::string_view message, const TznToken& token) {
    std::string text(message);
    text += '\r';
    text += FormatQBString(LoadQBString(qbsUnexpectedToken),
                           {token.Text, std::to_string(token.Line), std::to_string(token.Column)});
    return text;
}

}  // namespace

EznSQLError::EznSQLError(std::string_view message, const TznToken& token)
    : std::runtime_error(ComposeMessage(message, token)),
      TokenPos{token.Position, token.Column, token.Line},
      TokenText(token.Text) {}

std::string_view EznSQLError::GetFirstLine() const {
    std::string_view all = what();
    return all.substr(0, all.find('\r'));
}
