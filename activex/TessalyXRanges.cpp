// The one text every refused number gets.
#include "activex/TessalyXRanges.h"

#include "platform/com/ComError.h"

// Adds "0 or " when ZeroIsOff, so SQLFormatRightMargin with 5 gives "Invalid value 5 for
// SQLFormatRightMargin: it must be 0 or 20 to 100000".
std::string RangeErrorText(const TValueRange& range, std::int64_t value) {
    std::string allowed = std::to_string(range.Low) + " to " + std::to_string(range.High);
    if (range.ZeroIsOff) allowed = "0 or " + allowed;
    return "Invalid value " + std::to_string(value) + " for " + range.Name + ": it must be " +
           allowed;
}

int CheckedValue(const TValueRange& range, std::int64_t value) {
    // The check runs on the 64-bit value, so the cast below only ever narrows numbers within int's
    // Low..High.
    if (!range.Allows(value)) throw EOleSysError(E_INVALIDARG, RangeErrorText(range, value));
    return static_cast<int>(value);
}
