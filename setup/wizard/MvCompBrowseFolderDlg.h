// The folder browse dialog: a modal folder tree that preselects a folder, enables OK only for a
// folder that exists, centres itself on the screen and lets its user add buttons and see its
// events and commands. It stands where a desktop's own folder browser would, and is ours so it
// behaves the same on every desktop and under the offscreen platform.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QEvent;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QHBoxLayout;
class QWidget;

namespace tessaly::setup {

enum TBrowseKind { bfFolders, bfComputers };
enum TDialogPosition { dpDefault, dpScreenCenter };

class TBrowseFolderDialog : public QObject {
    Q_OBJECT
public:
    // The command identifier of the help button (and of a button a customizer adds the same way).
    static constexpr int kHelpCommandId = 0xFFFF;

    explicit TBrowseFolderDialog(QObject* owner = nullptr);
    ~TBrowseFolderDialog() override;

    TBrowseKind BrowseKind = bfFolders;
    // With bfFolders: browse from the desktop (home, desktop folder, computer) rather than from
    // the computer's file systems.
    bool DesktopRoot = true;
    QString DialogText;
    // In: the folder to preselect. Out: the chosen folder (or computer name).
    QString FolderName;
    int HelpContext = 0;
    TDialogPosition Position = dpScreenCenter;

    std::function<void(TBrowseFolderDialog&)> OnInitialized;
    std::function<void(TBrowseFolderDialog&)> OnSelChanged;
    std::function<void(TBrowseFolderDialog&, QDialog* window)> OnCustomize;
    // Sees every event of the browser window; Handled keeps it from the window.
    std::function<void(TBrowseFolderDialog&, QEvent* msg, bool& Handled)> OnWndProc;
    // Sees the command of every added button (identifier, notification code 0).
    std::function<void(TBrowseFolderDialog&, int id, int code, bool& Handled)> OnCommand;
    std::function<void(TBrowseFolderDialog&, bool& Enable)> OnEnableOKBtn;

    // The application's help, shown for a non-zero HelpContext. Empty: help is not available.
    static std::function<void(int context)> ApplicationHelp;

    // Runs the browser modally. True when the user chose an item; FolderName then holds it.
    bool Execute();

    // While the browser is shown: its window, the tree, OK (the browser's first button), the
    // current selection's path or computer name, and the image index of the selection (0 folder,
    // 1 virtual item, 2 computer).
    QDialog* Window() const { return window_; }
    QTreeWidget* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }
    QString CurrentSelection() const { return selection_; }
    int ImageIndex() const { return image_index_; }

    // Adds a push button left of the browser's own buttons, at their height; clicking it sends
    // the command (id, 0). A width of -1 uses OK's width.
    QPushButton* AddCommandButton(int id, const QString& caption, int width = -1);
    // Ends the browser as cancelled (what a posted close message does).
    void PostClose();
    // Selects the item of a path, expanding its parents. False when there is none.
    bool SelectPath(const QString& path);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void BuildRoots();
    void FillChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, const QString& path,
                             int image);
    void SelectionChanged();
    void Command(int id, int code);

    QPointer<QDialog> window_;
    QTreeWidget* tree_ = nullptr;
    QPushButton* ok_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QString selection_;
    int image_index_ = -1;
};

}  // namespace tessaly::setup
