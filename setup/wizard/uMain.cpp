// The installer's window: builds the pages with their texts and buttons, sets them up for the
// mode, and handles every page's controls. The copy page runs the engine on a worker thread and
// receives its lines by queued calls, so the window keeps painting; a close asked for during the
// run waits until the run has ended and its log is written.
#include "uMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

#include "FrmDirEditBrowse.h"
#include "WizardControl.h"
#include "platform/fs/SafeFile.h"
#include "platform/shell/Shell.h"

namespace tessaly::setup {

namespace {

// Shown under the own text of each welcome-style page by FillWelcome, so the install and update
// pages carry the same product paragraph.
const char* const kProductText =
    "Tessaly ActiveX is a visual query builder ActiveX component which gives your end-users the "
    "ability to create complex queries via the intuitive visual interface.";

// Shared by the install and update pages, each of which builds its own label from it.
const char* const kWelcomeText =
    "Click Next to continue, or Cancel to exit Setup.\n\n"
    "This program is protected by copyright law and international treaties. Unauthorized "
    "reproduction or distribution of this program, or any portion of it, may result in civil "
    "and criminal penalties.";

// Set once into the read-only license view. Plain text, so line breaks are kept as written and
// nothing is read as markup.
const char* const kLicenseText =
    "TESSALY ACTIVEX LICENSE AGREEMENT\n"
    "\n"
    "Please read this agreement before installing the software. By installing, copying or "
    "otherwise using Tessaly ActiveX (the \"Software\") you agree to be bound by its terms. If "
    "you do not agree, do not install or use the Software.\n"
    "\n"
    "1. GRANT OF LICENSE. Dorvane grants you a non-exclusive licence to install the Software on "
    "the computers of your development team and to use it to build your own applications.\n"
    "\n"
    "2. REDISTRIBUTION. You may redistribute the component library, unmodified, as part of an "
    "application you built with it. You may not redistribute the demos, the help file or the "
    "installer as a product of their own.\n"
    "\n"
    "3. RESTRICTIONS. You may not rent, lease or sell the Software, nor remove or alter any "
    "notice of copyright it carries.\n"
    "\n"
    "4. COPYRIGHT. The Software is owned by Dorvane and is protected by copyright law and "
    "international treaties.\n"
    "\n"
    "5. NO WARRANTY. The Software is provided \"as is\", without warranty of any kind. Dorvane "
    "is not liable for any damages arising from the use of the Software, to the extent the law "
    "allows.\n"
    "\n"
    "6. TERMINATION. This licence ends if you break its terms. You must then destroy all copies "
    "of the Software.\n";

// Every text label in the window comes from here. Plain-text format keeps characters such as '<'
// or '&' from being read as markup. Word wrap lets long sentences fit the fixed page width. The
// object name is set only when one is passed; unnamed labels are static captions that no code
// looks up.
QLabel* MakeLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (name) label->setObjectName(name);
    return label;
}

// Welcome-style pages share the product label under their own text.
void FillWelcome(TWizardPage* page, QLabel* text) {
    // The column is set as the body's layout, and the update page later casts that layout back to
    // QVBoxLayout to add its downgrade box under the product label.
    auto* column = new QVBoxLayout(page->Body());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(MakeLabel(kProductText, page->Body()));
    column->addStretch(1);
}

}  // namespace

// Replaces each "%s" in order with the next argument and copies every other character unchanged.
// For example, "version %s with newer version %s" and {"1.0", "2.0"} give "version 1.0 with newer
// version 2.0". When the arguments run out, any later "%s" stays literal. The arguments go
// straight to the output and are never scanned, so a "%s" inside a version string is not expanded.
// "%%s" does not escape anything: the first '%' is copied and the following "%s" is still
// replaced.
QString FillPlaceholders(const QString& text, const QStringList& args) {
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The label still gets its normal press handling first. OnClick runs only when it is set.
void TClickLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (OnClick) OnClick();
}

// The window is centred in the primary screen's available area. For example, an area of 1920x1040
// at the origin puts the 548x466 window at (686, 287). With no primary screen it stays where the
// system places it.
TfMain::TfMain(IInstallBackend& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName("fMain");
    setWindowTitle("Tessaly ActiveX Installer");
    resize(548, 466);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
    // These are the default URL opener and the default check for an opener. Because they are
    // assigned after construction, other code can replace them before the finish page is reached.
    OpenUrl = [](const std::string& url) { return shell::OpenWithDesktop(url); };
    CanOpenUrl = [] { return shell::FindProgram("xdg-open").has_value(); };

    BuildPages();
    SetUpPages();
}

