// The base of the query model objects: the order of change announcements in batches, nested
// and joined batches, failures inside a batch, the controls protocol through a recording
// factory, removal and destruction order, depth, captions and the property dialog.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znQBControlOwner.h"
#include "model_test_support.h"
#include "sqlengine/znStatements.h"

namespace {

using Log = std::vector<std::string>;

// A model object that records its hooks into a shared log under its name.
class TRec : public TznQueryBuilderControlOwner {
public:
    TRec(TznQueryBuilderControlOwner* owner, std::string name, Log* log, int controls = 0)
        : TznQueryBuilderControlOwner(owner), Name(std::move(name)), L(log), Count(controls) {}
    TRec(TznQueryBuilderBase* control, std::string name, Log* log, int controls = 0)
        : TznQueryBuilderControlOwner(control), Name(std::move(name)), L(log), Count(controls) {}

    std::string Name;
    Log* L;
    int Count;
    std::function<void()> OnDoChanged;
    std::function<void()> OnFree;  // runs first in BeforeDestruction
    using TznQueryBuilderControlOwner::BeginUpdateJoiningLate;
    bool DependsOnRemoved = false;
    std::string Fragment;  // the text BuildAST gives, empty for none
    TznModelObjectClass Class = TznModelObjectClass::Other;
    std::vector<bool> Visible;  // per index; default visible

    TznModelObjectClass GetModelObjectClass() const override { return Class; }
    bool RemoveDatasource(TznQueryBuilderControlOwner*) override { return DependsOnRemoved; }
    std::unique_ptr<TastNode> BuildAST() override;

protected:
    void DoChanged() override {
        L->push_back("changed " + Name);
        if (OnDoChanged) OnDoChanged();
        TznQueryBuilderControlOwner::DoChanged();
    }
    int GetControlCount() override { return Count; }
    std::unique_ptr<IznModelControl> CreateControl(int i) override {
        L->push_back("create " + Name + std::to_string(i));
        return CreateControlFromFactory(i);
    }
    void InitControl(int i) override { L->push_back("init " + Name + std::to_string(i)); }
    bool IsControlVisible(int i) override {
        return size_t(i) >= Visible.size() || Visible[size_t(i)];
    }
    void SaveControlState(int i) override { L->push_back("save " + Name + std::to_string(i)); }
    void UpdateControl(int i) override { L->push_back("update " + Name + std::to_string(i)); }
    void BeforeDestruction() override {
        L->push_back("free " + Name);
        if (OnFree) OnFree();
        TznQueryBuilderControlOwner::BeforeDestruction();
    }
};

std::unique_ptr<TastNode> TRec::BuildAST() {
    if (Fragment.empty()) return nullptr;
    TznBaseSyntaxProvider* syntax =
        GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr;
    static TznSQL92SyntaxProvider fallback;
    return (syntax ? syntax : &fallback)->ParseSelectStatement(Fragment);
}

// A control handle that records what happens to it.
class TRecControl : public IznModelControl {
public:
    TRecControl(std::string name, Log* log) : Name(std::move(name)), L(log) {}
    ~TRecControl() override { L->push_back("destroy widget " + Name); }
    void SetVisible(bool visible) override {
        L->push_back(std::string(visible ? "show " : "hide ") + Name);
    }
    std::string Name;
    Log* L;
};

// The factory the widget layer would register; gives no widget for index 1 of "nowidget".
class TRecFactory : public IznControlFactory {
public:
    explicit TRecFactory(Log* log) : L(log) {}
    std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                   int index) override {
        auto& rec = dynamic_cast<TRec&>(owner);
        if (rec.Name == "nowidget" && index == 1) return nullptr;
        return std::make_unique<TRecControl>(rec.Name + std::to_string(index), L);
    }
    Log* L;
};

struct Tree {
    Log log;
    std::unique_ptr<TRec> root = TznQueryBuilderControlOwner::CreateRoot<TRec>(
        static_cast<TznQueryBuilderBase*>(nullptr), "p", &log);
    TRec* Add(TznQueryBuilderControlOwner* owner, const std::string& name, int controls = 0) {
        return TznQueryBuilderControlOwner::Create<TRec>(owner, name, &log, controls);
    }
    // Three children c1..c3 of the root and g, a child of c2.
    struct TFamily {
        TRec *c1, *c2, *c3, *g;
    };
    TFamily AddFamily() {
        TFamily f{Add(root.get(), "c1"), Add(root.get(), "c2"), Add(root.get(), "c3"), nullptr};
        f.g = Add(f.c2, "g");
        return f;
    }
    ~Tree() { TznQueryBuilderControlOwner::FreeRoot(std::move(root)); }
};

