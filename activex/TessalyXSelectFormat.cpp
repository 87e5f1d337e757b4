// The select-format wrapper: each member reads or writes one inner property through the
// error boundary; the dispatch table binds every member of the interface to these methods.
#include "activex/TessalyXSelectFormat.h"

#include <string>

#include "activex/TessalyXModule.h"
#include "activex/TessalyXRanges.h"

namespace {

// Twenty-four thunks, a get then a put for each of the twelve properties, in the same order
// AssignFrom copies them; a new property needs a pair here and a TSY_GET/TSY_PUT pair below.
const TMemberThunk kThunks[] = {
    BindGet<&ISQLBuilderSelectFormat::get_IndentGlobal>,
    BindPut<&ISQLBuilderSelectFormat::put_IndentGlobal>,
    BindGet<&ISQLBuilderSelectFormat::get_MainPartsFromNewLine>,
    BindPut<&ISQLBuilderSelectFormat::put_MainPartsFromNewLine>,
    BindGet<&ISQLBuilderSelectFormat::get_IndentInPart>,
    BindPut<&ISQLBuilderSelectFormat::put_IndentInPart>,
    BindGet<&ISQLBuilderSelectFormat::get_NewLineAfterPartKeywords>,
    BindPut<&ISQLBuilderSelectFormat::put_NewLineAfterPartKeywords>,
    BindGet<&ISQLBuilderSelectFormat::get_SelectNewLineAfterItem>,
    BindPut<&ISQLBuilderSelectFormat::put_SelectNewLineAfterItem>,
    BindGet<&ISQLBuilderSelectFormat::get_FromNewLineAfterDatasource>,
    BindPut<&ISQLBuilderSelectFormat::put_FromNewLineAfterDatasource>,
    BindGet<&ISQLBuilderSelectFormat::get_FromNewLineAfterJoin>,
    BindPut<&ISQLBuilderSelectFormat::put_FromNewLineAfterJoin>,
    BindGet<&ISQLBuilderSelectFormat::get_WhereNewLineAfter>,
    BindPut<&ISQLBuilderSelectFormat::put_WhereNewLineAfter>,
    BindGet<&ISQLBuilderSelectFormat::get_WhereIndentInNestedConditions>,
    BindPut<&ISQLBuilderSelectFormat::put_WhereIndentInNestedConditions>,
    BindGet<&ISQLBuilderSelectFormat::get_GroupByNewLineAfterEachItem>,
    BindPut<&ISQLBuilderSelectFormat::put_GroupByNewLineAfterEachItem>,
    BindGet<&ISQLBuilderSelectFormat::get_HavingNewLineAfter>,
    BindPut<&ISQLBuilderSelectFormat::put_HavingNewLineAfter>,
    BindGet<&ISQLBuilderSelectFormat::get_HavingIndentInNestedConditions>,
    BindPut<&ISQLBuilderSelectFormat::put_HavingIndentInNestedConditions>,
};

// The value is range-checked as an integer, then cast to the engine's condition-format type; the
// getters cast the engine value straight back to TtsyxNewLineAfter, so the two enumerations are
// treated as numerically matching.
TSQLBuilderConditionFormatNL CheckedNewLineAfter(TtsyxNewLineAfter v, const TValueRange& range) {
    return static_cast<TSQLBuilderConditionFormatNL>(CheckedValue(range, v));
}

}  // namespace

// Both statics are built on the first call and live for the rest of the program, so the class can
// keep referring to the table; every wrapper, however created, shares this one class description.
const TAutoClass& TtsyxSelectFormat::Class() {
    static const TDispatchTable table(TessalyXType("ISQLBuilderSelectFormat"), kThunks);
    static const TAutoClass cls{SelectFormatClassInfo(), table};
    return cls;
}

TtsyxSelectFormat::TtsyxSelectFormat(TComModule& module) : TznPersistAutoObject(module, Class()) {}

// Uses the control's module and skips Initialize, so no owned format is made; the returned ComPtr
// holds the caller's reference.
ComPtr<TtsyxSelectFormat> TtsyxSelectFormat::Create(TSQLBuilderSelectFormat* inner) {
    ComPtr<TtsyxSelectFormat> w(new TtsyxSelectFormat(ControlModule()));
    w->AttachFormat(inner);
    return w;
}

// Until Identity is taken no reference has been handed out, so a throwing Initialize is handled by
// deleting the raw wrapper and rethrowing; success hands out the wrapper's identity IUnknown.
IUnknown* TtsyxSelectFormat::CreateForFactory(TComModule& module) {
    auto* w = new TtsyxSelectFormat(module);
    try {
        w->Initialize();
    } catch (...) {
        delete w;
        throw;
    }
    return w->Identity();
}