// The worker's lambda captures this and writes the run_ fields, so the object must outlive the
// thread. Waiting before the delete keeps a running worker from writing into a destroyed window.
TfMain::~TfMain() {
    // The window is never closed during a run, but a host may delete it: the run must end first.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

// The order of the AddPage calls sets the page order: install, update, maintenance, license,
// destination, folder, copy, finish. SetUpPages later disables the pages a mode does not use, and
// the wizard skips them when moving forward or back.
void TfMain::BuildPages() {
    Wizard = new TWizard(this);
    Wizard->setObjectName("Wizard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Wizard);
    // Cancel only asks the window to close. closeEvent decides whether that happens now or after a
    // running copy ends.
    Wizard->OnCancelButtonClick = [this] { WizardCancelButtonClick(); };

    wInstallPage = new TWizardPage("wInstallPage", true);
    wInstallPage->SetTitle("Welcome to the Tessaly ActiveX Installation Wizard");
    wInstallPage->SetSubtitle(
        "This wizard will install the Tessaly ActiveX component on your computer.");
    wInstallPage->SetVisibleButtons(wbNext | wbCancel);
    lInstall = MakeLabel(kWelcomeText, wInstallPage->Body(), "lInstall");
    FillWelcome(wInstallPage, lInstall);
    Wizard->AddPage(wInstallPage);

    wUpdatePage = new TWizardPage("wUpdatePage", true);
    wUpdatePage->SetTitle("Welcome to the Tessaly ActiveX Installation Wizard");
    wUpdatePage->SetSubtitle(
        "This wizard will update the Tessaly ActiveX component version %s currently installed "
        "on your computer with newer version %s.");
    wUpdatePage->SetVisibleButtons(wbNext | wbCancel);
    lUpdate = MakeLabel(kWelcomeText, wUpdatePage->Body(), "lUpdate");
    FillWelcome(wUpdatePage, lUpdate);
    cbDowngrade = new QCheckBox("Yes, downgrade to this older version", wUpdatePage->Body());
    cbDowngrade->setObjectName("cbDowngrade");
    cbDowngrade->hide();
    // This relies on FillWelcome having given the body a QVBoxLayout, so the box lands below the
    // product label.
    qobject_cast<QVBoxLayout*>(wUpdatePage->Body()->layout())->addWidget(cbDowngrade);
    // While the downgrade box is shown, it alone controls Next: ticking it allows moving on, and
    // unticking it blocks again.
    connect(cbDowngrade, &QCheckBox::toggled, this,
            [this](bool on) { wUpdatePage->SetButtonEnabled(wbNext, on); });
    wUpdatePage->SetFirstFocus(cbDowngrade);  // when a downgrade shows it
    Wizard->AddPage(wUpdatePage);

    wMainternance = new TWizardPage("wMainternance", false);
    wMainternance->SetTitle("Tessaly ActiveX maintenance");
    wMainternance->SetSubtitle("Select the maintanance operation to perform");
    wMainternance->SetVisibleButtons(wbNext | wbCancel);
    {
        QWidget* body = wMainternance->Body();
        rbMainternance = new QRadioButton("Reinstall Tessaly ActiveX", body);
        rbMainternance->setObjectName("rbMainternance");
        lMainternance = new TClickLabel("Repare Tessaly ActiveX installation.", body);
        lMainternance->setObjectName("lMainternance");
        // The buddy link is what lMainternanceLabelClick follows to find the option a description
        // label belongs to.
        lMainternance->setBuddy(rbMainternance);
        rbUninstall = new QRadioButton("Uninstall Tessaly ActiveX", body);
        rbUninstall->setObjectName("rbUninstall");
        lUninstall = new TClickLabel("Delete Tessaly ActiveX from this computer.", body);
        lUninstall->setObjectName("lUninstall");
        lUninstall->setBuddy(rbUninstall);
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(8, 8, 8, 0);
        layout->addWidget(rbMainternance);
        lMainternance->setContentsMargins(22, 0, 0, 0);
        layout->addWidget(lMainternance);
        layout->addSpacing(16);
        layout->addWidget(rbUninstall);
        lUninstall->setContentsMargins(22, 0, 0, 0);
        layout->addWidget(lUninstall);
        layout->addStretch(1);
        // Clicking a description label chooses its option, just as clicking the option does.
        lMainternance->OnClick = [this] { lMainternanceLabelClick(lMainternance); };
        lUninstall->OnClick = [this] { lMainternanceLabelClick(lUninstall); };
        // Each option is a stop of its own for Tab (Qt gives an exclusive group one stop, which
        // leaves the second option out of reach of Tab and Space), so the two keep each other
        // exclusive here; Up and Down move between them as in a group (keyPressEvent).
        rbMainternance->setAutoExclusive(false);
        rbUninstall->setAutoExclusive(false);
        connect(rbMainternance, &QRadioButton::clicked, this,
                [this] { ChooseMaintenance(rbMainternance); });
        connect(rbUninstall, &QRadioButton::clicked, this,
                [this] { ChooseMaintenance(rbUninstall); });
        // Only the uninstall choice asks for confirmation; see wMainternanceNextButtonClick.
        wMainternance->OnNextButtonClick = [this](TWizardPage&, bool& stop) {
            wMainternanceNextButtonClick(stop);
        };
    }
    wMainternance->SetFirstFocus(rbMainternance);
    Wizard->AddPage(wMainternance);

    wLicensePage = new TWizardPage("wLicensePage", false);
    wLicensePage->SetTitle("License agreement");
    wLicensePage->SetSubtitle("Please read the following license agreement carefully.");
    wLicensePage->SetVisibleButtons(wbBack | wbNext | wbCancel);
    // Next stays off until the agreement box is ticked (cbAgreeClick). Because the enabled state
    // belongs to the page, it survives going Back and returning.
    wLicensePage->SetButtonEnabled(wbNext, false);
    {
        QWidget* body = wLicensePage->Body();
        mLicense = new QPlainTextEdit(body);
        mLicense->setObjectName("mLicense");
        mLicense->setReadOnly(true);
        mLicense->setPlainText(kLicenseText);
        mLicense->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        cbAgree = new QCheckBox("Yes, I accept this agreement", body);
        cbAgree->setObjectName("cbAgree");
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MakeLabel("Press PAGE DOWN key to see the rest of the agreement.", body));
        layout->addWidget(mLicense, 1);
        layout->addWidget(cbAgree);
        // Both ticking and unticking pass through cbAgreeClick, so Next always matches the box.
        connect(cbAgree, &QCheckBox::toggled, this, [this] { cbAgreeClick(); });
    }
    wLicensePage->SetFirstFocus(cbAgree);
    Wizard->AddPage(wLicensePage);

    wDestinationPage = new TWizardPage("wDestinationPage", false);
    wDestinationPage->SetTitle("Destination Folder");
    wDestinationPage->SetSubtitle("Select a folder where the component will be installed.");
    wDestinationPage->SetVisibleButtons(wbBack | wbNext | wbCancel);
    {
        QWidget* body = wDestinationPage->Body();
        deDestination = new TFrameDirEditBrowse(body);
        deDestination->setObjectName("deDestination");
        deDestination->LblCaption->setText("Destination Folder");
        deDestination->BtnDirBrowse->setText("Browse...");
        lDestinationError = MakeLabel(QString(), body, "lDestinationError");
        lDestinationError->setStyleSheet("color: #b00000;");
        lDestinationError->hide();
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MakeLabel(
            "Setup will install Tessaly ActiveX component in the following folder.", body));
        layout->addSpacing(6);
        layout->addWidget(
            MakeLabel("To install to this folder, click Next. To install to a "
                      "different folder, click Browse and select another folder.",
                      body));
        layout->addStretch(1);
        layout->addWidget(lDestinationError);
        layout->addWidget(deDestination);
        // The folder is checked and stored only when Next is pressed, not on each edit.
        wDestinationPage->OnNextButtonClick = [this](TWizardPage&, bool& stop) {
            wDestinationPageNextButtonClick(stop);
        };
        // Only user edits hide a shown error. setText from code does not emit textEdited, so
        // seeding the field leaves the label alone.
        connect(deDestination->EditDirectory, &QLineEdit::textEdited, lDestinationError,
                &QLabel::hide);
    }
    wDestinationPage->SetFirstFocus(deDestination->EditDirectory);
    Wizard->AddPage(wDestinationPage);

    wFolder = new TWizardPage("wFolder", false);
    wFolder->SetTitle("Select program folder");
    wFolder->SetSubtitle("Please select a Program Folder");
    wFolder->SetVisibleButtons(wbBack | wbNext | wbCancel);
    {
        QWidget* body = wFolder->Body();
        eFolder = new QLineEdit(body);
        eFolder->setObjectName("eFolder");
        lFolders = new QListWidget(body);
        lFolders->setObjectName("lFolders");
        lFolderError = MakeLabel(QString(), body, "lFolderError");
        lFolderError->setStyleSheet("color: #b00000;");
        lFolderError->hide();
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MakeLabel(
            "Setup will add program icons to the Program Folder listed below. You may type a new "
            "folder name, or select one from existing folders list. Click Next to continue.",
            body));
        layout->addSpacing(4);
        QLabel* folder_caption = MakeLabel("Program Folder:", body);
        folder_caption->setBuddy(eFolder);
        layout->addWidget(folder_caption);
        layout->addWidget(eFolder);
        layout->addWidget(lFolderError);
        QLabel* list_caption = MakeLabel("Existing folders:", body);
        list_caption->setBuddy(lFolders);
        layout->addWidget(list_caption);
        layout->addWidget(lFolders, 1);
        // The row change covers keyboard moves. The click also covers clicking the row that is
        // already current after the user typed a different name, which emits no row change.
        connect(lFolders, &QListWidget::currentRowChanged, this, [this] { lFoldersClick(); });
        connect(lFolders, &QListWidget::itemClicked, this, [this] { lFoldersClick(); });
        // Fires for typing and for the text set by lFoldersClick, so Next and the error label
        // follow every change.
        connect(eFolder, &QLineEdit::textChanged, this, [this] { eFolderChange(); });
        wFolder->OnNextButtonClick = [this](TWizardPage&, bool& stop) {
            wFolderNextButtonClick(stop);
        };
    }
    wFolder->SetFirstFocus(eFolder);
    Wizard->AddPage(wFolder);

    wCompile = new TWizardPage("wCompile", false);
    wCompile->SetTitle("Copying files");
    wCompile->SetSubtitle(
        "Tessaly ActiveX component files will be copied in the specified folder.");
    // The copy page has no Back: once a run has started, the earlier choices cannot be changed.
    wCompile->SetVisibleButtons(wbNext | wbCancel);
    // Next stays off until CopyFinished has closed the engine cleanly.
    wCompile->SetButtonEnabled(wbNext, false);
    {
        QWidget* body = wCompile->Body();
        mOutput = new QPlainTextEdit(body);
        mOutput->setObjectName("mOutput");
        mOutput->setReadOnly(true);
        mOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
        bSaveBuildLog = new QPushButton("Save Setup Log...", body);
        bSaveBuildLog->setObjectName("bSaveBuildLog");
        bSaveBuildLog->setAutoDefault(false);
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MakeLabel("Installation progress:", body));
        layout->addWidget(mOutput, 1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(bSaveBuildLog);
        layout->addLayout(row);
        connect(bSaveBuildLog, &QPushButton::clicked, this, [this] { bSaveBuildLogClick(); });
        // Entering the page is what starts the run; wCompilePage ignores a second entry while a
        // run exists.
        wCompile->OnEnterPage = [this](TWizardPage&) { wCompilePage(); };
    }
    wCompile->SetFirstFocus(mOutput);
    Wizard->AddPage(wCompile);

    wFinish = new TWizardPage("wFinish", true);
    wFinish->SetTitle("Installation completed");
    wFinish->SetSubtitle("Tessaly ActiveX Setup is now complete");
    // Finish is the only visible button, so the page is left only through wFinishFinishButtonClick
    // or a window close.
    wFinish->SetVisibleButtons(wbFinish);
    {
        QWidget* body = wFinish->Body();
        lFinishResult = MakeLabel(QString(), body, "lFinishResult");
        cbVisitWeb = new QCheckBox("Visit Tessaly web site", body);
        cbVisitWeb->setObjectName("cbVisitWeb");
        // This is the default for install and update. In maintenance, rbMainternanceClick sets it
        // again for each choice.
        cbVisitWeb->setChecked(true);
        lWebNote = MakeLabel(QString(), body, "lWebNote");
        lWebNote->hide();
        bFinishSaveLog = new QPushButton("Save Setup Log...", body);
        bFinishSaveLog->setObjectName("bFinishSaveLog");
        bFinishSaveLog->setAutoDefault(false);
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lFinishResult);
        layout->addSpacing(12);
        layout->addWidget(cbVisitWeb);
        layout->addWidget(lWebNote);
        layout->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addWidget(bFinishSaveLog);
        row->addStretch(1);
        layout->addLayout(row);
        connect(bFinishSaveLog, &QPushButton::clicked, this, [this] { bSaveBuildLogClick(); });
        wFinish->OnEnterPage = [this](TWizardPage&) { wFinishEnterPage(); };
        wFinish->OnFinishButtonClick = [this](TWizardPage&, bool&) { wFinishFinishButtonClick(); };
    }
    wFinish->SetFirstFocus(cbVisitWeb);
    Wizard->AddPage(wFinish);
}