TEST(ModelBatching, ChildrenAnnounceOnceInReverseOrderThenTheParentOnce) {
    Tree t;
    auto [c1, c2, c3, g] = t.AddFamily();  // g, a grandchild, announces before its parent
    t.root->BeginUpdate(true);
    for (TRec* c : {c1, c2, c3, g, c1, c2}) c->Changed();
    EXPECT_TRUE(t.log.empty());
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c3", "changed g", "changed c2", "changed c1", "changed p"}));
    for (TRec* c : {c1, c2, c3, g}) {
        EXPECT_FALSE(c->IsUpdating());
        EXPECT_FALSE(c->IsUpdatePropagated());
    }
    // Outside a batch every change is announced at once, up to the top.
    t.log.clear();
    g->Changed();
    EXPECT_EQ(t.log, (Log{"changed g", "changed c2", "changed p"}));
}

// The end of a batch ends the children it had, last first; a child that an announcement frees
// is skipped, and the others are still ended after their places moved up.
TEST(ModelBatching, ChildFreedByAnAnnouncementIsSkippedAndTheRestStillEnd) {
    Tree t;
    TRec* c1 = t.Add(t.root.get(), "c1");
    TRec* c2 = t.Add(t.root.get(), "c2");
    TRec* c3 = t.Add(t.root.get(), "c3");
    TRec* c4 = t.Add(t.root.get(), "c4");
    c4->OnDoChanged = [c2] { c2->Free(); };
    t.root->BeginUpdate(true);
    for (TRec* c : {c1, c2, c3, c4}) c->Changed();
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c4", "free c2", "changed c3", "changed c1", "changed p"}));
    EXPECT_EQ(t.root->GetChildCount(), 3);
    for (TRec* c : {c1, c3, c4}) EXPECT_FALSE(c->IsUpdating()) << c->Name;
    EXPECT_EQ(t.root->IndexOfChild(c3), 1);
    EXPECT_EQ(t.root->IndexOfChild(c4), 2);
    EXPECT_EQ(c1->IndexOfChild(c3), -1) << "not a child of c1";
}

TEST(ModelBatching, NestedBatchesAnnounceOnlyAtTheOutermostEnd) {
    Tree t;
    TRec* c = t.Add(t.root.get(), "c");
    t.root->BeginUpdate(false);
    t.root->BeginUpdate(true);
    c->Changed();
    t.root->Changed();
    t.root->EndUpdate();
    EXPECT_TRUE(t.log.empty());
    EXPECT_TRUE(c->IsUpdating()) << "the propagated batch of the child ends with the outermost";
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c", "changed p"}));
    // A non-propagated batch holds back only the object's own announcement.
    t.log.clear();
    t.root->BeginUpdate(false);
    c->Changed();
    EXPECT_EQ(t.log, (Log{"changed c"}));
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c", "changed p"}));
}

TEST(ModelBatching, ChildMadeInsidePropagatedBatchJoinsIt) {
    Tree t;
    t.root->BeginUpdate(true);
    TRec* joined = t.Add(t.root.get(), "joined");
    EXPECT_EQ(joined->GetUpdateCount(), 1);
    EXPECT_TRUE(joined->IsChangePending());
    joined->Changed();
    EXPECT_TRUE(t.log.empty());
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed joined", "changed p"}));
    EXPECT_FALSE(joined->IsUpdating());

    // A non-propagated batch is not joined: the new object announces its changes at once.
    t.log.clear();
    t.root->BeginUpdate(false);
    TRec* alone = t.Add(t.root.get(), "alone");
    EXPECT_FALSE(alone->IsUpdating());
    alone->Changed();
    EXPECT_EQ(t.log, (Log{"changed alone"}));
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed alone", "changed p"}));
}

TEST(ModelBatching, UnbalancedEndUpdateRaisesErrorAndLaterBatchesStillWork) {
    Tree t;
    t.root->BeginUpdate(true);
    t.root->EndUpdate();
    try {
        t.root->EndUpdate();
        FAIL() << "no exception";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(), "error");
    }
    EXPECT_FALSE(t.root->IsUpdating());
    t.root->BeginUpdate(false);
    t.root->Changed();
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed p"}));
}

