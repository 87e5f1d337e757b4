// The stream form of the control: the property table in stream order, the text writer, the
// strict reader, and the control part that answers IPersistStreamInit and IPersistStorage.
#include "activex/TessalyXPersist.h"

#include <QFont>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "activex/TessalyXControl.h"
#include "activex/TessalyXRanges.h"
#include "activex/TessalyXTextLimit.h"
#include "platform/com/ComError.h"
#include "platform/com/ComString.h"

namespace {

constexpr std::string_view kSignature = "TESSALY-STREAM 1";
constexpr std::string_view kFormClass = "TTessalyX";
constexpr std::string_view kFormName = "TessalyX";

// Colour: an OLE colour, any 32-bit value (system colours have the top bit set), written
// unsigned. Ref: a component reference; the control has no component to name, so only nil.
enum class TKind { Int, Bool, Enum, Str, Colour, Ref };

struct TValue {
    std::int64_t I = 0;
    std::string S;
};

struct TTarget {
    ITessalyX* X;
    TTessalyX* Form;
};

struct TProp {
    std::string Name;
    TKind Kind;
    std::string_view EnumType;  // Enum: the type library's enumeration
    std::function<TValue(TTarget&)> Get;
    std::function<void(TTarget&, const TValue&)> Set;
    // Refuses, without changing anything, a value Set would refuse (none: Set takes every
    // value the reader gives).
    std::function<void(const TValue&)> Check = nullptr;
    std::string TextName = {};   // Str: the name the text limit's error gives
    bool OnlyWhenTrue = false;   // written only when True (the one declared default)
    bool SkipEmpty = false;      // a string written only when not empty
    bool SkipFailedSet = false;  // a value the control refuses is skipped, not an error
};

// The connection string as its setter takes it: within the text limit, and parsed.
void CheckConnectionString(const std::string& text) {
    CheckTextLimit("ConnectionString", text);
    if (!text.empty()) (void)TADOConnectionString::Parse(text);
}

// A check that refuses a number outside range with the setters' text.
std::function<void(const TValue&)> RangeCheck(std::optional<TValueRange> range) {
    if (!range) return nullptr;
    return [range](const TValue& v) { CheckedValue(*range, v.I); };
}

using TObjectGetter = std::function<ComPtr<IDispatch>(TTarget&)>;

// A scalar property of ITessalyX (objectOf empty) or of one of its option objects.
template <class Obj, class T>
TProp Member(std::string name, TKind kind, std::string_view enumType, HRESULT (Obj::*get)(T*),
             HRESULT (Obj::*put)(T), std::function<ComPtr<Obj>(TTarget&)> objectOf,
             std::optional<TValueRange> range = {}) {
    auto object = [objectOf](TTarget& t) {
        if (objectOf) return objectOf(t);
        ComPtr<Obj> self;
        OleCheck(t.X->QueryInterface(Obj::Iid, self.OutVoid()));
        return self;
    };
    TProp p{std::move(name), kind, enumType, nullptr, nullptr};
    p.Get = [object, get](TTarget& t) {
        ComPtr<Obj> o = object(t);
        T v{};
        OleCheck((o.Get()->*get)(&v));
        TValue r;
        r.I = static_cast<std::int64_t>(v);
        return r;
    };
    p.Set = [object, put](TTarget& t, const TValue& v) {
        ComPtr<Obj> o = object(t);
        OleCheck((o.Get()->*put)(static_cast<T>(v.I)));
    };
    p.Check = RangeCheck(range);
    return p;
}

// A text property; textName is the automation name its setter's limit error gives.
template <class Obj>
TProp Text(std::string name, std::string textName, HRESULT (Obj::*get)(BSTR*),
           HRESULT (Obj::*put)(BSTR), std::function<ComPtr<Obj>(TTarget&)> objectOf) {
    auto object = [objectOf](TTarget& t) {
        if (objectOf) return objectOf(t);
        ComPtr<Obj> self;
        OleCheck(t.X->QueryInterface(Obj::Iid, self.OutVoid()));
        return self;
    };
    TProp p{std::move(name), TKind::Str, {}, nullptr, nullptr};
    p.Get = [object, get](TTarget& t) {
        ComPtr<Obj> o = object(t);
        TBStr s;
        OleCheck((o.Get()->*get)(s.Out()));
        TValue r;
        r.S = s.Utf8();
        return r;
    };
    p.Set = [object, put](TTarget& t, const TValue& v) {
        ComPtr<Obj> o = object(t);
        TBStr s(v.S);
        OleCheck((o.Get()->*put)(s.Get()));
    };
    p.Check = [textName](const TValue& v) { CheckTextLimit(textName, v.S); };
    p.TextName = std::move(textName);
    return p;
}

// A number of the form itself, refused outside its range with the setters' text.
TProp FormInt(const TValueRange& range, std::function<int(QWidget*)> get,
              std::function<void(QWidget*, int)> set) {
    TProp p{range.Name, TKind::Int, {}, nullptr, nullptr};
    p.Get = [get](TTarget& t) { return TValue{get(t.Form), {}}; };
    p.Set = [set, range](TTarget& t, const TValue& v) { set(t.Form, CheckedValue(range, v.I)); };
    p.Check = RangeCheck(range);
    return p;
}

// A property of an option object the automation objects do not show, read and written on the
// object itself (found from the form by object).
template <class Obj, class T>
TProp Inner(std::string name, TKind kind, std::string_view enumType,
            std::function<Obj&(TTessalyX&)> object, T (Obj::*get)() const, void (Obj::*set)(T),
            std::optional<TValueRange> range = {}) {
    TProp p{std::move(name), kind, enumType, nullptr, nullptr};
    p.Get = [object, get](TTarget& t) {
        return TValue{static_cast<std::int64_t>((object(*t.Form).*get)()), {}};
    };
    p.Set = [object, set, range](TTarget& t, const TValue& v) {
        const std::int64_t value = range ? CheckedValue(*range, v.I) : v.I;
        if constexpr (std::is_same_v<T, bool>)
            (object(*t.Form).*set)(value != 0);
        else
            (object(*t.Form).*set)(static_cast<T>(value));
    };
    p.Check = RangeCheck(range);
    return p;
}

const std::vector<TProp>& Properties() {
    static const std::vector<TProp> props = [] {
        using X = ITessalyX;
        using F = ISQLBuilderSelectFormat;
        using T = ITessalyTreeOptions;
        const TKind I = TKind::Int, B = TKind::Bool, E = TKind::Enum;
        std::function<ComPtr<X>(TTarget&)> self;
        std::vector<TProp> v;
        // The form's own properties; the control's BorderWidth stands in the form's place.
        v.push_back(FormInt(ranges::Left, [](QWidget* w) { return w->x(); },
                            [](QWidget* w, int x) { w->move(x, w->y()); }));
        v.push_back(FormInt(ranges::Top, [](QWidget* w) { return w->y(); },
                            [](QWidget* w, int y) { w->move(w->x(), y); }));
        v.push_back(FormInt(ranges::Width, [](QWidget* w) { return w->width(); },
                            [](QWidget* w, int x) { w->resize(x, w->height()); }));
        v.push_back(FormInt(ranges::Height, [](QWidget* w) { return w->height(); },
                            [](QWidget* w, int y) { w->resize(w->width(), y); }));
        v.push_back(Text<X>("Caption", "Caption", &X::get_Caption, &X::put_Caption, self));
        v.push_back(Member<X>("Enabled", B, {}, &X::get_Enabled, &X::put_Enabled, self));
        {
            TProp colour{"Color", TKind::Colour, {}, nullptr, nullptr};
            colour.Get = [](TTarget& t) { return TValue{t.Form->GetColor(), {}}; };
            colour.Set = [](TTarget& t, const TValue& v) {
                t.Form->SetColor(static_cast<std::uint32_t>(v.I));
            };
            v.push_back(colour);
        }
        {
            TProp font{"Font.Name", TKind::Str, {}, nullptr, nullptr};
            font.Get = [](TTarget& t) { return TValue{0, t.Form->font().family().toStdString()}; };
            font.Check = [](const TValue& v) { CheckTextLimit("Font.Name", v.S); };
            font.TextName = "Font.Name";
            font.Set = [](TTarget& t, const TValue& v) {
                CheckTextLimit("Font.Name", v.S);
                QFont f = t.Form->font();
                f.setFamily(QString::fromStdString(v.S));
                t.Form->setFont(f);
            };
            v.push_back(font);
        }
        v.push_back(FormInt(ranges::FontSize, [](QWidget* w) { return w->font().pointSize(); },
                            [](QWidget* w, int size) {
                                QFont f = w->font();
                                f.setPointSize(size);
                                w->setFont(f);
                            }));
        v.push_back(Member<X>("BorderWidth", I, {}, &X::get_BorderWidth, &X::put_BorderWidth, self,
                              ranges::BorderWidth));
        // The control's, in declaration order.
        v.push_back(Member<X>("SyntaxProvider", E, "TtsyxSyntax", &X::get_SQLSyntax, &X::put_SQLSyntax, self));
        TProp cs = Text<X>("ConnectionString", "ConnectionString", &X::get_ConnectionString,
                           &X::put_ConnectionString, self);
        cs.SkipEmpty = true;
        cs.Check = [](const TValue& v) { CheckConnectionString(v.S); };
        v.push_back(cs);
        TProp connected = Member<X>("Connected", B, {}, &X::get_Connected, &X::put_Connected, self);
        connected.SkipFailedSet = true;  // a database that wants a password stays closed
        v.push_back(connected);
        v.push_back(Member<X>("TreeVisible", B, {}, &X::get_TreeVisible, &X::put_TreeVisible, self));
        v.push_back(Member<X>("BorderStyle", E, "TtsyxBorderStyle", &X::get_BorderStyle,
                              &X::put_BorderStyle, self, ranges::BorderStyle));
        v.push_back(Member<X>("ColumnsPaneSplitterHeight", I, {}, &X::get_ColumnPaneSplitterHeight,
                              &X::put_ColumnPaneSplitterHeight, self,
                              ranges::ColumnPaneSplitterHeight));
        v.push_back(Member<X>("ColumnsPaneVisible", B, {}, &X::get_ColumnsPaneVisible, &X::put_ColumnsPaneVisible, self));
        v.push_back(Member<X>("TreePaneSplitterWidth", I, {}, &X::get_TreePaneSplitterWidth,
                              &X::put_TreePaneSplitterWidth, self, ranges::TreePaneSplitterWidth));
        v.push_back(Member<X>("BkImageDarkness", E, "TtsyxBkImageDarkness", &X::get_BkImageDarkness,
                              &X::put_BkImageDarkness, self, ranges::BkImageDarkness));
        v.push_back(Member<X>("AddObjectListStyle", E, "TtsyListStyle", &X::get_AddObjectListStyle,
                              &X::put_AddObjectListStyle, self, ranges::AddObjectListStyle));
        v.push_back(Member<X>("DefaultTableWidth", I, {}, &X::get_DefaultTableWidth,
                              &X::put_DefaultTableWidth, self, ranges::DefaultTableWidth));
        v.push_back(Member<X>("DefColumnsPaneHeight", I, {}, &X::get_ColumnsPaneHeight,
                              &X::put_ColumnsPaneHeight, self, ranges::ColumnsPaneHeight));
        v.push_back(Member<X>("BkColor", TKind::Colour, {}, &X::get_BkColor, &X::put_BkColor, self));
        v.push_back(Member<X>("SQLFormatRightMargin", I, {}, &X::get_SQLFormatRightMargin,
                              &X::put_SQLFormatRightMargin, self, ranges::SQLFormatRightMargin));
        v.push_back(Member<X>("ObjectsTreeVisible", B, {}, &X::get_ObjectsTreeVisible, &X::put_ObjectsTreeVisible, self));
        v.push_back(Member<X>("ObjectsTreeWidth", I, {}, &X::get_ObjectsTreeWidth,
                              &X::put_ObjectsTreeWidth, self, ranges::ObjectsTreeWidth));
        v.push_back(Member<X>("GroupObjectsBySchema", B, {}, &X::get_GroupObjectsBySchema, &X::put_GroupObjectsBySchema, self));
        v.push_back(Member<X>("TablesNodeVisible", B, {}, &X::get_TableNodeVisible, &X::put_TableNodeVisible, self));
        v.push_back(Member<X>("TablesNodeExpanded", B, {}, &X::get_TableNodeExpanded, &X::put_TableNodeExpanded, self));
        v.push_back(Member<X>("ViewsNodeVisible", B, {}, &X::get_ViewNodeVisible, &X::put_ViewNodeVisible, self));
        v.push_back(Member<X>("ViewsNodeExpanded", B, {}, &X::get_ViewNodeExpanded, &X::put_ViewNodeExpanded, self));
        v.push_back(Member<X>("ProceduresNodeVisible", B, {}, &X::get_ProceduresNodeVisible, &X::put_ProceduresNodeVisible, self));
        v.push_back(Member<X>("ProceduresNodeExpanded", B, {}, &X::get_ProceduresNodeExpanded, &X::put_ProceduresNodeExpanded, self));
        v.push_back(Member<X>("ADOLoginPrompt", B, {}, &X::get_LoginPrompt, &X::put_LoginPrompt, self));
        v.push_back(Member<X>("QBLinkStyle", E, "TtsyxLinkStyle", &X::get_LinksStyle, &X::put_LinksStyle, self));
        TProp quote = Member<X>("QBQuoteAllIdentifiers", B, {}, &X::get_QuoteAllIdentifiers, &X::put_QuoteAllIdentifiers, self);
        quote.OnlyWhenTrue = true;
        v.push_back(quote);

        // The option objects, every property written (empty strings and defaults included).
        std::function<ComPtr<T>(TTarget&)> tree = [](TTarget& t) {
            ComPtr<T> o;
            OleCheck(t.X->get_TreeOptions(o.Out()));
            if (!o) throw EOleSysError(E_POINTER, "The control has no tree options");
            return o;
        };
        // Those the automation object does not show go to the options themselves.
        std::function<TznTreeOptions&(TTessalyX&)> options = [](TTessalyX& f) -> TznTreeOptions& {
            return f.GetTreeOptions();
        };
        const std::string tp = "TreeOptions.";
        v.push_back(Inner(tp + "TreeVisible", B, {}, options, &TznTreeOptions::TreeVisible,
                          &TznTreeOptions::SetTreeVisible));
        v.push_back(Text<T>(tp + "UnionsNodeText", "UnionsNodeText", &T::get_UnionsNodeText,
                            &T::put_UnionsNodeText, tree));
        v.push_back(Member<T>(tp + "ShowFields", B, {}, &T::get_ShowFields, &T::put_ShowFields, tree));
        v.push_back(Text<T>(tp + "FieldsNodeText", "FieldsNodeText", &T::get_FieldsNodeText,
                            &T::put_FieldsNodeText, tree));
        v.push_back(Member<T>(tp + "ShowFrom", B, {}, &T::get_ShowFrom, &T::put_ShowFrom, tree));
        v.push_back(Text<T>(tp + "FromNodeText", "FromNodeText", &T::get_FromNodeText,
                            &T::put_FromNodeText, tree));
        {
            // No image list can be named in a stream: nil is the one value.
            TProp images{tp + "ImageList", TKind::Ref, {}, nullptr, nullptr};
            images.Get = [](TTarget&) { return TValue{}; };
            images.Set = [](TTarget& t, const TValue&) { t.Form->GetTreeOptions().SetImageList(nullptr); };
            v.push_back(images);
        }
        const struct {
            const char* Name;
            int (TznTreeOptions::*Get)() const;
            void (TznTreeOptions::*Set)(int);
        } indexes[] = {
            {"QueriesImageIndex", &TznTreeOptions::QueriesImageIndex, &TznTreeOptions::SetQueriesImageIndex},
            {"FieldsImageIndex", &TznTreeOptions::FieldsImageIndex, &TznTreeOptions::SetFieldsImageIndex},
            {"FieldImageIndex", &TznTreeOptions::FieldImageIndex, &TznTreeOptions::SetFieldImageIndex},
            {"FromImageIndex", &TznTreeOptions::FromImageIndex, &TznTreeOptions::SetFromImageIndex},
            {"FromObjImageIndex", &TznTreeOptions::FromObjImageIndex, &TznTreeOptions::SetFromObjImageIndex},
        };
        for (const auto& index : indexes)
            v.push_back(Inner(tp + index.Name, I, {}, options, index.Get, index.Set,
                              TValueRange{index.Name, -1, std::numeric_limits<std::int32_t>::max()}));
        v.push_back(Member<T>(tp + "ExpandQueryNodes", B, {}, &T::get_ExpandQueryNodes, &T::put_ExpandQueryNodes, tree));
        v.push_back(Member<T>(tp + "ExpandUnionsNodes", B, {}, &T::get_ExpandUnionsNodes, &T::put_ExpandUnionsNodes, tree));
        v.push_back(Member<T>(tp + "ExpandFieldsNodes", B, {}, &T::get_ExpandFieldsNodes, &T::put_ExpandFieldsNodes, tree));
        v.push_back(Member<T>(tp + "ExpandFromNodes", B, {}, &T::get_ExpandFromNodes, &T::put_ExpandFromNodes, tree));

        struct TFormatProp {
            std::string_view Name;
            HRESULT (F::*GetI)(std::int32_t*);
            HRESULT (F::*PutI)(std::int32_t);
            HRESULT (F::*GetB)(VARIANT_BOOL*);
            HRESULT (F::*PutB)(VARIANT_BOOL);
            HRESULT (F::*GetE)(TtsyxNewLineAfter*);
            HRESULT (F::*PutE)(TtsyxNewLineAfter);
            const TValueRange* Range = nullptr;
        };
        const TFormatProp formatProps[] = {
            {"IndentGlobal", &F::get_IndentGlobal, &F::put_IndentGlobal, nullptr, nullptr, nullptr, nullptr, &ranges::IndentGlobal},
            {"MainPartsFromNewLine", nullptr, nullptr, &F::get_MainPartsFromNewLine, &F::put_MainPartsFromNewLine, nullptr, nullptr},
            {"IndentInPart", &F::get_IndentInPart, &F::put_IndentInPart, nullptr, nullptr, nullptr, nullptr, &ranges::IndentInPart},
            {"NewLineAfterPartKeywords", nullptr, nullptr, &F::get_NewLineAfterPartKeywords, &F::put_NewLineAfterPartKeywords, nullptr, nullptr},
            {"SelectListFormat.NewLineAfterItem", nullptr, nullptr, &F::get_SelectNewLineAfterItem, &F::put_SelectNewLineAfterItem, nullptr, nullptr},
            {"FromClauseFormat.NewLineAfterDatasource", nullptr, nullptr, &F::get_FromNewLineAfterDatasource, &F::put_FromNewLineAfterDatasource, nullptr, nullptr},
            {"FromClauseFormat.NewLineAfterJoin", nullptr, nullptr, &F::get_FromNewLineAfterJoin, &F::put_FromNewLineAfterJoin, nullptr, nullptr},
            {"WhereFormat.NewLineAfter", nullptr, nullptr, nullptr, nullptr, &F::get_WhereNewLineAfter, &F::put_WhereNewLineAfter, &ranges::WhereNewLineAfter},
            {"WhereFormat.IndentNestedConditions", &F::get_WhereIndentInNestedConditions, &F::put_WhereIndentInNestedConditions, nullptr, nullptr, nullptr, nullptr, &ranges::WhereIndentInNestedConditions},
            {"GroupByFormat.NewLineAfterItem", nullptr, nullptr, &F::get_GroupByNewLineAfterEachItem, &F::put_GroupByNewLineAfterEachItem, nullptr, nullptr},
            {"HavingFormat.NewLineAfter", nullptr, nullptr, nullptr, nullptr, &F::get_HavingNewLineAfter, &F::put_HavingNewLineAfter, &ranges::HavingNewLineAfter},
            {"HavingFormat.IndentNestedConditions", &F::get_HavingIndentInNestedConditions, &F::put_HavingIndentInNestedConditions, nullptr, nullptr, nullptr, nullptr, &ranges::HavingIndentInNestedConditions},
        };
        using TCondition = TSQLBuilderConditionFormat;
        const struct {
            const char* Name;
            HRESULT (X::*Get)(F**);
            TSQLBuilderSelectFormat& (TTessalyX::*Inner)();
        } formats[] = {{"SQLFormatMain", &X::get_SQLFormatMain, &TTessalyX::GetSQLFormatMain},
                       {"SQLFormatFrom", &X::get_SQLFormatFrom, &TTessalyX::GetSQLFormatFrom},
                       {"SQLFormatExpressions", &X::get_SQLFormatExpression,
                        &TTessalyX::GetSQLFormatExpressions}};
        for (const auto& f : formats) {
            auto getter = f.Get;
            std::function<ComPtr<F>(TTarget&)> format = [getter](TTarget& t) {
                ComPtr<F> o;
                OleCheck((t.X->*getter)(o.Out()));
                if (!o) throw EOleSysError(E_POINTER, "The control has no layout format");
                return o;
            };
            auto inner = f.Inner;
            std::function<TCondition&(TTessalyX&)> join = [inner](TTessalyX& form) -> TCondition& {
                return (form.*inner)().FromClauseFormat().JoinConditionFormat();
            };
            for (const TFormatProp& p : formatProps) {
                std::string name = std::string(f.Name) + "." + std::string(p.Name);
                std::optional<TValueRange> range;
                if (p.Range) range = *p.Range;
                if (p.GetI) v.push_back(Member<F>(name, I, {}, p.GetI, p.PutI, format, range));
                if (p.GetB) v.push_back(Member<F>(name, B, {}, p.GetB, p.PutB, format));
                if (p.GetE)
                    v.push_back(
                        Member<F>(name, E, "TtsyxNewLineAfter", p.GetE, p.PutE, format, range));
                if (p.Name != "FromClauseFormat.NewLineAfterJoin") continue;
                // The ON conditions' format, which the automation object does not show.
                const std::string on = std::string(f.Name) + ".FromClauseFormat.JoinConditionFormat.";
                v.push_back(Inner(on + "NewLineAfter", E, "TtsyxNewLineAfter", join,
                                  &TCondition::NewLineAfter, &TCondition::SetNewLineAfter,
                                  ranges::JoinNewLineAfter));
                v.push_back(Inner(on + "IndentNestedConditions", I, {}, join,
                                  &TCondition::IndentNestedConditions,
                                  &TCondition::SetIndentNestedConditions,
                                  ranges::JoinIndentInNestedConditions));
            }
        }
        return v;
    }();
    return props;
}

const TProp* FindProp(std::string_view name) {
    for (const TProp& p : Properties())
        if (p.Name == name) return &p;
    return nullptr;
}

[[noreturn]] void Fault(HRESULT code, const std::string& message) {
    throw EOleSysError(code, "The control's stream cannot be read: " + message);
}

std::string EnumName(std::string_view type, std::int64_t value) {
    for (const TEnumValueDesc& e : TessalyXType(type).Values)
        if (e.Value == value) return std::string(e.Name);
    return std::to_string(value);  // a value without a name: written as a number
}

TValue ParseValue(const TProp& p, std::string_view text, std::size_t line) {
    auto bad = [&](const char* what) -> TValue {
        Fault(DISP_E_TYPEMISMATCH,
              "line " + std::to_string(line) + ": " + what + " for \"" + p.Name + "\"");
    };
    TValue v;
    switch (p.Kind) {
        case TKind::Bool:
            if (text == "True") v.I = VARIANT_TRUE;
            else if (text == "False") v.I = VARIANT_FALSE;
            else return bad("True or False expected");
            return v;
        case TKind::Enum:
            for (const TEnumValueDesc& e : TessalyXType(p.EnumType).Values)
                if (e.Name == text) return TValue{e.Value, {}};
            [[fallthrough]];
        case TKind::Int: {
            std::int32_t n = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
                return bad(p.Kind == TKind::Enum ? "an enumeration name expected"
                                                 : "an integer expected");
            v.I = n;
            return v;
        }
        case TKind::Str:
            if (const char* wrong = UnquoteText(text, v.S, kMaxTextBytes)) return bad(wrong);
            // The control keeps texts as characters: a byte that is no UTF-8 would become a
            // replacement character of three bytes, and a text under the limit here could
            // come back over it, so that the control could not save it again.
            if (FindInvalidUtf8(v.S) != std::string::npos) return bad("a text in UTF-8 expected");
            return v;
        case TKind::Colour: {
            std::uint32_t c = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), c);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
                return bad("a colour (0 to 4294967295) expected");
            v.I = c;
            return v;
        }
        case TKind::Ref:
            if (text != "nil") return bad("nil expected");
            return v;
    }
    return bad("a value");
}

}  // namespace