// Disables the pages the backend's mode does not use, then seeds the editable fields from the
// backend. New installs go through install, license, destination, folder, copy and finish. Updates
// go through update, copy and finish. Any other mode goes through maintenance, copy and finish.
void TfMain::SetUpPages() {
    switch (data_.Mode()) {
        case imNew:
            wUpdatePage->SetPageEnabled(false);
            wMainternance->SetPageEnabled(false);
            // Pages start enabled, so this call changes nothing and states the choice.
            wFolder->SetPageEnabled(true);
            // The welcome text names no version: it shows as written.
            break;
        case imUpdate:
            wInstallPage->SetPageEnabled(false);
            wMainternance->SetPageEnabled(false);
            wLicensePage->SetPageEnabled(false);
            wDestinationPage->SetPageEnabled(false);
            wFolder->SetPageEnabled(false);
            // An older package over a newer installation is said so, and waits for the user.
            if (data_.IsDowngrade()) {
                // This must come before the placeholder fill below, because the fill reads the
                // current subtitle. Setting it afterwards would drop the version numbers.
                wUpdatePage->SetSubtitle(
                    "This wizard will downgrade the Tessaly ActiveX component version %s "
                    "currently installed on your computer to the older version %s.");
                cbDowngrade->show();
                // Next waits for the downgrade box. Without a downgrade, the page keeps the
                // default enabled Next.
                wUpdatePage->SetButtonEnabled(wbNext, false);
            }
            // Versions come from the registry and a file: they fill the text, never shape it.
            wUpdatePage->SetSubtitle(FillPlaceholders(
                wUpdatePage->Subtitle(), {QString::fromStdString(data_.InstalledVersionText()),
                                          QString::fromStdString(data_.NewVersionText())}));
            break;
        default:
            wInstallPage->SetPageEnabled(false);
            wUpdatePage->SetPageEnabled(false);
            wLicensePage->SetPageEnabled(false);
            wDestinationPage->SetPageEnabled(false);
            wFolder->SetPageEnabled(false);
            // Nothing runs until the user has chosen what to run.
            wMainternance->SetButtonEnabled(wbNext, false);
            break;
    }
    // setText emits no textEdited, so a hidden destination error stays hidden.
    deDestination->EditDirectory->setText(QString::fromStdString(data_.InstallDir()));
    // Shown with the system's separator; the engine takes "\\" as one too.
    eFolder->setText(
        QString::fromStdString(data_.StartFolder()).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Called directly because setText on an already empty field emits no textChanged. With an
    // empty start folder, Next would otherwise keep its default enabled state.
    eFolderChange();
    for (const std::string& name : data_.ProgramFolders())
        lFolders->addItem(QString::fromStdString(name));
}

// Next follows the box both ways, so unticking after ticking blocks again.
void TfMain::cbAgreeClick() { wLicensePage->SetButtonEnabled(wbNext, cbAgree->isChecked()); }

void TfMain::WizardCancelButtonClick() { close(); }

// A label with no radio-button buddy is ignored. Focus moves to the option so that Up and Down
// work from there.
void TfMain::lMainternanceLabelClick(TClickLabel* label) {
    auto* radio = qobject_cast<QRadioButton*>(label->buddy());
    if (!radio) return;
    radio->setFocus();
    ChooseMaintenance(radio);
}

// The options are not auto-exclusive, so this keeps exactly one checked after any choice, whether
// made by click, label or arrow key. A click on the checked option would otherwise uncheck it.
void TfMain::ChooseMaintenance(QRadioButton* chosen) {
    // A click on the chosen option keeps it chosen, as in any group of options.
    chosen->setChecked(true);
    (chosen == rbMainternance ? rbUninstall : rbMainternance)->setChecked(false);
    rbMainternanceClick();
}

// Sets the backend mode from the choice, so the copy page later runs Install or Uninstall. The
// visit-web box is ticked for a reinstall and cleared for an uninstall. The else branch assumes
// one option is checked, which ChooseMaintenance always ensures before calling here.
void TfMain::rbMainternanceClick() {
    wMainternance->SetButtonEnabled(wbNext,
                                    rbMainternance->isChecked() || rbUninstall->isChecked());
    if (rbMainternance->isChecked()) {
        data_.SetMode(imReinstall);
        cbVisitWeb->setChecked(true);
    } else {
        data_.SetMode(imUninstall);
        cbVisitWeb->setChecked(false);
    }
}

// Reinstall moves on without asking. For uninstall, No is the default, and any answer other than
// Yes, including closing the box, keeps the wizard on the page.
void TfMain::wMainternanceNextButtonClick(bool& stop) {
    if (!rbUninstall->isChecked()) return;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Uninstall Tessaly ActiveX"),
        QStringLiteral("Tessaly ActiveX, its program folder shortcuts and its registration will "
                       "be removed from this computer. Do you want to uninstall it?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) stop = true;
}

// CheckInstallDir returns an empty string for an accepted folder, or otherwise the reason to show.
// A rejected folder keeps the wizard on the page with focus back in the field. The backend learns
// the folder only once it is accepted.
void TfMain::wDestinationPageNextButtonClick(bool& stop) {
    const std::string dir = deDestination->EditDirectory->text().toStdString();
    const std::string why = data_.CheckInstallDir(dir);
    if (!why.empty()) {
        lDestinationError->setText(QString::fromStdString(why));
        lDestinationError->show();
        deDestination->EditDirectory->setFocus();
        stop = true;
        return;
    }
    lDestinationError->hide();
    data_.SetInstallDir(dir);
}

// Only a selected current item copies its text. This keeps a row change without selection, such as
// the list being emptied, from overwriting the typed name.
void TfMain::lFoldersClick() {
    if (QListWidgetItem* item = lFolders->currentItem(); item && item->isSelected())
        eFolder->setText(item->text());
}

// An empty name blocks Next. Any change drops the last rejection message, because that message was
// about the old text.
void TfMain::eFolderChange() {
    wFolder->SetButtonEnabled(wbNext, !eFolder->text().isEmpty());
    lFolderError->hide();
}

// This uses the same reason-or-empty rule as the destination check. On success the error label is
// already hidden, since eFolderChange hid it when the text last changed.
void TfMain::wFolderNextButtonClick(bool& stop) {
    const std::string folder = eFolder->text().toStdString();
    const std::string why = data_.CheckStartFolder(folder);
    if (!why.empty()) {
        lFolderError->setText(QString::fromStdString(why));
        lFolderError->show();
        eFolder->setFocus();
        stop = true;
        return;
    }
    data_.SetStartFolder(folder);
}

// Runs on the GUI thread only, whether reached through queued calls from the worker or directly
// from CopyFinished. Moving the cursor to the end and ensuring it is visible keeps the newest line
// in view.
void TfMain::ShowProgressLine(const QString& line) {
    mOutput->appendPlainText(line);
    QTextCursor cursor = mOutput->textCursor();
    cursor.movePosition(QTextCursor::End);
    mOutput->setTextCursor(cursor);
    mOutput->ensureCursorVisible();
    // A long line is read from its start: that is where its cause is.
    mOutput->horizontalScrollBar()->setValue(0);
}

// Starts one run per entry to the page. The guard stops a second entry from starting another run
// while the first is running or its thread is still alive. save_folder_ is filled only the first
// time, from the install folder, so it names where the log dialog will first open.
void TfMain::wCompilePage() {
    if (running_ || worker_) return;
    engine_ = data_.CreateEngine();
    if (save_folder_.isEmpty()) save_folder_ = QString::fromStdString(data_.InstallDir());
    bSaveBuildLog->setEnabled(false);
    setup_log_.clear();
    // Nothing may stop a run half-way: Cancel waits for its end, and so does closing.
    wCompile->SetButtonEnabled(wbCancel, false);
    wCompile->SetButtonEnabled(wbNext, false);
    // The engine calls this on the worker thread. Each line is copied into a QString and posted to
    // the window's thread, where ShowProgressLine can touch the widgets.
    engine_->SetOutput([this](const std::string& line) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(line)] { ShowProgressLine(text); },
            Qt::QueuedConnection);
    });
    // running_ is set before the thread starts, so a close asked for at any point in the run is
    // deferred.
    running_ = true;
    run_failed_ = false;
    run_error_.clear();
    run_log_.clear();
    const bool uninstall = data_.Mode() == imUninstall;
    // A raw pointer is captured because engine_ keeps ownership until CopyFinished. The lambda
    // never touches engine_ itself.
    IInstallRun* engine = engine_.get();
    // The worker writes only run_failed_, run_error_ and run_log_. CopyFinished reads them after
    // the thread has ended, so the two threads never use them at the same time.
    worker_ = QThread::create([this, engine, uninstall] {
        try {
            if (uninstall)
                engine->Uninstall();
            else
                engine->Install();
            // On success the log is taken from the engine. After a failure it is not taken, and
            // the error text becomes the whole log instead.
            run_log_ = engine->Log();
        } catch (const std::exception& error) {
            run_failed_ = true;
            run_error_ = error.what();
        } catch (...) {
            run_failed_ = true;
            run_error_ = "Setup stopped on an unknown error.";
        }
    });
    worker_->setObjectName("setupCopy");
    // Queued, because finished is emitted on the worker thread while CopyFinished touches widgets.
    // Output lines were posted before it, so they are shown first.
    connect(
        worker_, &QThread::finished, this, [this] { CopyFinished(); }, Qt::QueuedConnection);
    worker_->start();
}

