// The folder frame: a caption, a path edit and a browse button that opens the folder browse
// dialog on the edit's folder. Double-clicking the edit browses too. With AllowEmpty the browser
// gets a "No directory" button that clears the folder.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <functional>

class QLabel;
class QPushButton;

namespace tessaly::setup {

class TBrowseFolderDialog;

// The path edit; a double-click asks for a browse instead of selecting a word.
class TDirEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TFrameDirEditBrowse : public QFrame {
    Q_OBJECT
public:
    explicit TFrameDirEditBrowse(QWidget* parent = nullptr);

    QLabel* LblCaption;
    QFrame* Bevel;
    TDirEdit* EditDirectory;
    QPushButton* BtnDirBrowse;

    // Raised after a browse that counted as OK, before the folder goes into the edit; the
    // handler may change the folder.
    std::function<void(TFrameDirEditBrowse& Sender, void* UserData, QString& Dir)> OnChange;
    bool AllowEmpty = false;

    // Lets a test or a caller see the dialog while it is open.
    std::function<void(TBrowseFolderDialog&)> OnDialogCreated;

    void BtnDirBrowseClick();
    void EditDirectoryDblClick() { BtnDirBrowseClick(); }

private:
    bool Browse(QString& dir);
    void* user_data_ = nullptr;
    bool no_directory_ = false;
};

}  // namespace tessaly::setup