std::string SaveControlStream(ITessalyX* control, TTessalyX& form) {
    if (!control) throw EOleSysError(E_POINTER, "No control to save");
    TTarget t{control, &form};
    std::string out = std::string(kSignature) + "\n";
    out += "object " + std::string(kFormName) + ": " + std::string(kFormClass) + "\n";
    for (const TProp& p : Properties()) {
        TValue v = p.Get(t);
        std::string text;
        switch (p.Kind) {
            case TKind::Int: text = std::to_string(v.I); break;
            case TKind::Bool:
                if (p.OnlyWhenTrue && v.I == 0) continue;
                text = v.I ? "True" : "False";
                break;
            case TKind::Enum: text = EnumName(p.EnumType, v.I); break;
            case TKind::Str:
                if (p.SkipEmpty && v.S.empty()) continue;
                // A text the reader would refuse is not written.
                CheckTextLimit(p.TextName, v.S);
                text = QuoteText(v.S);
                break;
            case TKind::Colour: text = std::to_string(static_cast<std::uint32_t>(v.I)); break;
            case TKind::Ref: text = "nil"; break;
        }
        out += "  " + p.Name + " = " + text + "\n";
    }
    return out + "end\n";
}

namespace {

// The control's whole state as its properties read, to put back after a load that failed
// while it was being applied. The connection string is kept as the control holds it (its
// password too), the query as its text, and a statement the host set that still waits for
// the event loop as its text too.
class TControlState {
public:
    explicit TControlState(TTarget& t) : Target(t) {
        for (const TProp& p : Properties())
            if (!IsConnection(p)) Values.emplace_back(&p, p.Get(t));
        ConnectionString = t.Form->ADOConnection.GetConnectionString();
        Connected = t.Form->GetConnected();
        SQL = t.Form->GetSQL();
        PendingSQL = t.Form->QueryBuilder->GetPendingSQL();
    }