TEST(ModelBatching, ChangeAskedDuringDoChangedIsDropped) {
    Tree t;
    int runs = 0;
    t.root->OnDoChanged = [&] {
        ++runs;
        t.root->Changed();
    };
    t.root->Changed();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(t.root->IsChangePending());
}

TEST(ModelBatching, ThrowingHandlerInTheMiddleOfABatchLeavesNothingOpen) {
    Tree t;
    auto [c1, c2, c3, g] = t.AddFamily();
    c2->OnDoChanged = [] { throw std::runtime_error("handler failed"); };
    t.root->BeginUpdate(true);
    for (TRec* c : {c1, c2, c3, g}) c->Changed();
    EXPECT_THROW(t.root->EndUpdate(), std::runtime_error);
    // Every child was ended, the one after the failure too, and the parent announced.
    EXPECT_EQ(t.log, (Log{"changed c3", "changed g", "changed c2", "changed c1", "changed p"}));
    for (TznQueryBuilderControlOwner* o :
         std::vector<TznQueryBuilderControlOwner*>{t.root.get(), c1, c2, c3, g}) {
        EXPECT_FALSE(o->IsUpdating());
        EXPECT_FALSE(o->IsChangePending());
        EXPECT_FALSE(o->IsUpdatePropagated());
    }
    // The next batch runs normally.
    c2->OnDoChanged = nullptr;
    t.log.clear();
    t.root->BeginUpdate(true);
    c2->Changed();
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c2", "changed p"}));
}

// A batch whose children join late: each child joins just before it is freed, so its end runs
// inside the batch; a child made meanwhile joins at once; the children left join when the
// batch ends, which leaves every counter balanced.
TEST(ModelBatching, LateJoiningBatchJoinsEachChildAsItGoesAndTheRestAtTheEnd) {
    Tree t;
    auto [c1, c2, c3, g] = t.AddFamily();
    bool heldDuringFree = false;
    c2->OnFree = [&] {
        g->Changed();
        heldDuringFree = c2->IsUpdatePropagated() && g->IsUpdating();
    };
    t.root->BeginUpdateJoiningLate();
    EXPECT_TRUE(t.root->IsUpdatePropagated());
    EXPECT_FALSE(c3->IsUpdating()) << "not joined yet";
    c2->Free();
    EXPECT_TRUE(heldDuringFree);
    EXPECT_EQ(t.log, (Log{"free c2", "free g"})) << "g's change died with it, unannounced";
    TRec* made = t.Add(t.root.get(), "made");
    EXPECT_EQ(made->GetUpdateCount(), 1);
    t.log.clear();
    c3->Changed();  // not joined: announced at once, and held by the parent
    EXPECT_EQ(t.log, (Log{"changed c3"}));
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c3", "changed made", "changed p"}));
    for (TRec* o : {t.root.get(), c1, c3, made}) {
        EXPECT_FALSE(o->IsUpdating()) << o->Name;
        EXPECT_FALSE(o->IsUpdatePropagated()) << o->Name;
    }
    // The next batch, an ordinary one, reaches every child.
    t.log.clear();
    t.root->BeginUpdate(true);
    c1->Changed();
    c3->Changed();
    EXPECT_TRUE(t.log.empty());
    t.root->EndUpdate();
    EXPECT_EQ(t.log, (Log{"changed c3", "changed c1", "changed p"}));
}