// Runs on the GUI thread once the run has ended. The wait makes sure the thread has fully stopped
// before it is deleted. Closing the engine writes its log. If that throws, the page stays with
// Next off and Cancel on. Otherwise the wizard moves to the finish page, unless a close was asked
// for during the run.
void TfMain::CopyFinished() {
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    if (run_failed_) {
        setup_log_ = {run_error_};
        ShowProgressLine(QString::fromStdString(run_error_));
    } else {
        setup_log_ = std::move(run_log_);
    }
    bSaveBuildLog->setEnabled(true);
    try {
        // The engine is released on both paths, so the next entry to the page creates a fresh one.
        engine_->Close();
        engine_.reset();
    } catch (const std::exception& error) {
        // The log file could not be written: say so and leave Cancel as the way out.
        engine_.reset();
        running_ = false;
        const QString text = QString::fromUtf8(error.what());
        setup_log_.push_back(error.what());
        ShowProgressLine(text);
        wCompile->SetButtonEnabled(wbCancel, true);
        // running_ is already false here, so closeEvent now accepts the deferred close.
        if (close_requested_) close();
        return;
    }
    running_ = false;
    // Cancel goes back off because the finish page is the way out after a clean run.
    wCompile->SetButtonEnabled(wbCancel, false);
    wCompile->SetButtonEnabled(wbNext, true);
    if (close_requested_) {
        close();
        return;
    }
    Wizard->SelectNextPage();
}