    // Every value back, each on its own: one that fails keeps the others.
    void Restore() noexcept {
        TTessalyX& form = *Target.Form;
        Try([&] {
            if (form.ADOConnection.GetConnectionString() != ConnectionString)
                form.SetConnectionString(ConnectionString);
        });
        Try([&] {
            if (form.GetConnected() != Connected) form.SetConnected(Connected);
        });
        for (const auto& entry : Values) Try([&] { entry.first->Set(Target, entry.second); });
        // The statement pending before, which replaces whatever the load left pending; else
        // the query shown before, and a statement the load left pending is dropped with it.
        Try([&] {
            if (PendingSQL)
                form.SetSQL(*PendingSQL);
            else if (form.QueryBuilder->HasPendingSQL() || form.GetSQL() != SQL)
                form.SetSQL(SQL);
        });
    }

private:
    static bool IsConnection(const TProp& p) {
        return p.Name == "ConnectionString" || p.Name == "Connected";
    }
    template <class F>
    static void Try(F&& f) noexcept {
        try {
            f();
        } catch (...) {
            // Putting back is the last resort: what cannot come back stays as it is.
        }
    }

    TTarget& Target;
    std::vector<std::pair<const TProp*, TValue>> Values;
    std::string ConnectionString;
    bool Connected = false;
    std::string SQL;
    std::optional<std::string> PendingSQL;
};

}  // namespace

