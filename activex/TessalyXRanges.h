// The numbers the control accepts. The property pages offer exactly these ranges in their spin
// edits; the automation setters, the wrappers' copies and every persisted form refuse anything
// else with one text, so a stored number can neither hang the layout nor eat the memory.
// Sizes the pages do not show are kept within what a screen can hold (positions within the
// window system's 16-bit coordinates).
#pragma once

#include <cstdint>
#include <string>

struct TValueRange {
    const char* Name;  // the automation name the error text gives
    int Low, High;
    // 0 is allowed besides Low..High (the right margin's "no wrapping").
    bool ZeroIsOff = false;

    bool Allows(std::int64_t value) const {
        return (value >= Low && value <= High) || (ZeroIsOff && value == 0);
    }
};

namespace ranges {

constexpr int kMaxPixels = 10000;

constexpr TValueRange BorderWidth{"BorderWidth", 0, 20};
constexpr TValueRange TreePaneSplitterWidth{"TreePaneSplitterWidth", 1, 20};
constexpr TValueRange ColumnPaneSplitterHeight{"ColumnPaneSplitterHeight", 1, 20};
constexpr TValueRange SQLFormatRightMargin{"SQLFormatRightMargin", 20, 100000, true};
constexpr TValueRange DefaultTableWidth{"DefaultTableWidth", 0, kMaxPixels};
constexpr TValueRange ColumnsPaneHeight{"ColumnsPaneHeight", 0, kMaxPixels};
constexpr TValueRange ObjectsTreeWidth{"ObjectsTreeWidth", 0, kMaxPixels};
constexpr TValueRange IndentGlobal{"IndentGlobal", 0, 100};
constexpr TValueRange IndentInPart{"IndentInPart", 0, 100};
constexpr TValueRange WhereIndentInNestedConditions{"WhereIndentInNestedConditions", 0, 100};
constexpr TValueRange HavingIndentInNestedConditions{"HavingIndentInNestedConditions", 0, 100};
constexpr TValueRange JoinIndentInNestedConditions{"JoinIndentInNestedConditions", 0, 100};
// Enumerations: their declared values only.
constexpr TValueRange BorderStyle{"BorderStyle", 0, 3};
constexpr TValueRange BkImageDarkness{"BkImageDarkness", 0, 2};
constexpr TValueRange AddObjectListStyle{"AddObjectListStyle", 0, 3};
constexpr TValueRange WhereNewLineAfter{"WhereNewLineAfter", 0, 3};
constexpr TValueRange HavingNewLineAfter{"HavingNewLineAfter", 0, 3};
constexpr TValueRange JoinNewLineAfter{"JoinNewLineAfter", 0, 3};
// The form's own geometry and font, written only in the stream form.
constexpr TValueRange Left{"Left", -32768, 32767};
constexpr TValueRange Top{"Top", -32768, 32767};
constexpr TValueRange Width{"Width", 0, kMaxPixels};
constexpr TValueRange Height{"Height", 0, kMaxPixels};
constexpr TValueRange FontSize{"Font.Size", 1, 200};

}  // namespace ranges

// "Invalid value 25 for BorderWidth: it must be 0 to 20".
std::string RangeErrorText(const TValueRange& range, std::int64_t value);
// The value, or EOleSysError(E_INVALIDARG) with RangeErrorText.
int CheckedValue(const TValueRange& range, std::int64_t value);