TEST(ModelControls, HooksRunInOrderAndChildrenFollowTheirParent) {
    Tree t;
    TRecFactory factory(&t.log);
    TznQueryBuilderBase control;
    control.SetControlFactory(&factory);
    auto root = TznQueryBuilderControlOwner::CreateRoot<TRec>(&control, "p", &t.log, 2);
    root->Visible = {true, false};
    TRec* a = TznQueryBuilderControlOwner::Create<TRec>(root.get(), "a", &t.log, 1);
    TRec* n = TznQueryBuilderControlOwner::Create<TRec>(root.get(), "nowidget", &t.log, 2);
    root->CreateControls();
    EXPECT_EQ(t.log, (Log{"create p0", "init p0", "show p0", "create p1", "init p1", "create a0",
                          "init a0", "show a0", "create nowidget0", "init nowidget0",
                          "show nowidget0", "create nowidget1", "init nowidget1"}));
    EXPECT_NE(root->GetControl(1), nullptr);
    for (int past : {2, 3, -1}) EXPECT_EQ(root->GetControl(past), nullptr) << past;
    EXPECT_EQ(n->GetControl(1), nullptr);
    // A second call changes nothing.
    t.log.clear();
    root->CreateControls();
    EXPECT_TRUE(t.log.empty());

    root->UpdateControls();
    EXPECT_EQ(t.log, (Log{"update p0", "update p1", "update a0", "update nowidget0"}));

    // The toolkit closed a widget on its own: the model drops its handle only.
    t.log.clear();
    a->ControlGone(a->GetControl(0));
    EXPECT_EQ(a->GetControl(0), nullptr);

    t.log.clear();
    root->DestroyControls();
    EXPECT_EQ(t.log, (Log{"save nowidget0", "destroy widget nowidget0", "save p0",
                          "destroy widget p0", "save p1", "destroy widget p1"}));
    EXPECT_FALSE(root->AreControlsCreated());
    EXPECT_FALSE(a->AreControlsCreated());
    EXPECT_EQ(root->GetControl(0), nullptr);

    // Being destroyed, an object does not save its controls' state.
    root->CreateControls();
    t.log.clear();
    TznQueryBuilderControlOwner::FreeRoot(std::move(root));
    EXPECT_EQ(t.log, (Log{"free p", "save a0", "destroy widget a0", "save nowidget0",
                          "destroy widget nowidget0", "destroy widget p0", "destroy widget p1",
                          "free nowidget", "free a"}));
}

TEST(ModelControls, WithoutFactoryTheModelRunsWithoutWidgets) {
    Tree t;
    TRec* a = t.Add(t.root.get(), "a", 2);
    t.root->CreateControls();
    EXPECT_TRUE(a->AreControlsCreated());
    EXPECT_EQ(a->GetControl(0), nullptr);
    EXPECT_EQ(t.log, (Log{"create a0", "init a0", "create a1", "init a1"}));
}

TEST(ModelTree, FreeingEndsChildrenLastFirstAndLeavesTheParentList) {
    Tree t;
    TRec* a = t.Add(t.root.get(), "a");
    TRec* b = t.Add(t.root.get(), "b");
    t.Add(a, "a1");
    t.Add(a, "a2");
    EXPECT_EQ(a->GetQueryBuilder(), nullptr);
    a->Free();
    EXPECT_EQ(t.log, (Log{"free a", "free a2", "free a1"}));
    EXPECT_EQ(t.root->GetChildCount(), 1);
    EXPECT_EQ(t.root->GetChild(0), b);
    EXPECT_THROW(t.root->GetChild(1), EListError);
    EXPECT_THROW(t.root->Free(), std::logic_error) << "a top object ends through FreeRoot";
}

TEST(ModelTree, UnionPartIsFoundThroughTheOwnerChain) {
    Tree t;
    TRec* part = t.Add(t.root.get(), "part");
    part->Class = TznModelObjectClass::UnionSubQuery;
    TRec* from = t.Add(part, "from");
    TRec* ds = t.Add(from, "ds");
    EXPECT_EQ(part->GetUnionSubQuery(), nullptr);
    EXPECT_EQ(from->GetUnionSubQuery(), part);
    EXPECT_EQ(ds->GetUnionSubQuery(), part);
}

TEST(ModelTree, RemovalWalkFreesEveryDependantInOneBatch) {
    Tree t;
    TRec* list = t.Add(t.root.get(), "list");
    TRec* keep = t.Add(list, "keep");
    TRec* dep1 = t.Add(list, "dep1");
    TRec* dep2 = t.Add(list, "dep2");
    TRec* inner = t.Add(keep, "inner");
    dep1->DependsOnRemoved = dep2->DependsOnRemoved = inner->DependsOnRemoved = true;
    TRec removed(t.root.get(), "ds", &t.log);  // never listed: only its address is used
    EXPECT_FALSE(t.root->RemoveDatasourceFromTree(&removed));
    ASSERT_EQ(list->GetChildCount(), 1);
    EXPECT_EQ(list->GetChild(0), keep);
    EXPECT_EQ(keep->GetChildCount(), 0);
    EXPECT_EQ(t.log, (Log{"free dep2", "free dep1", "free inner", "changed keep", "changed list",
                          "changed p"}));
    // An object that itself depends answers true and stays for its caller to free.
    keep->DependsOnRemoved = true;
    EXPECT_TRUE(keep->RemoveDatasourceFromTree(&removed));
    EXPECT_EQ(list->GetChildCount(), 1);
}

