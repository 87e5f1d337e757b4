// The remembering cast answers as dynamic_cast does, whatever order classes come in: the
// answer for one class never leaks to the next, also where the target sits at an offset.
#include <gtest/gtest.h>

#include <thread>

#include "designer/model/znModelCast.h"

namespace {

struct TBase {
    virtual ~TBase() = default;
    int Tag = 0;
};
struct TOther {
    virtual ~TOther() = default;
    long Padding[3] = {};
};
struct TLeft : TBase {};
// The TOther part sits behind the TBase part: its address differs from the object's.
struct TBoth : TBase, TOther {};
struct TDeeper : TBoth {};

template <class T>
void ExpectSameAsDynamicCast(TBase* object) {
    EXPECT_EQ(ModelCast<T>(object), dynamic_cast<T*>(object));
    const TBase* constant = object;
    EXPECT_EQ(ModelCast<const T>(constant), dynamic_cast<const T*>(constant));
}

}  // namespace

TEST(ModelCast, AnswersAsDynamicCastInAnyOrder) {
    TBase base;
    TLeft left;
    TBoth both;
    TDeeper deeper;
    TBase* const objects[] = {&base, &both, &both, &left, &deeper, &base, &deeper, &deeper,
                              &left, &both,  nullptr, &both};
    for (TBase* object : objects) {
        SCOPED_TRACE(object ? typeid(*object).name() : "null");
        ExpectSameAsDynamicCast<TOther>(object);
        ExpectSameAsDynamicCast<TBoth>(object);
        ExpectSameAsDynamicCast<TLeft>(object);
    }
    ASSERT_NE(static_cast<void*>(ModelCast<TOther>(static_cast<TBase*>(&both))),
              static_cast<void*>(&both));
}

TEST(ModelCast, EachThreadRemembersItsOwnClass) {
    TLeft left;
    TBoth both;
    ASSERT_EQ(ModelCast<TOther>(static_cast<TBase*>(&left)), nullptr);
    std::thread([&] {
        EXPECT_EQ(ModelCast<TOther>(static_cast<TBase*>(&both)), static_cast<TOther*>(&both));
    }).join();
    EXPECT_EQ(ModelCast<TOther>(static_cast<TBase*>(&left)), nullptr);
    EXPECT_EQ(ModelCast<TOther>(static_cast<TBase*>(&both)), static_cast<TOther*>(&both));
}
