// Lifetimes of the option wrappers: a borrowing wrapper detached before its inner object is
// freed answers RPC_E_DISCONNECTED instead of touching freed memory (run under ASan); an owned
// inner object goes with its wrapper; the module may unload only when no wrapper (made
// directly or by the factory) and no server lock remains; reference counts balance.
#include <gtest/gtest.h>

#include <memory>

#include "activex/TessalyXModule.h"
#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
#include "platform/com/ComPropertyBag.h"
#include "tests/activex/options_test_support.h"

namespace {

class OptionsLifetime : public TComTest {};

TEST_F(OptionsLifetime, ADetachedWrapperAnswersDisconnected) {
    auto inner = std::make_unique<TSQLBuilderSelectFormat>();
    auto format = TtsyxSelectFormat::Create(inner.get());
    auto treeInner = std::make_unique<TznTreeOptions>();
    auto tree = TtsyxTreeOptions::Create(treeInner.get());
    // The control goes: it detaches its wrappers, then frees the option objects.
    format->Detach();
    tree->Detach();
    inner.reset();
    treeInner.reset();

    std::int32_t indent = 7;
    EXPECT_EQ(format->get_IndentGlobal(&indent), RPC_E_DISCONNECTED);
    EXPECT_EQ(indent, 0) << "the output is emptied";
    TErrorDescription d;
    ASSERT_TRUE(PeekThreadError(d));
    EXPECT_EQ(d.Description, "The control this layout format belonged to no longer exists");
    EXPECT_EQ(format->put_IndentGlobal(1), RPC_E_DISCONNECTED);

    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(tree->get_UnionsNodeText(&text), RPC_E_DISCONNECTED);
    EXPECT_EQ(text, nullptr);

    TLateResult late;
    LateGet(tree.Get(), 0xCA, late);
    EXPECT_EQ(late.Hr, DISP_E_EXCEPTION);
    EXPECT_EQ(late.Excep.scode, RPC_E_DISCONNECTED);
    EXPECT_EQ(Utf8FromBstr(late.Excep.bstrDescription),
              "The control these tree options belonged to no longer exists");

    // Copying into or from a detached wrapper fails the same way, and saving stops.
    auto other = TtsyxSelectFormat::Create(nullptr);
    EXPECT_THROW(format->AssignFrom(other.Get()), EOleSysError);
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(format->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid()), S_OK);
    ComPtr<TMemoryPropertyBag> bag = TMemoryPropertyBag::Create();
    EXPECT_EQ(persist->Save(bag.Get(), true, true), RPC_E_DISCONNECTED);
    EXPECT_TRUE(bag->Keys().empty());
}

TEST_F(OptionsLifetime, OwnedInnerObjectsGoWithTheirWrapper) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(ControlModule().GetClassObject(CLASS_tsyxSelectFormat, IClassFactory::Iid,
                                             factory.OutVoid()),
              S_OK);
    ComPtr<ISQLBuilderSelectFormat> made;
    ASSERT_EQ(factory->CreateInstance(nullptr, ISQLBuilderSelectFormat::Iid, made.OutVoid()), S_OK);
    auto* wrapper = static_cast<TtsyxSelectFormat*>(made.Get());
    EXPECT_TRUE(wrapper->OwnsInner());
    made->put_IndentGlobal(3);

    // Attaching to a borrowed format frees the owned one (ASan reports it otherwise).
    TSQLBuilderSelectFormat borrowed;
    wrapper->AttachFormat(&borrowed);
    EXPECT_FALSE(wrapper->OwnsInner());
    std::int32_t v = -1;
    made->get_IndentGlobal(&v);
    EXPECT_EQ(v, 0);
    wrapper->Initialize();  // owns a fresh one again; freed on the last Release
    EXPECT_TRUE(wrapper->OwnsInner());
    made.Reset();
    EXPECT_EQ(borrowed.IndentGlobal(), 0);
}

TEST_F(OptionsLifetime, TheModuleStaysWhileAnyWrapperOrLockLives) {
    TComModule& module = ControlModule();
    ASSERT_EQ(module.CanUnloadNow(), S_OK);

    TSQLBuilderSelectFormat inner;
    {
        auto direct = TtsyxSelectFormat::Create(&inner);
        EXPECT_EQ(module.CanUnloadNow(), S_FALSE) << "a wrapper the control made counts too";
        direct->Detach();
    }
    EXPECT_EQ(module.CanUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(CLASS_tsyxTreeOptions, IClassFactory::Iid, factory.OutVoid()),
              S_OK);
    ComPtr<ITessalyTreeOptions> made;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITessalyTreeOptions::Iid, made.OutVoid()), S_OK);
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    made.Reset();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);

    factory->LockServer(true);
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(OptionsLifetime, ReferenceCountsBalanceAcrossInterfaces) {
    TznTreeOptions inner;
    auto tree = TtsyxTreeOptions::Create(&inner);  // one reference
    EXPECT_EQ(tree->AddRef(), 2u);
    ComPtr<IPersistPropertyBag> persist;
    ComPtr<IDispatch> dispatch;
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(tree->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid()), S_OK);
    ASSERT_EQ(persist->QueryInterface(IDispatch::Iid, dispatch.OutVoid()), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IUnknown::Iid, unknown.OutVoid()), S_OK);
    EXPECT_EQ(unknown.Get(), tree->Identity());
    EXPECT_EQ(tree->Release(), 4u);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(tree->QueryInterface(IID_ISQLBuilderSelectFormat, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    ComPtr<IPersist> base;
    EXPECT_EQ(tree->QueryInterface(IPersist::Iid, base.OutVoid()), S_OK);
    tree->Detach();
}

}  // namespace