// Every line is read and checked before the first value is set; a value the control still
// refuses while it is set (a database that cannot be opened) puts every value back.
void LoadControlStream(ITessalyX* control, TTessalyX& form, std::string_view text) {
    if (!control) throw EOleSysError(E_POINTER, "No control to load");
    form.CheckNotBusy("Load");
    TTarget t{control, &form};
    std::size_t pos = 0, lineNo = 0;
    // The next complete line; a line without its "\n" is a truncated stream.
    auto nextLine = [&]() -> std::string_view {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            Fault(STG_E_READFAULT, pos >= text.size() ? "it ends before \"end\""
                                                      : "its last line is cut off");
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        return line;
    };
    // The setter's own refusal, with the line it stands on.
    auto refused = [&](std::size_t line, const std::exception& e) -> EOleSysError {
        auto* ole = dynamic_cast<const EOleSysError*>(&e);
        return EOleSysError(
            ole ? ole->ErrorCode : E_INVALIDARG,
            "The control's stream cannot be read: line " + std::to_string(line) + ": " + e.what());
    };
    if (nextLine() != kSignature) Fault(STG_E_INVALIDHEADER, "it has no stream signature");
    std::string_view second = nextLine();
    if (second.rfind("object ", 0) != 0 || second.find(": ") == std::string_view::npos)
        Fault(STG_E_INVALIDHEADER, "line 2 is no object line");
    if (second.substr(second.find(": ") + 2) != kFormClass)
        Fault(STG_E_INVALIDHEADER, "it holds another class than " + std::string(kFormClass));
    struct TStaged {
        const TProp* Prop;
        TValue Value;
        std::size_t Line;
    };
    std::vector<TStaged> staged;
    for (;;) {
        std::string_view line = nextLine();
        if (line == "end") break;
        if (line.rfind("  ", 0) != 0)
            Fault(STG_E_READFAULT, "line " + std::to_string(lineNo) + " is no property line");
        std::size_t eq = line.find(" = ");
        if (eq == std::string_view::npos)
            Fault(STG_E_READFAULT, "line " + std::to_string(lineNo) + " has no value");
        std::string_view name = line.substr(2, eq - 2);
        const TProp* p = FindProp(name);
        if (!p)
            Fault(DISP_E_UNKNOWNNAME, "line " + std::to_string(lineNo) + ": unknown property \"" +
                                          std::string(name) + "\"");
        TValue v = ParseValue(*p, line.substr(eq + 3), lineNo);
        if (p->Check) {
            try {
                p->Check(v);
            } catch (const std::exception& e) {
                throw refused(lineNo, e);
            }
        }
        staged.push_back({p, std::move(v), lineNo});
    }
    if (pos != text.size()) Fault(STG_E_READFAULT, "text follows \"end\"");

    TControlState before(t);
    for (const TStaged& s : staged) {
        try {
            s.Prop->Set(t, s.Value);
        } catch (const EAbort&) {
            before.Restore();
            throw;
        } catch (const std::exception& e) {
            if (s.Prop->SkipFailedSet) continue;  // a database that wants a password stays closed
            before.Restore();
            throw refused(s.Line, e);
        } catch (...) {
            if (s.Prop->SkipFailedSet) continue;
            before.Restore();
            throw;
        }
    }
}

