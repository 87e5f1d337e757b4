// The automation wrapper of one SQL layout format (TSQLBuilderSelectFormat). A wrapper made
// by the control borrows the control's format and is detached when the control goes; one
// made by a client through the class factory owns a fresh format with the defaults. Every
// live wrapper counts as an object of the module.
#pragma once

#include "activex/TessalyXControls_TLB.h"
#include "activex/znComObj.h"
#include "activex/znInnerObject.h"
#include "platform/com/ComInterfaces.h"
#include "sqlengine/znSQLFormats.h"

class TtsyxSelectFormat : public TznPersistAutoObject<ISQLBuilderSelectFormat> {
public:
    // A wrapper that borrows inner (made directly, not through the factory).
    static ComPtr<TtsyxSelectFormat> Create(TSQLBuilderSelectFormat* inner);
    // The factory path: a wrapper owning a fresh format.
    static IUnknown* CreateForFactory(TComModule& module);


    // Owns a new format with no owner and the default layout.
    void Initialize();
    // Frees an owned format, then borrows inner.
    void AttachFormat(TSQLBuilderSelectFormat* inner);
    // The borrowed format is going away: every later member answers RPC_E_DISCONNECTED.
    void Detach();
    bool Detached() const { return FInner.Get() == nullptr; }
    bool OwnsInner() const { return FInner.Owns(); }
    TSQLBuilderSelectFormat* Format() const { return FInner.Get(); }

    // Copies all twelve properties of source in table order, inside one update of the inner
    // format; stops at the first property it cannot read, or whose value the setter would
    // refuse, and raises that failure (what was copied stays).
    void AssignFrom(ISQLBuilderSelectFormat* source);

    HRESULT get_IndentGlobal(std::int32_t* Value) override;
    HRESULT put_IndentGlobal(std::int32_t Value) override;
    HRESULT get_MainPartsFromNewLine(VARIANT_BOOL* Value) override;
    HRESULT put_MainPartsFromNewLine(VARIANT_BOOL Value) override;
    HRESULT get_IndentInPart(std::int32_t* Value) override;
    HRESULT put_IndentInPart(std::int32_t Value) override;
    HRESULT get_NewLineAfterPartKeywords(VARIANT_BOOL* Value) override;
    HRESULT put_NewLineAfterPartKeywords(VARIANT_BOOL Value) override;
    HRESULT get_SelectNewLineAfterItem(VARIANT_BOOL* Value) override;
    HRESULT put_SelectNewLineAfterItem(VARIANT_BOOL Value) override;
    HRESULT get_FromNewLineAfterDatasource(VARIANT_BOOL* Value) override;
    HRESULT put_FromNewLineAfterDatasource(VARIANT_BOOL Value) override;
    HRESULT get_FromNewLineAfterJoin(VARIANT_BOOL* Value) override;
    HRESULT put_FromNewLineAfterJoin(VARIANT_BOOL Value) override;
    HRESULT get_WhereNewLineAfter(TtsyxNewLineAfter* Value) override;
    HRESULT put_WhereNewLineAfter(TtsyxNewLineAfter Value) override;
    HRESULT get_WhereIndentInNestedConditions(std::int32_t* Value) override;
    HRESULT put_WhereIndentInNestedConditions(std::int32_t Value) override;
    HRESULT get_GroupByNewLineAfterEachItem(VARIANT_BOOL* Value) override;
    HRESULT put_GroupByNewLineAfterEachItem(VARIANT_BOOL Value) override;
    HRESULT get_HavingNewLineAfter(TtsyxNewLineAfter* Value) override;
    HRESULT put_HavingNewLineAfter(TtsyxNewLineAfter Value) override;
    HRESULT get_HavingIndentInNestedConditions(std::int32_t* Value) override;
    HRESULT put_HavingIndentInNestedConditions(std::int32_t Value) override;

    static const TAutoClass& Class();

protected:
    // Subclasses exist only to observe the persistence hooks in tests.
    explicit TtsyxSelectFormat(TComModule& module);

private:
    TSQLBuilderSelectFormat& Inner() const;

    TznInnerObject<TSQLBuilderSelectFormat> FInner;
};
