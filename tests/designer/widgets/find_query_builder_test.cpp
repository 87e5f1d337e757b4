// The lookup from a designer widget to its query builder control, and the model's busy cursor
// as the widgets serve it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include "designer/model/znQBBase.h"
#include "designer/model/znQBControlOwner.h"
#include "designer/widgets/znQBResources.h"

namespace {

// Stands for the control: a widget that is the model's query builder.
class ControlWidget : public QWidget, public TznQueryBuilderBase {};

// Stands for a window made for a model object.
class ModelWindow : public QWidget, public IznDesignerComponent {
public:
    ModelWindow(TznQueryBuilderControlOwner* owner, QWidget* parent)
        : QWidget(parent), Owner(owner) {}
    TznQueryBuilderControlOwner* GetModelOwner() const override { return Owner; }

private:
    TznQueryBuilderControlOwner* Owner;
};

TEST(FindQueryBuilder, ByItselfItsModelOwnerOrItsParent) {
    ControlWidget control;
    ASSERT_NE(control.GetMainQuery(), nullptr);
    QWidget elsewhere;

    QWidget child(&control);
    QWidget grandChild(&child);
    ModelWindow modelWindow(control.GetMainQuery(), &elsewhere);
    ModelWindow noModel(nullptr, &control);
    QWidget orphan;

    EXPECT_EQ(FindQueryBuilder(&control), &control);
    EXPECT_EQ(FindQueryBuilder(&child), &control);        // its parent is the control
    EXPECT_EQ(FindQueryBuilder(&modelWindow), &control);  // its model object's control
    EXPECT_EQ(FindQueryBuilder(&noModel), &control);      // no model object: its parent
    // Only the direct owner counts, and an owner that is neither gives none.
    EXPECT_EQ(FindQueryBuilder(&grandChild), nullptr);
    EXPECT_EQ(FindQueryBuilder(&orphan), nullptr);
    EXPECT_EQ(FindQueryBuilder(nullptr), nullptr);
}

// The control's services: everything but the busy cursor is the control's business.
class WidgetServices : public TznWidgetUIServicesBase {
public:
    void PopupMenu(TznPopupMenu&, TznPoint) override {}
    std::unique_ptr<TznQBPropertiesForm> CreatePropertiesForm(TznPropertiesDialogKind,
                                                              TznQueryBuilderControlOwner&,
                                                              TznFormPosition) override {
        return nullptr;
    }
    void PlaceForm(TznQBPropertiesForm&, TznFormPosition) override {}
    void PostDeferred(std::function<void()>) override {}
    void ShowAbout() override {}
};

TEST(WidgetUIServices, TheModelsBusyCursorIsTheCountedOverrideCursor) {
    WidgetServices services;
    IznUIServices& model = services;
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    model.BeginBusy();
    model.BeginBusy();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    model.EndBusy();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    model.EndBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    model.EndBusy();  // unmatched
    EXPECT_EQ(BusyCursorCount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