namespace {

// ---- the property bag ----

// Keeps every refusal of an object (the control or an option object in it) and passes each on
// to the caller's log. A refusal carries its reason; the bag's own notes (a key it does not
// hold, which keeps the default) carry none.
class TRefusalLog final : public TComImpl<IErrorLog> {
public:
    explicit TRefusalLog(IErrorLog* next) : TComImpl(nullptr), Next(next) {}
    HRESULT AddError(const OLECHAR* name, EXCEPINFO* info) override {
        if (name && info && info->bstrDescription) {
            if (Refusals.empty()) First = FAILED(info->scode) ? info->scode : E_INVALIDARG;
            Refusals.push_back("\"" + Utf8FromUtf16(std::u16string_view(name)) +
                               "\": " + Utf8FromBstr(info->bstrDescription));
        }
        return Next ? Next->AddError(name, info) : S_OK;
    }
    // Notes the exception being handled as the refusal of name (call inside a catch).
    void RefuseCurrent(std::string_view name) {
        EXCEPINFO info;
        info.scode = ExceptionToHResult();
        try {
            throw;
        } catch (const std::exception& e) {
            info.bstrDescription = BstrFromUtf8(e.what());
        } catch (...) {
            info.bstrDescription = BstrFromUtf8("An unknown error");
        }
        std::u16string key = Utf16FromUtf8(name);
        AddError(key.c_str(), &info);
        ClearExcepInfo(info);
    }
    [[noreturn]] void Raise() const {
        std::string list;
        for (const std::string& r : Refusals) list += (list.empty() ? "" : "; ") + r;
        throw EOleSysError(First, "The property bag holds values the control refuses: " + list);
    }
    std::vector<std::string> Refusals;
    HRESULT First = S_OK;

private:
    IErrorLog* Next;
};

// The statement's syntax, as the setter parses it; its tables are looked up only when it is
// set, on the connection the bag gives.
void CheckStatementSyntax(TTessalyX& form, const std::string& text) {
    CheckTextLimit("SQL", text);
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
        return;
    (void)form.OwnSyntaxProvider.ParseSelectStatement(text);
}

// Copies the option object into a scratch copy of the options, as the control's own copy
// would: whatever that refuses, the control refuses.
template <class Wrapper, class Options, class Itf>
void CheckOptionObject(IUnknown* object, const char* what) {
    ComPtr<Itf> source;
    if (!object || FAILED(object->QueryInterface(Itf::Iid, source.OutVoid())) || !source)
        throw EOleSysError(DISP_E_TYPEMISMATCH, std::string("The value is no ") + what);
    Options scratch(nullptr);
    ComPtr<Wrapper> copy = Wrapper::Create(&scratch);
    try {
        copy->AssignFrom(source.Get());
    } catch (...) {
        copy->Detach();
        throw;
    }
    copy->Detach();
}

// The value of one property of the control in a bag, taken in the property's type and
// checked as its setter checks it, without setting anything.
void CheckBagValue(TTessalyX& form, const TPropertyRef& p, TVariant& value) {
    const TTypeRef wanted = PutTypeOf(TessalyXType("ITessalyX"), p.Id);
    const std::string name(p.Name);
    if (wanted.Vt == VT_DISPATCH || wanted.Vt == VT_UNKNOWN) {
        if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            throw EOleSysError(DISP_E_TYPEMISMATCH, BagTypeMismatchText(name, value, wanted));
        IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
        if (wanted.Name == "ITessalyTreeOptions")
            CheckOptionObject<TtsyxTreeOptions, TznTreeOptions, ITessalyTreeOptions>(
                object, "tree options object");
        else
            CheckOptionObject<TtsyxSelectFormat, TSQLBuilderSelectFormat, ISQLBuilderSelectFormat>(
                object, "layout format object");
        return;
    }
    TVariant taken;
    if (wanted.Name == "OLE_COLOR" && value.vt == VT_I4) {
        // A colour given as a signed 32-bit value keeps its bits, as Invoke takes it.
        taken.vt = VT_UI4;
        taken.ulVal = static_cast<std::uint32_t>(value.lVal);
    } else if (FAILED(VariantChangeType(&taken, &value, wanted.Vt))) {
        throw EOleSysError(DISP_E_TYPEMISMATCH, BagTypeMismatchText(name, value, wanted));
    }
    static const TValueRange* const ranged[] = {
        &ranges::TreePaneSplitterWidth, &ranges::ColumnPaneSplitterHeight,
        &ranges::BorderWidth,           &ranges::BorderStyle,
        &ranges::BkImageDarkness,       &ranges::AddObjectListStyle,
        &ranges::SQLFormatRightMargin,  &ranges::DefaultTableWidth,
        &ranges::ObjectsTreeWidth,      &ranges::ColumnsPaneHeight};
    for (const TValueRange* range : ranged)
        if (name == range->Name) CheckedValue(*range, taken.lVal);
    if (taken.vt == VT_BSTR) {
        const std::string text = Utf8FromBstr(taken.bstrVal);
        if (name == "ConnectionString")
            CheckConnectionString(text);
        else if (name == "SQL")
            CheckStatementSyntax(form, text);
        else
            CheckTextLimit(name, text);
    }
    value = std::move(taken);
}

void PutBagValue(ITessalyX* control, DISPID id, VARIANT& value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    const bool object = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
    EXCEPINFO excep;
    const HRESULT hr =
        control->Invoke(id, IID{}, 0, object ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                        &params, nullptr, &excep, nullptr);
    if (SUCCEEDED(hr)) return;
    const HRESULT code = hr == DISP_E_EXCEPTION ? excep.scode : hr;
    std::string message =
        excep.bstrDescription ? Utf8FromBstr(excep.bstrDescription) : HResultText(hr);
    ClearExcepInfo(excep);
    throw EOleSysError(code, message);
}

// Every value is read (the option objects in it made and loaded) and checked first, so the
// log hears of each refusal; a bag with any refused value sets nothing. A value the control
// refuses while it is set (a database that cannot be opened) puts every value back.
void LoadControlBag(TTessalyXControl& control, IPropertyBag* bag, IErrorLog* log) {
    TTessalyX& form = control.LiveForm();
    form.CheckNotBusy("Load");
    ComPtr<TRefusalLog> refusals(new TRefusalLog(log));
    struct TStaged {
        std::string Name;
        DISPID Id;
        TVariant Value;
    };
    std::vector<TStaged> staged;
    for (const TPropertyRef& p : ReadWriteProperties(TessalyXType("ITessalyX"))) {
        try {
            TVariant value;
            if (!ReadBagValue(p.Name, bag, refusals.Get(), value)) continue;
            CheckBagValue(form, p, value);
            staged.push_back({std::string(p.Name), p.Id, std::move(value)});
        } catch (...) {
            refusals->RefuseCurrent(p.Name);
        }
    }
    if (!refusals->Refusals.empty()) refusals->Raise();

    TTarget t{&control, &form};
    TControlState before(t);
    for (TStaged& s : staged) {
        try {
            PutBagValue(&control, s.Id, s.Value);
        } catch (...) {
            before.Restore();
            refusals->RefuseCurrent(s.Name);
            refusals->Raise();
        }
    }
}

}  // namespace

