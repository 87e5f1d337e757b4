// What the model's controls see while the union structure changes: a query tab that, as the
// control's does, reads its query's text whenever it is asked to refresh, only ever reads a
// whole structure; and the callbacks of a structure that is being freed reach nothing that is
// going with it. Faults a random session at the window found, each in its smallest form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znQuery.h"
#include "designer/model/znUnionSubQuery.h"
#include "model_test_support.h"

namespace {

using modeltest::THeadlessBuilder;

// Controls for every model object; a query's tab reads the query's text on each refresh, as
// the control's tab builds its caption from it.
struct TTextReadingFactory : IznControlFactory {
    struct TControl : IznModelControl {
        std::function<void()> OnRepaint;
        void SetVisible(bool) override {}
        void Repaint() override {
            if (OnRepaint) OnRepaint();
        }
    };
    struct TRead {
        const TznQueryBuilderControlOwner* Query;
        std::string Text;
    };
    std::vector<TRead> Reads;

    std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                   int index) override {
        auto control = std::make_unique<TControl>();
        const TznModelObjectClass kind = owner.GetModelObjectClass();
        if (index == 0 &&
            (kind == TznModelObjectClass::SubQuery || kind == TznModelObjectClass::Query))
            control->OnRepaint = [this, &owner] { Reads.push_back({&owner, owner.GetSQLText()}); };
        return control;
    }
};

struct TTabModel : THeadlessBuilder {
    TTextReadingFactory Factory;
    explicit TTabModel(const std::string& text) {
        Load(text);
        Control.SetControlFactory(&Factory);
        Control.CreateModelControls();
    }
    ~TTabModel() {
        Control.DestroyModelControls();
        Control.SetControlFactory(nullptr);
    }
    TznSubQuery* Main() { return dynamic_cast<TznSubQuery*>(Control.GetMainQuery()); }
};

}  // namespace

TEST(StructureCallbacks, ASubQuerysTabReadsItsTextOnceEachCommandIsWhole) {
    struct TCommand {
        const char* Id;
        std::function<void(TznSubQuery&)> Run;
        // Every read sees the finished structure; else (a removal, which shows the next part
        // while the part still stands) each read sees a whole one.
        bool OnlyFinished = true;
    };
    const TCommand commands[] = {
        {"enclose-first-part", [](TznSubQuery& q) { q.GetPartOrder()[0]->EncloseWithBrackets(); }},
        {"new-part-in-the-group", [](TznSubQuery& q) { q.GetPartOrder()[0]->NewUnionSubQuery(); }},
        {"move-backward-out-of-the-group",
         [](TznSubQuery& q) { q.GetPartOrder()[0]->MoveBackward(); }},
        {"move-forward-into-the-group", [](TznSubQuery& q) { q.GetPartOrder()[0]->MoveForward(); }},
        {"remove-brackets",
         [](TznSubQuery& q) {
             for (TznQueryBase* member : q.GetMembers())
                 if (member->IsGroup())
                     return static_cast<TznUnionGroup*>(member)->RemoveBrackets();
         }},
        {"remove-a-part", [](TznSubQuery& q) { q.GetPartOrder()[1]->Delete(); }, false},
    };
    const char* statements[] = {
        "Select q.a From (Select a From t Union Select b From u) q",
        "Select a From t Where a In (Select a From t Union Select b From u)",
        "Select (Select Max(a) From t Union Select Max(b) From u) m From v",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        TTabModel m(statement);
        ASSERT_EQ(m.Main()->GetSubQueryCount(), 1);
        TznSubQuery* sub = m.Main()->GetSubQuery(0);
        for (const TCommand& command : commands) {
            SCOPED_TRACE(command.Id);
            m.Factory.Reads.clear();
            command.Run(*sub);
            // The tab was refreshed last with the finished text, and read no half-made one.
            std::vector<std::string> texts;
            for (const auto& read : m.Factory.Reads)
                if (read.Query == sub) texts.push_back(read.Text);
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), sub->GetSQLText());
            for (const std::string& text : texts) {
                if (command.OnlyFinished) {
                    EXPECT_EQ(text, sub->GetSQLText());
                }
                EXPECT_NO_THROW(m.Syntax.ParseSelectStatement(text)) << text;
            }
            EXPECT_NO_THROW(m.Syntax.ParseSelectStatement(m.Control.GetSQL()))
                << m.Control.GetSQL();
        }
    }
}

TEST(StructureCallbacks, BracketsMadeInARowsSubQueryAreFreedWithTheRowAndTheStatement) {
    // A group made by a command stands after its members among the query's objects, so it is
    // freed first and moves its members to the query as it goes. The change that makes must
    // not reach the row and its list when they are going too (the list went round for ever
    // over rows already freed).
    const char* statements[] = {
        "Select (Select a From t Union Select b From u) x, w.y From w",
        "Select w.y From w Where w.x In (Select a From t Union Select b From u) And w.y > 1",
    };
    // Brackets around the sub-query's first part, made as the union bar's command makes them.
    auto enclose = [](TznQueryBuilderBase& control) {
        auto* main = dynamic_cast<TznSubQuery*>(control.GetMainQuery());
        ASSERT_EQ(main->GetSubQueryCount(), 1);
        TznSubQuery* sub = main->GetSubQuery(0);
        ASSERT_NE(sub->FirstUnionPart()->EncloseWithBrackets(), nullptr);
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        {
            // Freed with the control, which ends with its providers still set.
            TznSQL92SyntaxProvider syntax;
            TFakeMetadata metadata;
            auto control = std::make_unique<TznQueryBuilderBase>();
            control->SetSyntaxProvider(&syntax);
            control->SetMetadataProvider(&metadata);
            control->SetSQL(statement);
            control->GetHeadlessServices().RunDeferred();
            enclose(*control);
            control.reset();
        }
        {
            // Replaced by another statement.
            THeadlessBuilder builder;
            builder.Load(statement);
            enclose(builder.Control);
            EXPECT_EQ(builder.Load("Select a From t"), "Select a From t");
        }
        // The row alone: deleting it frees its sub-query and the brackets in it.
        THeadlessBuilder builder;
        builder.Load(statement);
        enclose(builder.Control);
        TznSelectList* list = modeltest::PartsOf(builder.Control)[0]->GetSelectList();
        const int rows = list->Count();
        list->Items(0)->Free();
        EXPECT_EQ(list->Count(), rows - 1);
        EXPECT_NO_THROW(builder.Syntax.ParseSelectStatement(builder.Control.GetSQL()));
    }
}