void TtsyxSelectFormat::Initialize() {
    FInner.Own(new TSQLBuilderSelectFormat(nullptr));
}

// Passing nullptr, as Detach does, leaves nothing attached, and Detached then returns true.
void TtsyxSelectFormat::AttachFormat(TSQLBuilderSelectFormat* inner) {
    FInner.Borrow(inner);
}

void TtsyxSelectFormat::Detach() { AttachFormat(nullptr); }

// Every property member reaches the format through here, so once nothing is attached each one
// raises this message inside its Guard.
TSQLBuilderSelectFormat& TtsyxSelectFormat::Inner() const {
    return FInner.Require("The control this layout format belonged to no longer exists");
}

// A null source raises E_POINTER before the inner format is touched; each value is read through
// the source's own getter and passed through the same range checks the put members use, so an
// out-of-range value from any source raises here instead of reaching the format.
void TtsyxSelectFormat::AssignFrom(ISQLBuilderSelectFormat* source) {
    if (!source) throw EOleSysError(E_POINTER, "No layout format to copy from");
    TSQLBuilderSelectFormat& f = Inner();
    // The scope spans the whole copy, including an unwind from a step that raises, so every change
    // made falls within the one update.
    TznUpdateScope batch(f);
    // One scratch variable per value type, reused for each property of that type.
    std::int32_t i = 0;
    VARIANT_BOOL b = 0;
    TtsyxNewLineAfter nl = xnlNone;
    // Example: if get_IndentInPart fails, OleCheck raises after IndentGlobal and
    // MainPartsFromNewLine were already set, and those two keep their new values.
    OleCheck(source->get_IndentGlobal(&i));
    f.SetIndentGlobal(CheckedValue(ranges::IndentGlobal, i));
    OleCheck(source->get_MainPartsFromNewLine(&b));
    f.SetMainPartsFromNewLine(FromVariantBool(b));
    OleCheck(source->get_IndentInPart(&i));
    f.SetIndentInPart(CheckedValue(ranges::IndentInPart, i));
    OleCheck(source->get_NewLineAfterPartKeywords(&b));
    f.SetNewLineAfterPartKeywords(FromVariantBool(b));
    OleCheck(source->get_SelectNewLineAfterItem(&b));
    f.SelectListFormat().SetNewLineAfterItem(FromVariantBool(b));
    OleCheck(source->get_FromNewLineAfterDatasource(&b));
    f.FromClauseFormat().SetNewLineAfterDatasource(FromVariantBool(b));
    OleCheck(source->get_FromNewLineAfterJoin(&b));
    f.FromClauseFormat().SetNewLineAfterJoin(FromVariantBool(b));
    // Each new-line value is checked against its own section's range, WHERE here and HAVING below.
    OleCheck(source->get_WhereNewLineAfter(&nl));
    f.WhereFormat().SetNewLineAfter(CheckedNewLineAfter(nl, ranges::WhereNewLineAfter));
    OleCheck(source->get_WhereIndentInNestedConditions(&i));
    f.WhereFormat().SetIndentNestedConditions(
        CheckedValue(ranges::WhereIndentInNestedConditions, i));
    OleCheck(source->get_GroupByNewLineAfterEachItem(&b));
    f.GroupByFormat().SetNewLineAfterItem(FromVariantBool(b));
    OleCheck(source->get_HavingNewLineAfter(&nl));
    f.HavingFormat().SetNewLineAfter(CheckedNewLineAfter(nl, ranges::HavingNewLineAfter));
    OleCheck(source->get_HavingIndentInNestedConditions(&i));
    f.HavingFormat().SetIndentNestedConditions(
        CheckedValue(ranges::HavingIndentInNestedConditions, i));
}

// Each output is emptied before the member works, so a failing call leaves it empty.
#define TSY_GET(Name, Type, expr)                          \
    HRESULT TtsyxSelectFormat::get_##Name(Type* Value) {   \
        if (!Value) return E_POINTER;                      \
        *Value = Type{};                                   \
        return Guard([&] { *Value = (expr); });            \
    }
// No pointer check is needed for a put; Guard runs the statement and reports its outcome as the
// HRESULT, so a refused range or a detached wrapper comes back as an error code and the property
// keeps its old value.
#define TSY_PUT(Name, Type, stmt)                          \
    HRESULT TtsyxSelectFormat::put_##Name(Type Value) {    \
        return Guard([&] { stmt; });                       \
    }