// While a run is going on, every close is ignored and only remembered. CopyFinished performs it
// when the run ends. The explanation line is written only once, however many times close is asked
// for.
void TfMain::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Closing half-way would leave files and registry between two states.
        if (!close_requested_)
            ShowProgressLine(data_.Mode() == imUninstall
                                 ? "Setup will close once the uninstall is complete: it is not "
                                   "stopped half-way."
                                 : "Setup will close once the installation is complete: it is "
                                   "not stopped half-way, and the installed component is kept.");
        close_requested_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

// Up and Down move between the two maintenance options and choose the one reached, as in a normal
// option group. Page Down and Page Up without modifiers scroll the license whenever they reach the
// window on that page. Other keys go on to the default handling.
void TfMain::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    QWidget* focus = focusWidget();
    if (arrow && (focus == rbMainternance || focus == rbUninstall)) {
        QRadioButton* to = event->key() == Qt::Key_Up ? rbMainternance : rbUninstall;
        to->setFocus(Qt::TabFocusReason);
        ChooseMaintenance(to);
        event->accept();
        return;
    }
    const bool page = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp;
    if (page && Wizard->ActivePage() == wLicensePage && event->modifiers() == Qt::NoModifier) {
        mLicense->verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageDown
                                                         ? QAbstractSlider::SliderPageStepAdd
                                                         : QAbstractSlider::SliderPageStepSub);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The dialog is created once and kept, so the folder the user picked last time is offered again.
