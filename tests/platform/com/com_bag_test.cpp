// The in-memory property bag: ordered keys, values kept as written and coerced on request,
// missing keys reported to the error log, and object values saved into nested bags and
// re-created through the loader.
#include <gtest/gtest.h>

#include "platform/com/ComLoader.h"
#include "platform/com/ComPropertyBag.h"
#include "tests/platform/com/com_test_support.h"

namespace {

constexpr CLSID kChildClsid = MakeGuid("{5C1F0E2D-7A3B-4C9D-8E1F-2A3B4C5D6E7F}");

// A persistable object with two properties.
class TChild final : public TComImpl<IPersistPropertyBag> {
public:
    // The module pointer goes to TComImpl, and the factory lambda at 182 passes its own module, so
    // each created TChild belongs to that module.
    explicit TChild(TComModule* m) : TComImpl(m) {}
    // Name and Size keep these defaults whenever Load cannot read the matching key, because each
    // read is checked separately.
    std::string Name = "unset";
    std::int32_t Size = 0;

    HRESULT GetClassID(CLSID* out) override {
        *out = kChildClsid;
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    // Load returns S_OK even when both reads fail. Name is stored through Show(), so it carries
    // the value's type prefix, which is why the test expects "BSTR:kept" rather than "kept".
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
        TVariant name, size;
        // Setting vt before the read asks the bag to coerce the stored value to I4, as the typed
        // read in the first test shows.
        size.vt = VT_I4;
        if (bag->Read(u"Name", &name, log) == S_OK) Name = Show(name);
        if (bag->Read(u"Size", &size, log) == S_OK) Size = size.lVal;
        return S_OK;
    }
    // Name is written before Size, and Keys() keeps that write order, so the nested bag lists
    // {"Name", "Size"}. If the first write fails, its code is returned and Size is never written.
    HRESULT Save(IPropertyBag* bag, bool, bool) override {
        TVariant name = TVariant::Str(Name), size = TVariant::I4(Size);
        HRESULT hr = bag->Write(u"Name", &name);
        return SUCCEEDED(hr) ? bag->Write(u"Size", &size) : hr;
    }
};

class TLog final : public TComImpl<IErrorLog> {
public:
    TLog() : TComImpl(nullptr) {}
    std::vector<std::pair<std::string, HRESULT>> Entries;
    HRESULT AddError(const OLECHAR* name, EXCEPINFO* info) override {
        // A null EXCEPINFO is recorded as S_OK, so each entry still pairs the key name with a
        // code.
        Entries.emplace_back(Utf8FromUtf16(name), info ? info->scode : S_OK);
        return S_OK;
    }
};

class ComBag : public TComTest {};

TEST_F(ComBag, KeysKeepTheirOrderAndAreFoundIgnoringCase) {
    auto bag = TMemoryPropertyBag::Create();
    TVariant a = TVariant::I4(1), b = TVariant::Str("two"), c = TVariant::Bool(-1);
    bag->Write(u"Alpha", &a);
    bag->Write(u"Beta", &b);
    bag->Write(u"ALPHA", &c);  // replaces in place, keeps the first spelling
    EXPECT_EQ(bag->Keys(), (std::vector<std::string>{"Alpha", "Beta"}));

    TVariant out;
    ASSERT_EQ(bag->Read(u"alpha", &out, nullptr), S_OK);
    EXPECT_EQ(Show(out), "BOOL:-1");
    TVariant typed;
    typed.vt = VT_I4;  // the wanted type
    ASSERT_EQ(bag->Read(u"Alpha", &typed, nullptr), S_OK);
    EXPECT_EQ(Show(typed), "I4:-1");
    TVariant bad;
    bad.vt = VT_I4;
    // "two" has no numeric reading, so asking for I4 fails with a type mismatch rather than
    // returning a default.
    EXPECT_EQ(bag->Read(u"Beta", &bad, nullptr), DISP_E_TYPEMISMATCH);
}

TEST_F(ComBag, MissingKeysAreRefusedAndLogged) {
    auto bag = TMemoryPropertyBag::Create();
    ComPtr<TLog> log(new TLog());
    TVariant out;
    // A missing key gives E_INVALIDARG and leaves out empty. It also adds exactly one log entry
    // that carries the same key and code.
    EXPECT_EQ(bag->Read(u"Nothing", &out, log.Get()), E_INVALIDARG);
    EXPECT_EQ(out.vt, VT_EMPTY);
    ASSERT_EQ(log->Entries.size(), 1u);
    EXPECT_EQ(log->Entries[0].first, "Nothing");
    EXPECT_EQ(log->Entries[0].second, E_INVALIDARG);
}

TEST_F(ComBag, ObjectValuesAreSavedNestedAndReCreated) {
    TTempRegistry registry;
    TComModule module;
    const TComClassInfo info{kChildClsid, "Child", "", "", IPersistPropertyBag::Iid,
                             TInstancing::MultipleInstances, false};
    // The cast picks the IPersistPropertyBag base before the pointer converts to IUnknown*, so the
    // factory hands out that interface's view of the object.
    module.AddFactory(new TComClassFactory(
        module, info, [](TComModule& m) -> IUnknown* { return static_cast<IPersistPropertyBag*>(new TChild(&m)); }));

    auto bag = TMemoryPropertyBag::Create();
    {
        // The child lives only inside this block. What the bag keeps afterwards is the nested data
        // that Save wrote, which the read at 209 turns back into a new object.
        ComPtr<TChild> child(new TChild(&module));
        child->Name = "kept";
        child->Size = 12;
        TVariant v = TVariant::Unknown(static_cast<IPersistPropertyBag*>(child.Get()));
        ASSERT_EQ(bag->Write(u"Child", &v), S_OK);
    }
    // An object entry records the class id that GetClassID reported, together with a nested bag
    // holding what Save wrote.
    const TMemoryPropertyBag::TEntry* e = bag->FindEntry("Child");
    ASSERT_TRUE(e && e->IsObject());
    EXPECT_EQ(e->Clsid, kChildClsid);
    EXPECT_EQ(e->Nested->Keys(), (std::vector<std::string>{"Name", "Size"}));

    // Without a way to make the class, the read fails and nothing is handed out.
    TVariant none;
    none.vt = VT_UNKNOWN;
    // No class object for kChildClsid has been registered yet, so the bag cannot create the child
    // and the read fails with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(bag->Read(u"Child", &none, nullptr), REGDB_E_CLASSNOTREG);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(kChildClsid, IClassFactory::Iid, factory.OutVoid()), S_OK);
    std::uint32_t cookie = 0;
    // Once the module's factory is registered in the process, reading the entry creates a TChild
    // through it and loads it from the nested bag.
    ASSERT_EQ(CoRegisterClassObject(kChildClsid, factory.Get(), &cookie), S_OK);
    TVariant read;
    read.vt = VT_UNKNOWN;
    ASSERT_EQ(bag->Read(u"Child", &read, nullptr), S_OK);
    ASSERT_EQ(read.vt, VT_UNKNOWN);
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(read.punkVal->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid()), S_OK);
    auto* child = static_cast<TChild*>(persist.Get());
    EXPECT_EQ(child->Name, "BSTR:kept");
    EXPECT_EQ(child->Size, 12);
    // The interface pointer and the variant are released before the class object is revoked.
    persist.Reset();
    VariantClear(&read);
    CoRevokeClassObject(cookie);
}

TEST_F(ComBag, AnObjectThatCannotPersistItselfIsRefused) {
    auto bag = TMemoryPropertyBag::Create();
    auto other = TMemoryPropertyBag::Create();  // an object without IPersistPropertyBag
    TVariant v = TVariant::Unknown(static_cast<IPropertyBag*>(other.Get()));
    // The other bag has no IPersistPropertyBag, so the write is refused and no key is added.
    EXPECT_EQ(bag->Write(u"Other", &v), E_INVALIDARG);
    EXPECT_TRUE(bag->Keys().empty());
}

}  // namespace
