// Tree options as plain option data: the defaults, a change announced only when a value
// differs (texts compared exactly), the owning control re-applying the options after each
// announced change, and Assign copying all sixteen properties as one batch.
#include <gtest/gtest.h>

#include "designer/model/znTreeOptions.h"

namespace {

struct TControl : IznTreeOptionsHost {
    int Applied = 0;
    void ApplyOptions() override { ++Applied; }
};

std::string Dump(const TznTreeOptions& o) {
    auto b = [](bool v) { return v ? "1" : "0"; };
    return std::string(b(o.TreeVisible())) + o.UnionsNodeText() + b(o.ShowFields()) +
           o.FieldsNodeText() + b(o.ShowFrom()) + o.FromNodeText() +
           (o.ImageList() ? "img" : "-") + std::to_string(o.QueriesImageIndex()) +
           std::to_string(o.FieldsImageIndex()) + std::to_string(o.FieldImageIndex()) +
           std::to_string(o.FromImageIndex()) + std::to_string(o.FromObjImageIndex()) +
           b(o.ExpandQueryNodes()) + b(o.ExpandUnionsNodes()) + b(o.ExpandFieldsNodes()) +
           b(o.ExpandFromNodes());
}

TEST(TreeOptions, Defaults) {
    TznTreeOptions o;
    EXPECT_EQ(Dump(o), "1UNIONS1FIELDS1FROM--1-1-1-1-11111");
    EXPECT_EQ(o.Control(), nullptr);
}

TEST(TreeOptions, OnlyADifferentValueIsAnnouncedAndTheControlReApplies) {
    TControl control;
    TznTreeOptions o(&control);
    int changes = 0;
    o.OnChange = [&](TznUpdatablePersistent* sender) {
        EXPECT_EQ(sender, &o);
        ++changes;
    };
    o.SetShowFields(true);
    o.SetFieldsNodeText("FIELDS");
    EXPECT_EQ(changes, 0);
    o.SetFieldsNodeText("Fields");  // case matters
    o.SetShowFrom(false);
    o.SetFromImageIndex(3);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(control.Applied, 3);
}

TEST(TreeOptions, AssignCopiesEverythingAndIsAppliedOnce) {
    TznTreeOptions src;
    src.SetTreeVisible(false);
    src.SetUnionsNodeText("Parts");
    src.SetShowFields(false);
    src.SetFieldsNodeText("Columns");
    src.SetShowFrom(false);
    src.SetFromNodeText("Sources");
    src.SetImageList(reinterpret_cast<TImageList*>(&src));  // any reference is only kept
    src.SetQueriesImageIndex(1);
    src.SetFieldsImageIndex(2);
    src.SetFieldImageIndex(3);
    src.SetFromImageIndex(4);
    src.SetFromObjImageIndex(5);
    src.SetExpandQueryNodes(false);
    src.SetExpandUnionsNodes(false);
    src.SetExpandFieldsNodes(false);
    src.SetExpandFromNodes(false);

    TControl control;
    TznTreeOptions dst(&control);
    dst.Assign(src);
    EXPECT_EQ(Dump(dst), Dump(src));
    EXPECT_EQ(dst.ImageList(), src.ImageList());
    EXPECT_EQ(control.Applied, 1);
    dst.Assign(src);
    EXPECT_EQ(control.Applied, 1) << "nothing differed";
}

// A caption set empty or blank would leave an unlabelled node: it falls back to its default,
// the constructor's or the one the owner made its own.
TEST(TreeOptions, AnEmptyCaptionFallsBackToItsDefault) {
    TControl control;
    TznTreeOptions o(&control);
    o.SetDefaultNodeTexts("Union", "Expressions", "Object");
    EXPECT_EQ(o.UnionsNodeText() + o.FieldsNodeText() + o.FromNodeText(), "UnionExpressionsObject");
    const struct {
        void (TznTreeOptions::*Set)(const std::string&);
        const std::string& (TznTreeOptions::*Get)() const;
        const char* Default;
    } captions[] = {
        {&TznTreeOptions::SetUnionsNodeText, &TznTreeOptions::UnionsNodeText, "Union"},
        {&TznTreeOptions::SetFieldsNodeText, &TznTreeOptions::FieldsNodeText, "Expressions"},
        {&TznTreeOptions::SetFromNodeText, &TznTreeOptions::FromNodeText, "Object"},
    };
    for (const auto& c : captions) {
        for (const char* blank : {"", " ", "\t", "  \r\n "}) {
            (o.*c.Set)("Mine");
            (o.*c.Set)(blank);
            EXPECT_EQ((o.*c.Get)(), c.Default) << '"' << blank << '"';
        }
        (o.*c.Set)(" Mine ");
        EXPECT_EQ((o.*c.Get)(), " Mine ") << "a caption with text is kept as written";
    }
    TznTreeOptions plain;
    plain.SetFieldsNodeText("");
    EXPECT_EQ(plain.FieldsNodeText(), "FIELDS");
    // Copied from options whose caption is set: as it is; the copy's own defaults apply to
    // what it is later given empty.
    TznTreeOptions copy;
    copy.Assign(o);
    copy.SetFromNodeText("");
    EXPECT_EQ(copy.FromNodeText(), "FROM");
}

}  // namespace