// Runs fn on a thread with a 1 MB stack, as a host may call the model. The sanitizers' frames
// are several times larger, so their builds get proportionally more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t SmallStack = size_t(6) << 20;
#else
constexpr size_t SmallStack = size_t(1) << 20;
#endif
void OnSmallStack(std::function<void()> fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SmallStack);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &fn), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(ModelTree, DepthIsCappedAndTheDeepestTreeRunsOnASmallStack) {
    Log log;
    bool refused = false;
    std::vector<std::string> announced;
    OnSmallStack([&] {
        auto root = TznQueryBuilderControlOwner::CreateRoot<TRec>(
            static_cast<TznQueryBuilderBase*>(nullptr), "root", &log);
        TznQueryBuilderControlOwner* leaf = root.get();
        for (int i = 0; i < TznQueryBuilderControlOwner::MaxModelDepth; ++i)
            leaf = TznQueryBuilderControlOwner::Create<TRec>(leaf, "n", &log);
        try {
            TznQueryBuilderControlOwner::Create<TRec>(leaf, "too deep", &log);
        } catch (const EznModelError&) {
            refused = true;
        }
        root->BeginUpdate(true);
        leaf->Changed();
        root->CreateControls();
        root->EndUpdate();
        announced = log;
        TznQueryBuilderControlOwner::FreeRoot(std::move(root));
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(announced.size(), size_t(TznQueryBuilderControlOwner::MaxModelDepth) + 1);
}

TEST(ModelCaptions, LongTextsAreCutAfter25Characters) {
    struct Case {
        const char* id;
        std::string text, expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly-25", std::string(25, 'x'), std::string(25, 'x')},
        {"26", std::string(26, 'x'), std::string(25, 'x') + " ..."},
        {"keywords-kept", "Select a, b, c From table1", "Select a, b, c From table ..."},
        // 26 two-byte characters: cut after the 25th character, not inside one.
        {"utf8",
         [] {
             std::string s;
             for (int i = 0; i < 26; ++i) s += "\xC3\xA9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 25; ++i) s += "\xC3\xA9";
             return s + " ...";
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(AbbreviateCaption(c.text), c.expected) << c.id;
}

TEST(ModelSQLText, ObjectWithoutFragmentGivesEmptyTextOthersOneLine) {
    Tree t;
    TRec* a = t.Add(t.root.get(), "a");
    EXPECT_EQ(a->GetSQLText(), "");
    a->Fragment = "select  x\n from   t";
    EXPECT_EQ(a->GetSQLText(), "Select x From t");
}

// A dialog whose outcome the test decides.
class TScriptedForm : public TznQBPropertiesForm {
public:
    TScriptedForm(TznModalResult result, int* saved) : Result(result), Saved(saved) {}

protected:
    void LoadFromObject() override {}
    void SaveToObject() override { ++*Saved; }
    TznModalResult ShowModal() override { return Result; }
    void ShowError(const std::string&) override {}

private:
    TznModalResult Result;
    int* Saved;
};

TEST(ModelCommands, EditPropertiesRunsTheDialogOfTheObjectsKind) {
    modeltest::THeadlessBuilder b;
    Log log;
    auto link = TznQueryBuilderControlOwner::CreateRoot<TRec>(&b.Control, "link", &log);
    link->Class = TznModelObjectClass::Link;
    auto& ui = b.Control.GetHeadlessServices();
    int saved = 0;
    TznModalResult outcome = TznModalResult::OK;
    std::vector<TznPropertiesDialogKind> asked;
    ui.FormMaker = [&](TznPropertiesDialogKind kind, TznQueryBuilderControlOwner&) {
        asked.push_back(kind);
        return std::make_unique<TScriptedForm>(outcome, &saved);
    };
    link->Edit();
    EXPECT_EQ(asked, std::vector<TznPropertiesDialogKind>{TznPropertiesDialogKind::LinkProperties});
    EXPECT_EQ(ui.LastFormPosition, TznFormPosition::poMainFormCenter);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(log, (Log{"changed link"}));

    log.clear();
    outcome = TznModalResult::Cancel;
    link->EditProperties(TznFormPosition::poScreenCenter);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(log.empty()) << "a cancelled dialog changes nothing";

    // An object with no dialog asks for none.
    link->Class = TznModelObjectClass::SelectList;
    link->Edit();
    EXPECT_EQ(asked.size(), 2u);
    TznQueryBuilderControlOwner::FreeRoot(std::move(link));
}

}  // namespace