namespace {

constexpr std::uint64_t kMaxStreamBytes = 64u << 20;
constexpr char16_t kStorageStreamName[] = u"CONTROLSAVESTREAM";

std::string ReadAll(IStream* stream) {
    std::string text;
    char buffer[4096];
    for (;;) {
        std::uint32_t read = 0;
        OleCheck(stream->Read(buffer, sizeof buffer, &read));
        if (read == 0) return text;
        text.append(buffer, read);
        if (text.size() > kMaxStreamBytes) Fault(STG_E_READFAULT, "it is too large");
    }
}

void WriteAll(IStream* stream, const std::string& text) {
    std::uint32_t written = 0;
    OleCheck(stream->Write(text.data(), static_cast<std::uint32_t>(text.size()), &written));
    if (written != text.size()) throw EOleSysError(STG_E_WRITEFAULT, "The stream took less");
}

// The stream and storage forms, answered by the control object.
class TPersistPart final : public TControlPartImpl<IPersistStreamInit, IPersistStorage> {
public:
    using TControlPartImpl::TControlPartImpl;

    void* Find(REFIID iid) override {
        if (iid == IPersistStreamInit::Iid) return static_cast<IPersistStreamInit*>(this);
        if (iid == IPersistStorage::Iid) return static_cast<IPersistStorage*>(this);
        return nullptr;
    }

