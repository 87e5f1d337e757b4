// The folder browse dialog: builds the modal browser window, fills its folder tree lazily as
// branches open, keeps OK in step with the selection and routes the window's events and the
// commands of added buttons to the dialog's hooks.
#include "MvCompBrowseFolderDlg.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/fs/SafeFile.h"

namespace tessaly::setup {

namespace {

// Per-item data: the file-system path (empty for virtual items and computers), the image kind, and
// whether the item's children have been listed.
constexpr int kPathRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

// Image kinds kept in kImageRole and reported through image_index_; only folder items carry a
// path.
constexpr int kImageFolder = 0;
constexpr int kImageVirtual = 1;
constexpr int kImageComputer = 2;

// Names of the computers the network folder lists: this one, then those the hosts file knows.
QStringList NetworkComputers() {
    QStringList names;
    // This machine's name comes first, so it is listed even when the hosts file cannot be read.
    names << QSysInfo::machineHostName();
    // Through the safe reader: a hosts file that is no regular file, or a huge one, lists
    // nothing instead of holding the dialog.
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = 1024 * 1024;
    if (!tessaly::fs::ReadRegularFile("/etc/hosts", text, options)) return names;
    const QStringList lines =
        QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).split('\n');
    for (QString line : lines) {
        line = line.left(line.indexOf('#')).simplified();
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        // Field 0 is the address and is skipped; a name already listed, in any letter case, is not
        // added again.
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (!names.contains(fields[i], Qt::CaseInsensitive)) names << fields[i];
    }
    return names;
}

}  // namespace

// Shared by every dialog: what a Help click calls with the dialog's HelpContext.
std::function<void(int)> TBrowseFolderDialog::ApplicationHelp;

TBrowseFolderDialog::TBrowseFolderDialog(QObject* owner) : QObject(owner) {}

TBrowseFolderDialog::~TBrowseFolderDialog() = default;

QTreeWidgetItem* TBrowseFolderDialog::AddItem(QTreeWidgetItem* parent, const QString& text,
                                              const QString& path, int image) {
    // With no parent the item goes to the top of tree_, so this is only called while Execute has a
    // tree open.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, text);
    item->setData(0, kPathRole, path);
    item->setData(0, kImageRole, image);
    // Computers start filled and with no expand arrow; folder items show an arrow before their
    // children are known, and FillChildren removes it when the folder is empty.
    item->setData(0, kFilledRole, image == kImageComputer);
    item->setChildIndicatorPolicy(image == kImageComputer ? QTreeWidgetItem::DontShowIndicator
                                                          : QTreeWidgetItem::ShowIndicator);
    return item;
}

void TBrowseFolderDialog::BuildRoots() {
    if (BrowseKind == bfComputers) {
        QTreeWidgetItem* network = AddItem(nullptr, tr("Network"), QString(), kImageVirtual);
        // Virtual items are marked filled: listing their empty path would list the current
        // folder's subfolders under them.
        network->setData(0, kFilledRole, true);
        for (const QString& name : NetworkComputers())
            AddItem(network, name, QString(), kImageComputer);
        network->setExpanded(true);
        return;
    }
    // The tree hangs from one item with no file-system path, as the desktop's own browser
    // does, so a tree with nothing preselected offers nothing to OK.
    auto add_computer = [this](QTreeWidgetItem* parent) {
        QTreeWidgetItem* computer = AddItem(parent, tr("Computer"), QString(), kImageVirtual);
        computer->setData(0, kFilledRole, true);
        AddItem(computer, tr("File System"), QStringLiteral("/"), kImageFolder);
        return computer;
    };
    if (!DesktopRoot) {
        add_computer(nullptr)->setExpanded(true);
        return;
    }
    QTreeWidgetItem* top = AddItem(nullptr, tr("Desktop"), QString(), kImageVirtual);
    top->setData(0, kFilledRole, true);
    const QString home = QDir::homePath();
    AddItem(top, tr("Home"), home, kImageFolder);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop folder is added only when it exists as a folder other than home.
    if (!desktop.isEmpty() && desktop != home && QFileInfo(desktop).isDir())
        AddItem(top, tr("Desktop Folder"), desktop, kImageFolder);
    add_computer(top);
    top->setExpanded(true);
}