// save_folder_ applies only at creation. Each save writes the current setup_log_, joining lines
// with CR LF; an empty log gives an empty file. A failed write is reported and leaves the window
// as it was.
void TfMain::bSaveBuildLogClick() {
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this, QStringLiteral("Save Setup Log"));
        SaveDialog->setObjectName("SaveDialog");
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        SaveDialog->setOption(QFileDialog::DontUseNativeDialog, true);
        SaveDialog->setNameFilters(
            {QStringLiteral("Log files (*.log)"), QStringLiteral("All files (*)")});
        SaveDialog->setDefaultSuffix(QStringLiteral("log"));
        if (!save_folder_.isEmpty()) SaveDialog->setDirectory(save_folder_);
    }
    SaveDialog->selectFile(kSetupLogFileName);
    // A cancelled dialog writes nothing.
    if (SaveDialog->exec() != QDialog::Accepted) return;
    const QStringList files = SaveDialog->selectedFiles();
    if (files.isEmpty()) return;
    std::string text;
    for (const std::string& line : setup_log_) text += line + "\r\n";
    // The one safe writer: a failed save never leaves half a log; a link the user chose writes
    // the file it names, and a read-only file is not replaced.
    try {
        tessaly::fs::WriteFile(files.first().toStdString(), text,
                               {.FollowLink = true, .RefuseReadOnly = true});
    } catch (const std::exception& error) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Could not save the setup log: %1")
                                 .arg(QString::fromUtf8(error.what())));
    }
}

