// The control's savers will not write a text the control could not load again, however the
// text came into it (here straight into the query builder and the tree options, past the
// automation setters that refuse it): the save fails naming the text and its limit.
#include <gtest/gtest.h>

#include <QApplication>

#include "activex/TessalyXControl.h"
#include "activex/TessalyXModule.h"
#include "activex/TessalyXPersist.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPropertyBag.h"

namespace {

std::string ThreadError() {
    TErrorDescription d;
    return PeekThreadError(d) ? d.Description : std::string();
}

}  // namespace

TEST(ControlSave, ATextOverTheLimitIsNotSavedInAnyForm) {
    AddTessalyXFactory(ControlModule());
    InstallControlPersistence();
    ComPtr<ITessalyX> x;
    TComClassFactory* factory = ControlModule().FindFactory(CLASS_TessalyX);
    ASSERT_TRUE(factory);
    ASSERT_EQ(factory->CreateInstance(nullptr, ITessalyX::Iid, x.OutVoid()), S_OK);
    auto* control = static_cast<TTessalyXControl*>(x.Get());
    TTessalyX& form = control->LiveForm();
    const std::size_t limit = 1u << 20;

    // A statement one byte over the limit, loaded past the setter.
    const std::string head = "Select 'x";
    std::string statement = head + std::string(limit - head.size(), 'x') + "'";
    form.QueryBuilder->SetSQL(statement);
    form.QueryBuilder->LoadPendingSQL();
    ASSERT_EQ(form.GetSQL().size(), limit + 1);
    ComPtr<IPersistPropertyBag> bag;
    ASSERT_EQ(x->QueryInterface(IPersistPropertyBag::Iid, bag.OutVoid()), S_OK);
    auto saved = TMemoryPropertyBag::Create();
    EXPECT_EQ(bag->Save(saved.Get(), true, true), E_INVALIDARG);
    EXPECT_EQ(ThreadError(),
              "The text for SQL is 1048577 bytes long (UTF-8): it may be at most "
              "1048576 bytes");

    // A node text over the limit: the stream (and so the storage) is not written either.
    form.GetTreeOptions().SetFromNodeText(std::string(limit + 1, 'o'));
    try {
        SaveControlStream(x.Get(), form);
        ADD_FAILURE() << "saved";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode, E_INVALIDARG);
        EXPECT_STREQ(e.what(),
                     "The text for FromNodeText is 1048577 bytes long (UTF-8): it may "
                     "be at most 1048576 bytes");
    }
    ComPtr<IOleEmbeddedControl> embedded;
    ASSERT_EQ(x->QueryInterface(IOleEmbeddedControl::Iid, embedded.OutVoid()), S_OK);
    EXPECT_EQ(embedded->Close(), S_OK);
}
