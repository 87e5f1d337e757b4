// The automation wrapper of the query builder's tree options (TznTreeOptions). The control's
// wrapper borrows the control's options and is detached when the control goes; the factory
// path (used only inside the module: the class is internal) owns fresh options with the
// defaults. Every live wrapper counts as an object of the module.
#pragma once

#include "activex/TessalyXControls_TLB.h"
#include "activex/znComObj.h"
#include "activex/znInnerObject.h"
#include "designer/model/znTreeOptions.h"

class TtsyxTreeOptions : public TznPersistAutoObject<ITessalyTreeOptions> {
public:
    // A wrapper that borrows inner (made directly, not through the factory).
    static ComPtr<TtsyxTreeOptions> Create(TznTreeOptions* inner);
    // The factory path: a wrapper owning fresh options.
    static IUnknown* CreateForFactory(TComModule& module);


    // Owns new options that belong to no control.
    void Initialize();
    // Frees owned options, then borrows inner.
    void AttachOptions(TznTreeOptions* inner);
    // The borrowed options are going away: every later member answers RPC_E_DISCONNECTED.
    void Detach();
    bool Detached() const { return FInner.Get() == nullptr; }
    bool OwnsInner() const { return FInner.Owns(); }
    TznTreeOptions* Options() const { return FInner.Get(); }

    // Copies the nine properties of source in table order inside one update of the inner
    // options; stops at the first property it cannot read and raises that failure.
    void AssignFrom(ITessalyTreeOptions* source);

    HRESULT get_UnionsNodeText(BSTR* Value) override;
    HRESULT put_UnionsNodeText(BSTR Value) override;
    HRESULT get_ShowFields(VARIANT_BOOL* Value) override;
    HRESULT put_ShowFields(VARIANT_BOOL Value) override;
    HRESULT get_FieldsNodeText(BSTR* Value) override;
    HRESULT put_FieldsNodeText(BSTR Value) override;
    HRESULT get_ShowFrom(VARIANT_BOOL* Value) override;
    HRESULT put_ShowFrom(VARIANT_BOOL Value) override;
    HRESULT get_FromNodeText(BSTR* Value) override;
    HRESULT put_FromNodeText(BSTR Value) override;
    HRESULT get_ExpandQueryNodes(VARIANT_BOOL* Value) override;
    HRESULT put_ExpandQueryNodes(VARIANT_BOOL Value) override;
    HRESULT get_ExpandUnionsNodes(VARIANT_BOOL* Value) override;
    HRESULT put_ExpandUnionsNodes(VARIANT_BOOL Value) override;
    HRESULT get_ExpandFieldsNodes(VARIANT_BOOL* Value) override;
    HRESULT put_ExpandFieldsNodes(VARIANT_BOOL Value) override;
    HRESULT get_ExpandFromNodes(VARIANT_BOOL* Value) override;
    HRESULT put_ExpandFromNodes(VARIANT_BOOL Value) override;

    static const TAutoClass& Class();

protected:
    // Subclasses exist only to observe the persistence hooks in tests.
    explicit TtsyxTreeOptions(TComModule& module);

private:
    TznTreeOptions& Inner() const;

    TznInnerObject<TznTreeOptions> FInner;
};
