// The folder frame and its browse dialog, used as a person would: the browse button or a
// double-click opens the browser on the edit's folder, the tree is walked with mouse and keys,
// OK follows the selection, and the chosen folder comes back into the edit.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "FrmDirEditBrowse.h"
#include "MvCompBrowseFolderDlg.h"
#include "gui_test_support.h"

namespace tessaly::setup {
namespace {

using testing::Click;
using testing::Shot;
using testing::WhenModal;

QTreeWidgetItem* ItemOfPath(QTreeWidget* tree, const QString& path) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == path) return *it;
    return nullptr;
}

QTreeWidgetItem* ItemOfText(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// A frame on a window, over a temporary tree: root/alpha/beta and root/gamma.
struct Fixture {
    QTemporaryDir tmp;
    QString root, alpha, beta, gamma;
    QWidget window;
    TFrameDirEditBrowse* frame;
    TBrowseFolderDialog* dialog = nullptr;
    int dialogs = 0;

    Fixture() {
        root = QDir(tmp.path()).canonicalPath();
        alpha = root + "/alpha";
        beta = alpha + "/beta";
        gamma = root + "/gamma";
        QDir().mkpath(beta);
        QDir().mkpath(gamma);
        frame = new TFrameDirEditBrowse(&window);
        frame->LblCaption->setText("Destination Folder");
        frame->OnDialogCreated = [this](TBrowseFolderDialog& d) {
            dialog = &d;
            ++dialogs;
        };
        window.resize(360, 80);
        frame->setGeometry(10, 10, 330, 60);
        window.show();
    }
    QLineEdit* Edit() const { return frame->EditDirectory; }
    QTreeWidget* Tree() const { return dialog->Tree(); }
    QPushButton* Ok() const { return dialog->OkButton(); }
};

TEST(FolderBrowse, OpensOnTheEditsFolderAndReturnsTheChosenOne) {
    Fixture f;
    f.Edit()->setText(f.alpha + "/");
    QString changed;
    f.frame->OnChange = [&](TFrameDirEditBrowse&, void*, QString& dir) { changed = dir; };
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(f.Tree()->currentItem(), ItemOfPath(f.Tree(), f.alpha)) << "preselected";
        EXPECT_TRUE(f.Ok()->isEnabled());
        EXPECT_EQ(modal->findChild<QLabel*>("browseText")->text(),
                  "Please select the directory below:");
        Shot(modal, "browse_folder_dialog");
        // Open the branch and step into it with the keys.
        QTest::keyClick(f.Tree(), Qt::Key_Right);
        QTest::keyClick(f.Tree(), Qt::Key_Down);
        EXPECT_EQ(f.dialog->CurrentSelection(), f.beta);
        Click(f.Ok());
    });
    Click(f.frame->BtnDirBrowse);
    EXPECT_EQ(f.Edit()->text(), f.beta);
    EXPECT_EQ(changed, f.beta);
    EXPECT_EQ(f.dialogs, 1);
    Shot(&f.window, "folder_frame");
}

TEST(FolderBrowse, OkFollowsWhetherTheSelectionIsAnExistingFolder) {
    Fixture f;
    f.Edit()->setText(f.root + "/missing");
    WhenModal([&](QWidget*) {
        EXPECT_TRUE(f.dialog->CurrentSelection().isEmpty())
            << "a folder that is not there is not preselected";
        EXPECT_FALSE(f.Ok()->isEnabled());
        ClickItem(f.Tree(), ItemOfText(f.Tree(), "Computer"));
        EXPECT_TRUE(f.dialog->CurrentSelection().isEmpty());
        EXPECT_FALSE(f.Ok()->isEnabled()) << "an item with no file-system path";
        ClickItem(f.Tree(), ItemOfText(f.Tree(), "Home"));
        EXPECT_TRUE(f.Ok()->isEnabled());
        // A folder that goes away while listed can no longer be chosen.
        f.dialog->SelectPath(f.gamma);
        QDir(f.gamma).removeRecursively();
        f.dialog->SelectPath(f.alpha);
        ClickItem(f.Tree(), ItemOfPath(f.Tree(), f.gamma));
        EXPECT_FALSE(f.Ok()->isEnabled());
        Click(f.Ok()->parentWidget()->findChild<QPushButton*>("browseCancel"));
    });
    Click(f.frame->BtnDirBrowse);
    EXPECT_EQ(f.Edit()->text(), f.root + "/missing") << "cancel leaves the edit alone";
}

TEST(FolderBrowse, FileSystemRootComesBackWhole) {
    Fixture f;
    f.Edit()->setText("/");
    WhenModal([&](QWidget*) {
        EXPECT_EQ(f.dialog->CurrentSelection(), "/");
        Click(f.Ok());
    });
    Click(f.frame->BtnDirBrowse);
    EXPECT_EQ(f.Edit()->text(), "/");
}

