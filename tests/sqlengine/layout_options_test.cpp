// Change batching and notification of the layout options and the builder.
#include <gtest/gtest.h>

#include "sqlengine/znSQLBuilder.h"

namespace {

// Counts announcements and checks that each one names the builder itself as sender, even when the
// change is made deep in a nested format. out is declared before builder because members are built
// in declaration order and builder is constructed from out.
struct BuilderFixture : ::testing::Test {
    std::string out;
    TSQLBuilderFast builder{out};
    int fired = 0;
    void SetUp() override {
        // Installed only after construction, so just the changes made by a test body are counted.
        builder.OnChange = [this](TznUpdatablePersistent* sender) {
            EXPECT_EQ(sender, &builder);
            ++fired;
        };
    }
};

TEST_F(BuilderFixture, SameValueFiresNothingNewValueFiresOnce) {
    // These three values equal the defaults checked in DefaultsOfTheThreeFormats (2, 80 and
    // zkfFirstUpper), so setting them changes nothing and announces nothing.
    builder.MainQueryFormat().SetIndentInPart(2);
    builder.SetRightMargin(80);
    builder.SetKeywordFormat(zkfFirstUpper);
    EXPECT_EQ(fired, 0);
    // A real change reaches the builder's handler exactly once.
    builder.MainQueryFormat().SetIndentInPart(4);
    EXPECT_EQ(fired, 1);
    // Deep in the tree: the ON-condition format of the FROM format of a sub-query format.
    builder.FromSubQueryFormat().FromClauseFormat().JoinConditionFormat().SetNewLineAfter(
        nlAllLogical);
    EXPECT_EQ(fired, 2);
    builder.SetQuoteAllIdentifiers(true);
    EXPECT_EQ(fired, 3);
}

TEST_F(BuilderFixture, AssignAnnouncesOnceAndOnlyWhenSomethingDiffers) {
    // other differs from the defaults at three depths: its own indent, its own flag and a
    // condition format two levels down.
    TSQLBuilderSelectFormat other;
    other.SetIndentGlobal(4);
    other.SetMainPartsFromNewLine(false);
    other.FromClauseFormat().JoinConditionFormat().SetIndentNestedConditions(0);
    // All three differences are copied under a single announcement, not one per field.
    builder.SetMainQueryFormat(other);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(builder.MainQueryFormat().IndentGlobal(), 4);
    EXPECT_FALSE(builder.MainQueryFormat().MainPartsFromNewLine());
    EXPECT_EQ(builder.MainQueryFormat().FromClauseFormat().JoinConditionFormat()
                  .IndentNestedConditions(),
              0);
    // Assigning equal values again changes nothing, so the count stays at 1.
    builder.SetMainQueryFormat(other);
    EXPECT_EQ(fired, 1);
}

TEST_F(BuilderFixture, SettersCopyAndNeverTakeTheObjectOver) {
    TSQLBuilderSelectFormat given;
    given.SetIndentInPart(7);
    // The builder copies given into a format it owns, so the two are distinct objects and later
    // edits to given do not reach the copy.
    builder.SetFromSubQueryFormat(given);
    EXPECT_NE(&builder.FromSubQueryFormat(), &given);
    given.SetIndentInPart(9);
    EXPECT_EQ(builder.FromSubQueryFormat().IndentInPart(), 7);
    EXPECT_EQ(fired, 1);
}

TEST_F(BuilderFixture, DefaultsOfTheThreeFormats) {
    const auto& main = builder.MainQueryFormat();
    EXPECT_EQ(main.IndentGlobal(), 0);
    EXPECT_TRUE(main.MainPartsFromNewLine());
    EXPECT_EQ(main.IndentInPart(), 2);
    EXPECT_FALSE(main.NewLineAfterPartKeywords());
    EXPECT_FALSE(main.SelectListFormat().NewLineAfterItem());
    EXPECT_FALSE(main.FromClauseFormat().NewLineAfterDatasource());
    EXPECT_TRUE(main.FromClauseFormat().NewLineAfterJoin());
    EXPECT_EQ(main.WhereFormat().NewLineAfter(), nlTopmostOr);
    EXPECT_EQ(main.HavingFormat().IndentNestedConditions(), 2);
    const auto& expr = builder.ExpressionsSubQueryFormat();
    // The expression sub-query format differs from the main one: its main parts stay on one line
    // and no break follows a join.
    EXPECT_FALSE(expr.MainPartsFromNewLine());
    EXPECT_FALSE(expr.FromClauseFormat().NewLineAfterDatasource());
    EXPECT_FALSE(expr.FromClauseFormat().NewLineAfterJoin());
    EXPECT_TRUE(builder.FromSubQueryFormat().MainPartsFromNewLine());
    EXPECT_EQ(builder.RightMargin(), 80);
    EXPECT_EQ(builder.KeywordFormat(), zkfFirstUpper);
    EXPECT_FALSE(builder.QuoteAllIdentifiers());
}

TEST_F(BuilderFixture, NegativeIndentIsStoredAsGiven) {
    // No clamping: -3 comes back unchanged.
    builder.MainQueryFormat().SetIndentInPart(-3);
    EXPECT_EQ(builder.MainQueryFormat().IndentInPart(), -3);
}

TEST(UpdatablePersistent, BatchAnnouncesOnceAtTheOutermostEnd) {
    TSQLBuilderConditionFormat f;
    int fired = 0;
    f.OnChange = [&](TznUpdatablePersistent*) { ++fired; };
    f.BeginUpdate();
    // Updates nest by count, and only the EndUpdate that brings the count back to zero announces,
    // once for both changes.
    f.BeginUpdate();
    f.SetIndentNestedConditions(5);
    f.SetNewLineAfter(nlNone);
    f.EndUpdate();
    EXPECT_EQ(fired, 0);
    f.EndUpdate();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(f.IsUpdating());
}

TEST(UpdatablePersistent, ChangeMadeByAHandlerDuringTheAnnouncementIsDropped) {
    TSQLBuilderConditionFormat f;
    int fired = 0;
    f.OnChange = [&](TznUpdatablePersistent*) {
        ++fired;
        // Runs while the announcement is in progress; the change is kept (2 becomes 3) but is
        // neither announced again nor left pending.
        f.SetIndentNestedConditions(f.IndentNestedConditions() + 1);
    };
    f.BeginUpdate();
    f.SetNewLineAfter(nlNone);
    f.EndUpdate();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(f.IndentNestedConditions(), 3);
    // Nothing stays pending for a later batch either.
    f.BeginUpdate();
    f.EndUpdate();
    EXPECT_EQ(fired, 1);
}

TEST(UpdatablePersistent, ThrowingHandlerLeavesNoUpdateOpen) {
    TSQLBuilderItemsListFormat f;
    f.OnChange = [](TznUpdatablePersistent*) { throw std::runtime_error("handler"); };
    f.BeginUpdate();
    f.SetNewLineAfterItem(true);
    EXPECT_THROW(f.EndUpdate(), std::runtime_error);
    // The update count is closed before the handler's exception leaves EndUpdate.
    EXPECT_FALSE(f.IsUpdating());
    // Outside a batch a setter announces at once, so the exception comes straight out of the
    // setter.
    EXPECT_THROW(f.SetNewLineAfterItem(false), std::runtime_error);
    EXPECT_FALSE(f.IsUpdating());
}

TEST(UpdatablePersistent, UnbalancedEndUpdateFailsLoudly) {
    TSQLBuilderItemsListFormat f;
    // An EndUpdate without a matching BeginUpdate throws and leaves the count at 0 instead of
    // letting it go negative.
    EXPECT_THROW(f.EndUpdate(), EznUnbalancedUpdate);
    EXPECT_EQ(f.GetUpdateCount(), 0);
}

TEST(UpdatablePersistent, AssignWithAThrowingHandlerStillClosesTheBatch) {
    TSQLBuilderSelectFormat src, dst;
    src.SetIndentInPart(5);
    dst.OnChange = [](TznUpdatablePersistent*) { throw std::runtime_error("handler"); };
    // Assign runs as a batch; the handler throws when that batch closes, after the value has
    // already been copied.
    EXPECT_THROW(dst.Assign(src), std::runtime_error);
    EXPECT_FALSE(dst.IsUpdating());
    EXPECT_EQ(dst.IndentInPart(), 5);
}

}  // namespace