// The title, subtitle and result text come from the backend's result and mode, in four
// combinations. When the visit-web box is ticked but no opener exists, it is cleared here, before
// Finish, and the user sees why.
void TfMain::wFinishEnterPage() {
    const bool ok = data_.Succeeded();
    // The page is titled by what happened.
    const bool uninstall = data_.Mode() == imUninstall;
    wFinish->SetTitle(uninstall ? (ok ? "Uninstall completed" : "Uninstall failed")
                                : (ok ? "Installation completed" : "Installation failed"));
    wFinish->SetSubtitle(ok ? "Tessaly ActiveX Setup is now complete"
                            : "Tessaly ActiveX Setup ended with errors");
    if (data_.Mode() == imUninstall)
        lFinishResult->setText(
            ok ? "Tessaly ActiveX Edition Setup is now completely uninstalled from your computer"
               : "Tessaly ActiveX Edition uninstall completed with errors. You can save and view "
                 "Setup Log for additional information.");
    else
        lFinishResult->setText(ok ? "Tessaly ActiveX Edition Setup is installed successfully"
                                  : "Tessaly ActiveX Edition Setup completed with errors. You can "
                                    "save and view Setup Log for additional information.");
    // Ticked by default: without an opener the step would fail unseen on Finish.
    if (cbVisitWeb->isChecked() && CanOpenUrl && !CanOpenUrl())
        NoteWebSiteNotOpened("No program to open web pages (xdg-open) was found on this "
                             "computer, so Finish cannot open the Tessaly web site.");
}

// Unticking and disabling the box makes the next Finish close the window instead of trying again.
// The note goes both to the on-screen log and to the backend's log.
void TfMain::NoteWebSiteNotOpened(const std::string& why) {
    const std::string line = why + " The web site is " + kMakerWebAddress + " .";
    cbVisitWeb->setChecked(false);
    cbVisitWeb->setEnabled(false);
    lWebNote->setText(QString::fromStdString(line));
    lWebNote->show();
    setup_log_.push_back(line);
    data_.AppendToLog(line);
}

// With the box ticked and an opener set, a failed open keeps the window up with a note. In every
// other case Finish closes the window.
void TfMain::wFinishFinishButtonClick() {
    if (cbVisitWeb->isChecked() && OpenUrl && !OpenUrl(kMakerWebAddress)) {
        // The window stays, so the user sees why nothing opened; Finish again closes it.
        NoteWebSiteNotOpened("The Tessaly web site could not be opened.");
        return;
    }
    close();
}

}  // namespace tessaly::setup
