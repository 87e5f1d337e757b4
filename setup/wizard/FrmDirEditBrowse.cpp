// The folder frame: lays out caption, top line, edit and button, and runs the browse with its
// re-entry guard, the optional "No directory" button and the change hook.
#include "FrmDirEditBrowse.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "MvCompBrowseFolderDlg.h"

namespace tessaly::setup {

void TDirEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // With a handler set, a double-click only browses; the line edit's own word selection runs
    // only when no handler is set.
    if (OnDblClick) {
        OnDblClick();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

TFrameDirEditBrowse::TFrameDirEditBrowse(QWidget* parent) : QFrame(parent) {
    setObjectName("FrameDirEditBrowse");
    resize(319, 46);
    setMinimumHeight(46);
    Bevel = new QFrame(this);
    Bevel->setObjectName("Bevel");
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    LblCaption = new QLabel(this);
    LblCaption->setObjectName("LblCaption");
    EditDirectory = new TDirEdit(this);
    EditDirectory->setObjectName("EditDirectory");
    LblCaption->setBuddy(EditDirectory);
    BtnDirBrowse = new QPushButton(QStringLiteral("..."), this);
    BtnDirBrowse->setObjectName("BtnDirBrowse");
    BtnDirBrowse->setToolTip(QStringLiteral("Browse..."));
    BtnDirBrowse->setAutoDefault(false);
    // The tag property is the browse button's re-entry flag: 0 while no browse is open, 1 during
    // one.
    BtnDirBrowse->setProperty("tag", 0);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(LblCaption, 0, 0, 1, 2);
    grid->addWidget(Bevel, 1, 0, 1, 2);
    grid->addWidget(EditDirectory, 2, 0);
    grid->addWidget(BtnDirBrowse, 2, 1);
    grid->setColumnStretch(0, 1);

    connect(BtnDirBrowse, &QPushButton::clicked, this, [this] { BtnDirBrowseClick(); });
    EditDirectory->OnDblClick = [this] { EditDirectoryDblClick(); };
}

bool TFrameDirEditBrowse::Browse(QString& dir) {
    // Cleared on each browse so a "No directory" choice from an earlier browse is not carried into
    // this one.
    no_directory_ = false;
    TBrowseFolderDialog dialog(this);
    dialog.DialogText = QStringLiteral("Please select the directory below:");
    dialog.FolderName = dir;
    dialog.OnCustomize = [this](TBrowseFolderDialog& sender, QDialog* window) {
        // The extra button exists only with AllowEmpty; it takes the help command id, whose clicks
        // reach OnCommand while the dialog has no HelpContext.
        if (!AllowEmpty) return;
        const QString text = QStringLiteral("No directory");
        // As wide as its text, with room for the button's own frame.
        const int width = window->fontMetrics().horizontalAdvance(text) + 16;
        sender.AddCommandButton(TBrowseFolderDialog::kHelpCommandId, text, width);
    };
    dialog.OnCommand = [this](TBrowseFolderDialog& sender, int id, int code, bool& handled) {
        if (id != TBrowseFolderDialog::kHelpCommandId || code != 0 || !AllowEmpty) return;
        EditDirectory->clear();
        no_directory_ = true;
        handled = true;
        // The close is queued, so this handler returns before the dialog rejects; Execute then
        // returns false, which the flag below overrides.
        sender.PostClose();
    };
    if (OnDialogCreated) OnDialogCreated(dialog);
    bool ok = dialog.Execute();
    // The caller's folder is replaced only on OK; a cancel leaves it as it came in.
    if (ok) dir = dialog.FolderName;
    // A "No directory" close ends as a rejected dialog, yet it counts as OK with an empty folder.
    if (no_directory_ && AllowEmpty) {
        dir.clear();
        ok = true;
    }
    return ok;
}

void TFrameDirEditBrowse::BtnDirBrowseClick() {
    // A click or double-click that arrives while a browse is open is ignored; the dialog's event
    // loop would otherwise start a second browse.
    if (BtnDirBrowse->property("tag").toInt() != 0) return;
    BtnDirBrowse->setProperty("tag", 1);
    struct Reset {
        QPushButton* button;
        // The flag is reset on every way out: the early return, a normal end and a caught
        // exception.
        ~Reset() { button->setProperty("tag", 0); }
    } reset{BtnDirBrowse};
    try {
        QString dir = EditDirectory->text();
        if (!Browse(dir)) return;
        if (OnChange) OnChange(*this, user_data_, dir);
        // OnChange may have emptied the folder; an empty result leaves the edit's text alone
        // unless empty folders are allowed.
        if (!dir.isEmpty() || AllowEmpty) EditDirectory->setText(dir);
    } catch (const std::exception& error) {
        // A browse failure reaches the user here: nothing may leave a click handler.
        QMessageBox::warning(window(), window()->windowTitle(), QString::fromUtf8(error.what()));
    }
}

}  // namespace tessaly::setup
