// The painter registry, the painters' published properties and their change notification,
// and the designer's fallback painter.
#include <gtest/gtest.h>

#include <QColor>
#include <QPalette>
#include <functional>
#include <string>
#include <vector>

#include "designer/widgets/znQBLinkPainters.h"
#include "designer/widgets/znQBResources.h"

namespace {

// An owner that only counts ApplyOptions calls; the tests read Applied to tell whether creating a
// painter or setting one of its properties notified the control that owns it.
class RecordingOwner : public IznLinkPainterOwner {
public:
    void ApplyOptions() override { ++Applied; }
    int Applied = 0;
};

// Item(i) is compared by address with each class's Class(), so the registry holds those very
// descriptors rather than copies. The ClassName strings are checked as well, because
// CreatePainterByName matches on them.
TEST(LinkPainterRegistry, ListsTheThreeStylesInOrder) {
    const TznQueryBuilderLinkPainters& registry = GetLinkPainters();
    ASSERT_EQ(registry.Count(), 3u);
    EXPECT_EQ(&registry.Item(0), &TznQueryBuilderLinkPainterSimple::Class());
    EXPECT_EQ(&registry.Item(1), &TznQueryBuilderLinkPainterMSSQL::Class());
    EXPECT_EQ(&registry.Item(2), &TznQueryBuilderLinkPainterAccess::Class());
    EXPECT_STREQ(registry.Item(0).ClassName, "TznQueryBuilderLinkPainterSimple");
    EXPECT_STREQ(registry.Item(1).ClassName, "TznQueryBuilderLinkPainterMSSQL");
    EXPECT_STREQ(registry.Item(2).ClassName, "TznQueryBuilderLinkPainterAccess");
}

// Each case goes through CreatePainterByName. The first three match exactly. The rest show that
// matching is case-sensitive, keeps trailing blanks, and accepts no prefix. Every miss, the empty
// name included, still yields a painter, of the Access class, rather than null.
TEST(LinkPainterRegistry, CreatesByExactNameAndFallsBackToAccess) {
    RecordingOwner owner;
    struct Case {
        const char* Name;
        const TznLinkPainterClass* Expected;
        const char* DisplayName;
    };
    const Case cases[] = {
        {"TznQueryBuilderLinkPainterSimple", &TznQueryBuilderLinkPainterSimple::Class(), "Simple"},
        {"TznQueryBuilderLinkPainterMSSQL", &TznQueryBuilderLinkPainterMSSQL::Class(),
         "MS SQL Style"},
        {"TznQueryBuilderLinkPainterAccess", &TznQueryBuilderLinkPainterAccess::Class(),
         "Access Style"},
        // Not matched: another case, blanks, a prefix, nothing.
        {"tznquerybuilderlinkpaintersimple", &TznQueryBuilderLinkPainterAccess::Class(),
         "Access Style"},
        {"TznQueryBuilderLinkPainterSimple ", &TznQueryBuilderLinkPainterAccess::Class(),
         "Access Style"},
        {"TznQueryBuilderLinkPainter", &TznQueryBuilderLinkPainterAccess::Class(), "Access Style"},
        {"", &TznQueryBuilderLinkPainterAccess::Class(), "Access Style"},
    };
    for (const Case& c : cases) {
        // The owner passed in is what the painter later reports from GetQueryBuilder, checked
        // below for every case.
        const auto painter = GetLinkPainters().CreatePainterByName(c.Name, &owner);
        // Streaming the name labels a failure with the case that caused it, since all cases share
        // one loop.
        ASSERT_NE(painter, nullptr) << c.Name;
        EXPECT_EQ(&painter->GetClass(), c.Expected) << c.Name;
        EXPECT_EQ(painter->GetDisplayName().toStdString(), c.DisplayName) << c.Name;
        EXPECT_EQ(painter->GetQueryBuilder(), &owner) << c.Name;
    }
    // Seven painters were made with this owner and Applied is still zero, so construction sets its
    // defaults without calling ApplyOptions.
    EXPECT_EQ(owner.Applied, 0);  // making a painter is no change of options
}

// CreatePainterByClass looks a descriptor up by identity, not by name. An unknown or null
// descriptor gives null, unlike the by-name path, which falls back to Access.
TEST(LinkPainterRegistry, CreatesByClassOnlyWhenRegistered) {
    RecordingOwner owner;
    const auto made =
        GetLinkPainters().CreatePainterByClass(&TznQueryBuilderLinkPainterMSSQL::Class(), &owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&made->GetClass(), &TznQueryBuilderLinkPainterMSSQL::Class());
    EXPECT_EQ(made->GetQueryBuilder(), &owner);

    // A class of the same name that is not the registered one is another class.
    static const TznLinkPainterClass lookalike{
        "TznQueryBuilderLinkPainterMSSQL",
        [](IznLinkPainterOwner* qb) -> std::unique_ptr<TznQueryBuilderLinkPainter> {
            return std::make_unique<TznQueryBuilderLinkPainterMSSQL>(qb);
        }};
    // lookalike has the registered class's name and a factory that builds the same painter type,
    // yet it is refused because it is a different object.
    EXPECT_EQ(GetLinkPainters().CreatePainterByClass(&lookalike, &owner), nullptr);
    EXPECT_EQ(GetLinkPainters().CreatePainterByClass(nullptr, &owner), nullptr);

    // A registry of its own takes new classes in.
    TznQueryBuilderLinkPainters registry;
    // A separate registry is built here so that registering lookalike leaves the shared one from
    // GetLinkPainters untouched.
    EXPECT_EQ(registry.CreatePainterByClass(&lookalike, nullptr), nullptr);
    registry.RegisterPainter(lookalike);
    EXPECT_NE(registry.CreatePainterByClass(&lookalike, nullptr), nullptr);
    // After RegisterPainter, FindClass by the shared name yields lookalike in this registry.
    EXPECT_EQ(registry.FindClass("TznQueryBuilderLinkPainterMSSQL"), &lookalike);
}

// Painters built with a null owner still carry their defaults. System roles such as clBtnFace are
// compared as TColor values, and plain RGB values as raw TColor numbers.
TEST(LinkPainters, DefaultsAfterConstruction) {
    TznQueryBuilderLinkPainterSimple simple(nullptr);
    EXPECT_EQ(simple.GetMarkColor(), clBtnFace);
    EXPECT_EQ(simple.GetMarkColorFocused(), clBtnShadow);
    EXPECT_EQ(simple.GetLinkColor(), TColor(0));
    EXPECT_EQ(simple.GetLinkShapesColor(), TColor(0xFFFFFF));
    TznQueryBuilderLinkPainterMSSQL mssql(nullptr);
    EXPECT_EQ(mssql.GetMarkColor(), clBtnFace);
    EXPECT_EQ(mssql.GetLinkColor(), TColor(0));
    EXPECT_EQ(mssql.GetLinkColorFocused(), clBtnShadow);
    EXPECT_EQ(mssql.GetLinkBorderColor(), TColor(0));
    TznQueryBuilderLinkPainterAccess access(nullptr);
    EXPECT_EQ(access.GetMarkColorFocused(), clBtnShadow);
    EXPECT_EQ(access.GetLinkColor(), TColor(0));
    EXPECT_EQ(access.GetMarkStyle(), msAccess);
}

// DefaultLinkPainter hands out one shared Access painter with no owner. The last check calls it
// again and gets the same object back.
TEST(LinkPainters, DefaultPainterIsAnAccessPainterWithoutControl) {
    TznQueryBuilderLinkPainter& fallback = DefaultLinkPainter();
    EXPECT_EQ(&fallback.GetClass(), &TznQueryBuilderLinkPainterAccess::Class());
    EXPECT_EQ(fallback.GetQueryBuilder(), nullptr);
    // A reference dynamic_cast throws std::bad_cast if the fallback were not an Access painter, so
    // this line also checks its type.
    auto& access = dynamic_cast<TznQueryBuilderLinkPainterAccess&>(fallback);
    EXPECT_EQ(access.GetMarkStyle(), msAccess);
    EXPECT_EQ(access.GetLinkColor(), clBlack);
    EXPECT_EQ(&DefaultLinkPainter(), &fallback);
}

// Each entry pairs one setter with the class that has it. Apply(p, false) writes the current value
// back. Apply(p, true) writes FromRGB(1, 2, 3), or msEnterpriseManager for the mark style, which
// none of the defaults equal.
TEST(LinkPainters, SettersNotifyTheOwnerOnlyOnChange) {
    struct Setter {
        const char* Id;
        std::function<void(TznQueryBuilderLinkPainter&, bool changed)> Apply;
        const TznLinkPainterClass* Class;
    };
    // Returns either the new colour or the current one, so a single lambda serves both the
    // unchanged and the changed call.
    auto color = [](bool changed, TColor current) {
        return changed ? TColor::FromRGB(1, 2, 3) : current;
    };
    const Setter setters[] = {
        {"MarkColor", [&](auto& p, bool c) { p.SetMarkColor(color(c, p.GetMarkColor())); },
         &TznQueryBuilderLinkPainterSimple::Class()},
        {"MarkColorFocused",
         [&](auto& p, bool c) { p.SetMarkColorFocused(color(c, p.GetMarkColorFocused())); },
         &TznQueryBuilderLinkPainterAccess::Class()},
        {"Simple.LinkColor",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterSimple&>(p);
             s.SetLinkColor(color(c, s.GetLinkColor()));
         },
         &TznQueryBuilderLinkPainterSimple::Class()},
        {"Simple.LinkShapesColor",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterSimple&>(p);
             s.SetLinkShapesColor(color(c, s.GetLinkShapesColor()));
         },
         &TznQueryBuilderLinkPainterSimple::Class()},
        {"MSSQL.LinkColor",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterMSSQL&>(p);
             s.SetLinkColor(color(c, s.GetLinkColor()));
         },
         &TznQueryBuilderLinkPainterMSSQL::Class()},
        {"MSSQL.LinkColorFocused",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterMSSQL&>(p);
             s.SetLinkColorFocused(color(c, s.GetLinkColorFocused()));
         },
         &TznQueryBuilderLinkPainterMSSQL::Class()},
        {"MSSQL.LinkBorderColor",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterMSSQL&>(p);
             s.SetLinkBorderColor(color(c, s.GetLinkBorderColor()));
         },
         &TznQueryBuilderLinkPainterMSSQL::Class()},
        {"Access.LinkColor",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterAccess&>(p);
             s.SetLinkColor(color(c, s.GetLinkColor()));
         },
         &TznQueryBuilderLinkPainterAccess::Class()},
        {"Access.MarkStyle",
         [&](auto& p, bool c) {
             auto& s = dynamic_cast<TznQueryBuilderLinkPainterAccess&>(p);
             s.SetMarkStyle(c ? msEnterpriseManager : s.GetMarkStyle());
         },
         &TznQueryBuilderLinkPainterAccess::Class()},
    };
    // Each setter runs in the order equal, changed, equal again. The expected counts 0, 1, 1 show
    // that only a real change calls ApplyOptions, once.
    for (const Setter& setter : setters) {
        RecordingOwner owner;
        // The painter is made straight from the descriptor's Create, bypassing the registry, so
        // every class in the table is reachable.
        const auto painter = setter.Class->Create(&owner);
        setter.Apply(*painter, false);
        EXPECT_EQ(owner.Applied, 0) << setter.Id << ": an equal value";
        setter.Apply(*painter, true);
        EXPECT_EQ(owner.Applied, 1) << setter.Id << ": a changed value";
        setter.Apply(*painter, false);  // the same value again
        EXPECT_EQ(owner.Applied, 1) << setter.Id << ": set again";
        // Without a control a change is only stored.
        const auto loose = setter.Class->Create(nullptr);
        // A change on a painter with a null owner has nothing to notify. No assertion follows; the
        // call only has to complete.
        setter.Apply(*loose, true);
    }
}