TEST(FolderBrowse, DoubleClickBrowsesAndASecondBrowseWhileOpenDoesNothing) {
    Fixture f;
    f.Edit()->setText(f.gamma);
    WhenModal([&](QWidget* modal) {
        f.frame->BtnDirBrowseClick();
        f.frame->EditDirectoryDblClick();
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        ClickItem(f.Tree(), ItemOfPath(f.Tree(), f.alpha));
        Click(f.Ok());
    });
    QTest::mouseDClick(f.Edit(), Qt::LeftButton);
    EXPECT_EQ(f.dialogs, 1);
    EXPECT_EQ(f.Edit()->text(), f.alpha);
    // The guard is down again afterwards.
    WhenModal([&](QWidget*) { Click(f.Ok()); });
    Click(f.frame->BtnDirBrowse);
    EXPECT_EQ(f.dialogs, 2);
}

TEST(FolderBrowse, NoDirectoryButtonOnlyWhenEmptyIsAllowed) {
    {
        Fixture f;
        f.frame->AllowEmpty = true;
        f.Edit()->setText(f.alpha);
        QString changed = "unset";
        f.frame->OnChange = [&](TFrameDirEditBrowse&, void*, QString& dir) { changed = dir; };
        WhenModal([&](QWidget* modal) {
            QPushButton* none = nullptr;
            for (auto* b : modal->findChildren<QPushButton*>())
                if (b->text() == "No directory") none = b;
            ASSERT_NE(none, nullptr);
            EXPECT_GE(none->width(), none->fontMetrics().horizontalAdvance("No directory"));
            Shot(modal, "browse_folder_no_directory");
            Click(none);
        });
        Click(f.frame->BtnDirBrowse);
        EXPECT_EQ(f.Edit()->text(), "");
        EXPECT_EQ(changed, "") << "clearing counts as a choice";
    }
    {
        Fixture f;
        f.Edit()->setText(f.alpha);
        // A handler that empties the choice cannot empty an edit that needs a folder.
        f.frame->OnChange = [&](TFrameDirEditBrowse&, void*, QString& dir) { dir.clear(); };
        WhenModal([&](QWidget* modal) {
            for (auto* b : modal->findChildren<QPushButton*>())
                EXPECT_NE(b->text(), "No directory");
            ClickItem(f.Tree(), ItemOfPath(f.Tree(), f.gamma));
            Click(f.Ok());
        });
        Click(f.frame->BtnDirBrowse);
        EXPECT_EQ(f.Edit()->text(), f.alpha);
    }
}

TEST(FolderBrowse, DialogHooksSeeAndSteerTheBrowser) {
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    QWidget owner;
    owner.show();
    TBrowseFolderDialog dialog(&owner);
    dialog.FolderName = root;
    dialog.DesktopRoot = false;
    dialog.HelpContext = 42;
    int help = 0, initialized = 0, sel_changed = 0, swallowed = 0;
    bool force_off = false;
    TBrowseFolderDialog::ApplicationHelp = [&](int context) { help = context; };
    dialog.OnInitialized = [&](TBrowseFolderDialog&) { ++initialized; };
    dialog.OnSelChanged = [&](TBrowseFolderDialog&) { ++sel_changed; };
    dialog.OnEnableOKBtn = [&](TBrowseFolderDialog&, bool& enable) {
        enable = enable && !force_off;
    };
    dialog.OnWndProc = [&](TBrowseFolderDialog&, QEvent* e, bool& handled) {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            ++swallowed;
            handled = true;
        }
    };
    WhenModal([&](QWidget* modal) {
        // Centred on the screen.
        const QRect screen = modal->screen()->geometry();
        EXPECT_NEAR(modal->geometry().center().x(), screen.center().x(), 2);
        EXPECT_EQ(ItemOfText(dialog.Tree(), "Home"), nullptr) << "drives root has no desktop";
        EXPECT_EQ(dialog.CurrentSelection(), root);
        QPushButton* help_button = nullptr;
        for (auto* b : modal->findChildren<QPushButton*>())
            if (b->text() == "&Help") help_button = b;
        ASSERT_NE(help_button, nullptr);
        Click(help_button);
        EXPECT_EQ(help, 42);
        QTest::keyClick(modal, Qt::Key_Escape);
        EXPECT_EQ(swallowed, 1);
        EXPECT_TRUE(modal->isVisible()) << "a swallowed Escape does not cancel";
        force_off = true;
        ClickItem(dialog.Tree(), ItemOfText(dialog.Tree(), "File System"));
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        force_off = false;
        dialog.SelectPath(root);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        Click(dialog.OkButton());
    });
    EXPECT_TRUE(dialog.Execute());
    TBrowseFolderDialog::ApplicationHelp = nullptr;
    EXPECT_EQ(dialog.FolderName, root);
    EXPECT_EQ(initialized, 1);
    EXPECT_GE(sel_changed, 3);
    EXPECT_EQ(dialog.Window(), nullptr) << "the window is forgotten after the run";
}

TEST(FolderBrowse, ComputersKindReturnsTheDisplayName) {
    TBrowseFolderDialog dialog;
    dialog.BrowseKind = bfComputers;
    const QString host = QSysInfo::machineHostName();
    dialog.FolderName = host;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(dialog.CurrentSelection(), host) << "preselected by name";
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        ClickItem(dialog.Tree(), ItemOfText(dialog.Tree(), "Network"));
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        ClickItem(dialog.Tree(), ItemOfText(dialog.Tree(), host));
        Click(dialog.OkButton());
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FolderName, host);
    EXPECT_EQ(dialog.ImageIndex(), 2);
}

}  // namespace
}  // namespace tessaly::setup