void TBrowseFolderDialog::FillChildren(QTreeWidgetItem* item) {
    // Each item is listed at most once, on its first expansion or when SelectPath walks through
    // it.
    if (item->data(0, kFilledRole).toBool()) return;
    item->setData(0, kFilledRole, true);
    const QString path = item->data(0, kPathRole).toString();
    // Only folders, hidden ones left out, sorted by name ignoring case; links to folders are
    // listed too.
    const QStringList names =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) AddItem(item, name, QDir(path).filePath(name), kImageFolder);
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool TBrowseFolderDialog::SelectPath(const QString& wanted) {
    if (!tree_) return false;
    if (BrowseKind == bfComputers) {
        // A match on the name, ignoring case, anywhere in the tree, but only a computer item is
        // taken.
        for (QTreeWidgetItem* item :
             tree_->findItems(wanted, Qt::MatchFixedString | Qt::MatchRecursive))
            if (item->data(0, kImageRole).toInt() == kImageComputer) {
                tree_->setCurrentItem(item);
                return true;
            }
        return false;
    }
    // A relative path is taken from the current folder and "." and ".." are folded: "a/../b" with
    // current folder /home/u becomes /home/u/b.
    const QString target = QDir::cleanPath(QDir(wanted).absolutePath());
    auto covers = [&](const QString& base) {
        // A base covers itself and what lies below it: /home/u covers /home/u/x but not /home/ux;
        // the root "/" already ends with its separator.
        return target == base || target.startsWith(base.endsWith('/') ? base : base + '/');
    };
    // The deepest root that holds the path, so a folder under home opens under Home.
    QTreeWidgetItem* best = nullptr;
    int best_len = -1;
    std::vector<QTreeWidgetItem*> todo;
    // Virtual items are searched through for their children; items with a path are candidate roots
    // and are not descended.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) todo.push_back(tree_->topLevelItem(i));
    while (!todo.empty()) {
        QTreeWidgetItem* item = todo.back();
        todo.pop_back();
        const QString base = item->data(0, kPathRole).toString();
        if (base.isEmpty()) {
            for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
        } else if (covers(base) && base.size() > best_len) {
            best = item;
            best_len = static_cast<int>(base.size());
        }
    }
    if (!best) return false;
    QTreeWidgetItem* at = best;
    QString at_path = best->data(0, kPathRole).toString();
    // One component per step, each level listed before its child is looked up.
    while (at_path != target) {
        FillChildren(at);
        // Example: at_path "/" and target "/home/u" give rest "home/u", next_name "home" and
        // next_path "/home".
        const QString rest = target.mid(at_path.size() + (at_path.endsWith('/') ? 0 : 1));
        const QString next_name = rest.section('/', 0, 0);
        const QString next_path = QDir(at_path).filePath(next_name);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < at->childCount() && !next; ++i)
            if (at->child(i)->data(0, kPathRole).toString() == next_path) next = at->child(i);
        // Hidden folders are not listed, but one that is asked for by path still opens.
        if (!next) {
            // A missing component ends the walk with false; the levels already listed and expanded
            // stay so.
            if (!QFileInfo(next_path).isDir()) return false;
            next = AddItem(at, next_name, next_path, kImageFolder);
        }
        // Expanding fires itemExpanded, whose FillChildren call does nothing here since the level
        // is already filled.
        at->setExpanded(true);
        at = next;
        at_path = next_path;
    }
    tree_->setCurrentItem(at);
    tree_->scrollToItem(at);
    return true;
}

void TBrowseFolderDialog::SelectionChanged() {
    QTreeWidgetItem* item = tree_->currentItem();
    bool enable = false;
    if (!item) {
        selection_.clear();
        image_index_ = -1;
    } else if (BrowseKind == bfComputers) {
        image_index_ = item->data(0, kImageRole).toInt();
        // In computer mode only a computer item is a selection; the Network item yields an empty
        // one.
        selection_ = image_index_ == kImageComputer ? item->text(0) : QString();
        enable = image_index_ == kImageComputer;
    } else {
        image_index_ = item->data(0, kImageRole).toInt();
        selection_ = item->data(0, kPathRole).toString();
        // OK needs a path that is still a folder at this moment; virtual items have no path and
        // never enable it.
        enable = !selection_.isEmpty() && QFileInfo(selection_).isDir();
    }
    // The hooks run on every change, also when the selection is cleared.
    if (OnSelChanged) OnSelChanged(*this);
    if (OnEnableOKBtn) OnEnableOKBtn(*this, enable);
    if (ok_) ok_->setEnabled(enable);
}

QPushButton* TBrowseFolderDialog::AddCommandButton(int id, const QString& caption, int width) {
    // Buttons can be added only while Execute's window is open, that is from OnInitialized,
    // OnCustomize or later hooks.
    if (!window_ || !buttons_) return nullptr;
    auto* button = new QPushButton(caption, window_);
    button->setAutoDefault(false);
    button->setFixedHeight(ok_->sizeHint().height());
    button->setFixedWidth(width < 0 ? ok_->sizeHint().width() : width);
    // Added buttons sit left of the browser's own, in the order they come.
    int at = 0;
    while (at < buttons_->count() && buttons_->itemAt(at)->widget()) ++at;
    // The loop stops at the stretch, which has no widget: the first added button goes to 0, before
    // it; the next finds that one at 0 and goes to 1.
    buttons_->insertWidget(at, button);
    connect(button, &QPushButton::clicked, this, [this, id] { Command(id, 0); });
    return button;
}

