// The select list inside the real union parts: a statement set on the control loads into the
// first part's list (its ORDER BY included), cells typed there change the control's text, and
// that text always sets again without an error, whatever was typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/model/znQuery.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "model_test_support.h"

namespace {

using modeltest::THeadlessBuilder;

TznSelectList* FirstList(THeadlessBuilder& b) {
    auto* query = dynamic_cast<TznQuery*>(b.Control.GetMainQuery());
    return query && query->FirstUnionPart() ? query->FirstUnionPart()->GetSelectList() : nullptr;
}

TEST(SelectListInParts, ClausesAndTheQuerysOrderByLoadIntoTheFirstPart) {
    THeadlessBuilder b;
    const std::string text =
        "Select a, Count(*) From t Where b > 1 Group By a Having Count(*) > 2 Union Select c, d "
        "From u Order By 2 Desc";
    b.Load(text);
    TznSelectList* list = FirstList(b);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items(1)->GetGroupingText(), "Count");
    EXPECT_EQ(list->Items(1)->GetCriterionText(0), "> 2");
    // The union's position names the second output row, and is written as its place.
    ASSERT_EQ(list->GetSortList().size(), 1u);
    EXPECT_EQ(list->GetSortList()[0], list->Items(1));
    EXPECT_EQ(list->GetSortList()[0]->GetSortReference(), srPosition);
    EXPECT_EQ(b.Control.GetSQL(),
              "Select a, Count(*) From t Where b > 1 Group By a Having Count(*) > 2 Union Select "
              "c, d From u Order By 2 Desc");
}

// Whatever is typed into whichever cell, the control's text sets again without an error.
TEST(SelectListInParts, EveryTypedCellLeavesATextThatSetsAgain) {
    const char* const statements[] = {
        "Select a, b From t Where a > 1 Order By b",
        "Select Sum(a), c From t Group By c Having Sum(a) > 1",
        "Select * From t Where Exists (Select * From u)",
    };
    const char* const typed[] = {"",      "x",      "5",      "a > 1",  "= True", "= False",
                                 "*",     "t.*",    "o'brien", "ab%",   "Sum",    "Count",
                                 "Where", "Having", "Group By", "d",     "0",      "-3",
                                 "1e3",   "Is Null", "(",      "Count Distinct"};
    const int columns[] = {sgcExpression, sgcAlias, sgcSortType, sgcSortOrder, sgcGrouping,
                           sgcFirstCriterion, sgcFirstCriterion + 1};
    for (const char* statement : statements)
        for (int col : columns)
            for (const char* text : typed) {
                THeadlessBuilder b;
                b.Load(statement);
                TznSelectList* list = FirstList(b);
                ASSERT_NE(list, nullptr);
                // The rows loaded, the empty last one included (typing there adds another).
                const int rows = list->Count();
                for (int row = 0; row < rows && row < list->Count(); ++row) {
                    TznSelectItem* item = list->Items(row);
                    try {
                        switch (col) {
                            case sgcExpression: item->SetExpressionText(text); break;
                            case sgcAlias: item->SetAliasText(text); break;
                            case sgcSortType: item->SetSortTypeText(text); break;
                            case sgcSortOrder: item->SetSortOrderText(text); break;
                            case sgcGrouping: item->SetGroupingText(text); break;
                            default: item->SetCriterionText(col - sgcFirstCriterion, text);
                        }
                    } catch (const EznSelectListError&) {
                        // A refused value leaves the row as it was.
                    }
                }
                const std::string built = b.Control.GetSQL();
                EXPECT_NO_THROW(b.Control.SetSQL(built))
                    << statement << " / " << col << " / " << text << " -> " << built;
            }
}

}  // namespace
