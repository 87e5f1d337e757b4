// The text limit's check and its one error text.
#include "activex/TessalyXTextLimit.h"

#include "platform/com/ComError.h"
#include "platform/com/ComString.h"

std::string TextLimitErrorText(std::string_view name, std::size_t bytes) {
    return "The text for " + std::string(name) + " is " + std::to_string(bytes) +
           " bytes long (UTF-8): it may be at most " + std::to_string(kMaxTextBytes) + " bytes";
}

void CheckTextLimit(std::string_view name, std::string_view text) {
    // Strictly greater, so a text of exactly kMaxTextBytes bytes passes and one byte more is
    // refused.
    if (text.size() > kMaxTextBytes)
        throw EOleSysError(E_INVALIDARG, TextLimitErrorText(name, text.size()));
}

std::string CheckedText(std::string_view name, BSTR text) {
    // Converted before the check because the limit counts UTF-8 bytes: 600000 'é' characters make
    // 1200000 bytes, over the limit.
    std::string utf8 = Utf8FromBstr(text);
    CheckTextLimit(name, utf8);
    return utf8;
}