    HRESULT GetClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = CLASS_TessalyX;
        return S_OK;
    }
    // No change tracking: a host always saves.
    HRESULT IsDirty() override { return S_OK; }
    HRESULT InitNew() override { return S_OK; }

    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        return Owner.Member([&] { LoadText(ReadAll(stream)); });
    }
    HRESULT Save(IStream* stream, bool) override {
        if (!stream) return E_POINTER;
        return Owner.Member([&] {
            Owner.LiveForm().CompletePendingLoad();
            WriteAll(stream, SaveText());
        });
    }
    HRESULT GetSizeMax(std::uint64_t* size) override {
        if (!size) return E_POINTER;
        return Owner.Member([&] { *size = SaveText().size(); });
    }

    HRESULT InitNew(IStorage*) override { return S_OK; }
    HRESULT Load(IStorage* storage) override {
        if (!storage) return E_POINTER;
        return Owner.Member([&] {
            ComPtr<IStream> stream;
            const HRESULT hr = storage->OpenStream(kStorageStreamName,
                                                   STGM_READ | STGM_SHARE_EXCLUSIVE, stream.Out());
            if (hr == STG_E_FILENOTFOUND)
                throw EOleSysError(hr,
                                   "The storage holds no control state: its stream "
                                   "\"CONTROLSAVESTREAM\" is missing");
            OleCheck(hr);
            LoadText(ReadAll(stream.Get()));
        });
    }
    HRESULT Save(IStorage* storage, bool) override {
        if (!storage) return E_POINTER;
        return Owner.Member([&] {
            Owner.LiveForm().CompletePendingLoad();
            std::string text = SaveText();
            ComPtr<IStream> stream;
            OleCheck(storage->CreateStream(
                kStorageStreamName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, stream.Out()));
            WriteAll(stream.Get(), text);
        });
    }
    HRESULT SaveCompleted(IStorage*) override { return S_OK; }
    HRESULT HandsOffStorage() override { return S_OK; }

private:
    std::string SaveText() { return SaveControlStream(&Owner, Owner.LiveForm()); }
    void LoadText(const std::string& text) {
        // The site keeps its size whatever size was saved, after a partial load too.
        try {
            LoadControlStream(&Owner, Owner.LiveForm(), text);
        } catch (...) {
            Owner.FitFormToSite();
            throw;
        }
        Owner.FitFormToSite();
    }
};

std::unique_ptr<TControlPart> MakePersistPart(TTessalyXControl& control) {
    return std::make_unique<TPersistPart>(control);
}

}  // namespace

void InstallControlPersistence() {
    static const bool installed =
        (AddControlPart(&MakePersistPart), SetControlBagLoader(&LoadControlBag), true);
    (void)installed;
}