void TBrowseFolderDialog::PostClose() {
    // Queued, so reject runs from the dialog's event loop after the calling handler has returned.
    if (window_) QMetaObject::invokeMethod(window_.data(), "reject", Qt::QueuedConnection);
}

void TBrowseFolderDialog::Command(int id, int code) {
    // With a HelpContext the help id goes to ApplicationHelp only, and OnCommand never sees it.
    if (id == kHelpCommandId && code == 0 && HelpContext != 0) {
        if (ApplicationHelp) ApplicationHelp(HelpContext);
        return;
    }
    bool handled = false;
    if (OnCommand) OnCommand(*this, id, code, handled);
}

bool TBrowseFolderDialog::eventFilter(QObject* watched, QEvent* event) {
    // Events of the browser window go to OnWndProc; setting handled swallows the event.
    if (watched == window_.data() && OnWndProc) {
        bool handled = false;
        OnWndProc(*this, event, handled);
        return handled;
    }
    return QObject::eventFilter(watched, event);
}

bool TBrowseFolderDialog::Execute() {
    QWidget* owner = qobject_cast<QWidget*>(parent());
    // Held as a QPointer so a window closed during the browse is not reactivated afterwards.
    QPointer<QWidget> was_active = QApplication::activeWindow();
    if (!owner) owner = was_active;

    QDialog dialog(owner);
    dialog.setWindowTitle(tr("Browse for Folder"));
    dialog.setObjectName("browseFolderDialog");
    auto* column = new QVBoxLayout(&dialog);
    auto* text = new QLabel(DialogText, &dialog);
    text->setObjectName("browseText");
    text->setWordWrap(true);
    text->setVisible(!DialogText.isEmpty());
    column->addWidget(text);
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName("browseTree");
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    column->addWidget(tree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(tr("OK"), &dialog);
    ok->setObjectName("browseOk");
    ok->setDefault(true);
    ok->setEnabled(false);
    auto* cancel = new QPushButton(tr("Cancel"), &dialog);
    cancel->setObjectName("browseCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    dialog.resize(340, 400);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    // These pointers are valid only during this call; Forget clears them on every way out, the
    // throw below included.
    window_ = &dialog;
    tree_ = tree;
    ok_ = ok;
    buttons_ = buttons;
    selection_.clear();
    image_index_ = -1;
    struct Forget {
        TBrowseFolderDialog* self;
        QPointer<QWidget> reactivate;
        ~Forget() {
            self->window_.clear();
            self->tree_ = nullptr;
            self->ok_ = nullptr;
            self->buttons_ = nullptr;
            if (reactivate) reactivate->activateWindow();
        }
    } forget{this, was_active};

    BuildRoots();
    connect(tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { FillChildren(item); });
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    dialog.installEventFilter(this);

    // Initialised: place, preselect, help button, then the hooks.
    if (Position == dpScreenCenter) {
        // Centred on the owner's screen, or on the primary screen when there is no owner.
        QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            dialog.move(area.left() + (area.width() - dialog.width()) / 2,
                        area.top() + (area.height() - dialog.height()) / 2);
        }
    }
    // Preselecting fires currentItemChanged, so SelectionChanged enables OK for a valid start
    // folder before the dialog shows.
    if (BrowseKind == bfComputers || (!FolderName.isEmpty() && QFileInfo(FolderName).isDir()))
        SelectPath(FolderName);
    if (HelpContext != 0) AddCommandButton(kHelpCommandId, tr("&Help"));
    if (OnInitialized) OnInitialized(*this);
    if (OnCustomize) OnCustomize(*this, &dialog);

    // A dialog accepted with no current item counts as a cancel.
    const bool chosen = dialog.exec() == QDialog::Accepted && tree->currentItem();
    dialog.removeEventFilter(this);
    if (!chosen) return false;
    QTreeWidgetItem* item = tree->currentItem();
    if (BrowseKind == bfComputers) {
        FolderName = item->text(0);
    } else {
        QString path = item->data(0, kPathRole).toString();
        // The exception leaves Execute after the event filter has been removed; Forget still runs.
        if (path.isEmpty())
            throw std::runtime_error("The selected item is not a folder of the file system.");
        // One trailing separator goes; the file-system root keeps its only one.
        if (path.size() > 1 && path.endsWith('/')) path.chop(1);
        FolderName = path;
    }
    selection_ = FolderName;
    image_index_ = item->data(0, kImageRole).toInt();
    return true;
}

}  // namespace tessaly::setup