// ResolveColor reads the system roles from the palette at call time: clBtnFace follows Button and
// clBtnShadow follows Dark, so recolouring Button changes the result on the next call.
TEST(Colors, SystemRolesFollowThePaletteAndValuesStayExact) {
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Button, QColor(10, 20, 30));
    palette.setColor(QPalette::Active, QPalette::Dark, QColor(40, 50, 60));
    EXPECT_EQ(ResolveColor(clBtnFace, palette), QColor(10, 20, 30));
    EXPECT_EQ(ResolveColor(clBtnShadow, palette), QColor(40, 50, 60));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(70, 80, 90));
    EXPECT_EQ(ResolveColor(clBtnFace, palette), QColor(70, 80, 90));
    // RGB values are 0x00BBGGRR, as the control persists them.
    EXPECT_EQ(ResolveColor(TColor(0x0000FF), palette), QColor(255, 0, 0));
    EXPECT_EQ(ResolveColor(TColor(0xFF0000), palette), QColor(0, 0, 255));
    EXPECT_EQ(TColor::FromRGB(1, 2, 3).Value, 0x030201u);
    EXPECT_EQ(clBtnFace.Value, 0x8000000Fu);
    EXPECT_TRUE(clAppWorkSpace.IsSystem());
    EXPECT_FALSE(clWhite.IsSystem());
    // Neither an RGB value nor a known role: drawn black rather than something random.
    EXPECT_EQ(ResolveColor(TColor(0x800000FFu), palette), QColor(Qt::black));
    EXPECT_EQ(ResolveColor(TColor(0x12000000u), palette), QColor(Qt::black));
}

}  // namespace
