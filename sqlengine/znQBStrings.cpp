// The built-in texts of the string table and the translation overlay on top of them.
#include "sqlengine/znQBStrings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// One built-in text: its lookup id and a view of a string literal, so the whole table can be
// constexpr and needs no allocation.
struct TQBString {
    int Id;
    std::string_view Text;
};

// Sorted by id.
constexpr TQBString BuiltInTexts[] = {
    {qbsAscending, "Ascending"},
    {qbsDescending, "Descending"},
    {qbsMoveUp, "Move Up"},
    {qbsMoveDown, "Move Down"},
    {qbsRemoveItem, "Remove Item"},
    {qbsInsertEmptyItem, "Insert Empty Item"},
    {qbsEdit, "Edit"},
    {qbsCut, "Cut"},
    {qbsCopy, "Copy"},
    {qbsPaste, "Paste"},
    {qbsSelectAll, "Select All"},
    {qbsAllObjects, "(All objects)"},
    {qbsMoveBackward, "Move Backward"},
    {qbsMoveForward, "Move Forward"},
    {qbsAddTable, "Add Table"},
    {qbsAddDerivedTable, "Add Derived Table"},
    {qbsUnion, "Union"},
    {qbsNewUnionSubQuery, "New Union SubQuery"},
    {qbsEncloseWithBrackets, "Enclose With Brackets"},
    {qbsRemoveBrackets, "Remove Brackets"},
    {qbsOutput, "Output"},
    {qbsExpression, "Expression"},
    {qbsAlias, "Alias"},
    {qbsSortType, "Sort Type"},
    {qbsSortOrder, "Sort Order"},
    {qbsGroupBy, "Group By"},
    {qbsCriteria, "Criteria"},
    {qbsOr, "Or..."},
    {qbsInvalidFromObject, "Invalid FROM object expression"},
    {qbsUnexpectedToken, " Unexpected token \"%s\" at line %d, pos %d"},
    {qbsCantSelectExpression, "Can't select this expression"},
    {qbsCantAssignAlias, "Can't assign alias if astFromSource=nil!"},
    {qbsNoSyntaxProvider, "No syntax provider!"},
    {qbsNoMetadataProvider, "No metadata provider!"},
    {qbsNoUnions, "This server don't support unions!"},
    {qbsNoSubQueryUnions, "This server don't support unions in subqueries!"},
    {qbsNoUnionBrackets, "This server don't support brackets in unions!"},
    {qbsNoSubQueryUnionBrackets, "This server don't support brackets in unions in subqueries!"},
    {qbsRemove, "Remove"},
    {qbsEditDialog, "Edit..."},
    {qbsAutofitObjectHeight, "Autofit Object Height"},
    {qbsAbout, "About Tessaly..."},
    {qbsMain, "Main"},
    {qbsInsertSubQuery, "Insert SubQuery"},
    {qbsInvalidLogicalExpression, "Invalid logical expression"},
    {qbsInvalidSelectStatement, "Invalid SELECT statement."},
    {qbsInvalidSelectItem, "Invalid select item"},
    {qbsNestingTooDeep, "Nesting too deep (more than %d levels of brackets or sub-queries)"},
    {qbsStatementTooComplex, "Statement too ambiguous to parse (simplify its brackets)"},
};

// Each id must be strictly greater than the one before, which rules out both disorder and
// duplicates; an entry added out of place then stops the build instead of making the binary search
// miss.
constexpr bool IdsAscending() {
    for (std::size_t i = 1; i < std::size(BuiltInTexts); ++i)
        if (BuiltInTexts[i - 1].Id >= BuiltInTexts[i].Id) return false;
    return true;
}
static_assert(IdsAscending(), "the lookup is a binary search");

// Guards every read and write of the overlay, so one thread may install translations while another
// loads texts.
std::mutex OverlayLock;
// Replacements keyed by id, held in a function-local static built on first use; an entry here wins
// over the built-in text.
std::map<int, std::string>& Overlay() {
    static std::map<int, std::string> overlay;
    return overlay;
}

}  // namespace

// Both branches return a copy, so the caller's string stays valid after a later ReplaceQBString or
// RestoreQBStrings.
std::string LoadQBString(int id) {
    {
        std::lock_guard lock(OverlayLock);
        const auto& overlay = Overlay();
        if (auto it = overlay.find(id); it != overlay.end()) return it->second;
    }
    // Finds the first entry whose id is not below the key; for 65132, in the gap after
    // qbsAllObjects, that is qbsMoveBackward (65136), which the id check below then rejects.
    auto it = std::lower_bound(std::begin(BuiltInTexts), std::end(BuiltInTexts), id,
                               [](const TQBString& entry, int key) { return entry.Id < key; });
    // The end of the table or another id means the table lacks this id: the result is empty and no
    // exception is raised.
    if (it == std::end(BuiltInTexts) || it->Id != id) return {};
    return std::string(it->Text);
}

// Accepts any id, including one absent from the built-in table; a second call for the same id
// replaces the first text.
void ReplaceQBString(int id, std::string_view text) {
    std::lock_guard lock(OverlayLock);
    Overlay()[id] = std::string(text);
}

// Only the overlay is cleared; the built-in texts cannot change.
void RestoreQBStrings() {
    std::lock_guard lock(OverlayLock);
    Overlay().clear();
}

std::string FormatQBString(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string result;
    // Room for the format plus some argument text, so most messages need no regrowth.
    result.reserve(format.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A '%' that ends the format has no conversion letter after it and is copied as it stands.
        if (c != '%' || i + 1 == format.size()) {
            result += c;
            continue;
        }
        const char conv = format[i + 1];
        if (conv == '%') {
            result += '%';
            ++i;
        } else if (conv == 's' || conv == 'd') {
            if (next != args.end()) result += *next++;
            ++i;
        } else {
            // Only the percent is written here; the next pass copies the letter, so "%x" stays
            // "%x".
            result += c;
        }
    }
    return result;
}