// Each property expands to its two members: integers pass through the range check on write only,
// booleans convert through ToVariantBool and FromVariantBool, and the new-line settings cast
// between the automation and engine enumerations. Example: put_IndentGlobal with a value outside
// ranges::IndentGlobal fails and leaves IndentGlobal unchanged, while get_IndentGlobal returns
// whatever the format holds.
TSY_GET(IndentGlobal, std::int32_t, Inner().IndentGlobal())
TSY_PUT(IndentGlobal, std::int32_t,
        Inner().SetIndentGlobal(CheckedValue(ranges::IndentGlobal, Value)))
TSY_GET(MainPartsFromNewLine, VARIANT_BOOL, ToVariantBool(Inner().MainPartsFromNewLine()))
TSY_PUT(MainPartsFromNewLine, VARIANT_BOOL,
        Inner().SetMainPartsFromNewLine(FromVariantBool(Value)))
TSY_GET(IndentInPart, std::int32_t, Inner().IndentInPart())
TSY_PUT(IndentInPart, std::int32_t,
        Inner().SetIndentInPart(CheckedValue(ranges::IndentInPart, Value)))
TSY_GET(NewLineAfterPartKeywords, VARIANT_BOOL,
        ToVariantBool(Inner().NewLineAfterPartKeywords()))
TSY_PUT(NewLineAfterPartKeywords, VARIANT_BOOL,
        Inner().SetNewLineAfterPartKeywords(FromVariantBool(Value)))
TSY_GET(SelectNewLineAfterItem, VARIANT_BOOL,
        ToVariantBool(Inner().SelectListFormat().NewLineAfterItem()))
TSY_PUT(SelectNewLineAfterItem, VARIANT_BOOL,
        Inner().SelectListFormat().SetNewLineAfterItem(FromVariantBool(Value)))
TSY_GET(FromNewLineAfterDatasource, VARIANT_BOOL,
        ToVariantBool(Inner().FromClauseFormat().NewLineAfterDatasource()))
TSY_PUT(FromNewLineAfterDatasource, VARIANT_BOOL,
        Inner().FromClauseFormat().SetNewLineAfterDatasource(FromVariantBool(Value)))
TSY_GET(FromNewLineAfterJoin, VARIANT_BOOL,
        ToVariantBool(Inner().FromClauseFormat().NewLineAfterJoin()))
TSY_PUT(FromNewLineAfterJoin, VARIANT_BOOL,
        Inner().FromClauseFormat().SetNewLineAfterJoin(FromVariantBool(Value)))
TSY_GET(WhereNewLineAfter, TtsyxNewLineAfter,
        static_cast<TtsyxNewLineAfter>(Inner().WhereFormat().NewLineAfter()))
TSY_PUT(WhereNewLineAfter, TtsyxNewLineAfter,
        Inner().WhereFormat().SetNewLineAfter(CheckedNewLineAfter(Value, ranges::WhereNewLineAfter)))
TSY_GET(WhereIndentInNestedConditions, std::int32_t,
        Inner().WhereFormat().IndentNestedConditions())
TSY_PUT(WhereIndentInNestedConditions, std::int32_t,
        Inner().WhereFormat().SetIndentNestedConditions(
            CheckedValue(ranges::WhereIndentInNestedConditions, Value)))
TSY_GET(GroupByNewLineAfterEachItem, VARIANT_BOOL,
        ToVariantBool(Inner().GroupByFormat().NewLineAfterItem()))
TSY_PUT(GroupByNewLineAfterEachItem, VARIANT_BOOL,
        Inner().GroupByFormat().SetNewLineAfterItem(FromVariantBool(Value)))
TSY_GET(HavingNewLineAfter, TtsyxNewLineAfter,
        static_cast<TtsyxNewLineAfter>(Inner().HavingFormat().NewLineAfter()))
TSY_PUT(HavingNewLineAfter, TtsyxNewLineAfter,
        Inner().HavingFormat().SetNewLineAfter(CheckedNewLineAfter(Value, ranges::HavingNewLineAfter)))
TSY_GET(HavingIndentInNestedConditions, std::int32_t,
        Inner().HavingFormat().IndentNestedConditions())
TSY_PUT(HavingIndentInNestedConditions, std::int32_t,
        Inner().HavingFormat().SetIndentNestedConditions(
            CheckedValue(ranges::HavingIndentInNestedConditions, Value)))
#undef TSY_GET
#undef TSY_PUT
