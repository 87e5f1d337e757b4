// The installer's window: the wizard with its welcome, update, maintenance, licence, destination,
// program-folder, copy and finish pages. It reads the installation state to choose the pages of
// the mode, writes the folders and the mode back, runs the engine on a worker thread while the
// copy page shows its lines, and on the finish page reports the outcome, saves the setup log and
// opens the maker's web site.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InstallBackend.h"
#include "setup/engine/Compile.h"

class QCheckBox;
class QFileDialog;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QThread;
class QLineEdit;

namespace tessaly::setup {

class TWizard;
class TWizardPage;
class TFrameDirEditBrowse;

// A label that acts on a click, as the maintenance labels under their radio buttons do.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The file name the setup log is saved under unless the user picks another.
inline constexpr const char* kSetupLogFileName = "Tessaly Build.log";

class TfMain : public QWidget {
    Q_OBJECT
public:
    explicit TfMain(IInstallBackend& data, QWidget* parent = nullptr);
    ~TfMain() override;

    TWizard* Wizard;
    // Made when the user first saves the setup log: a file dialog keeps its settings in the
    // user's configuration when it goes, and a run the user only cancels leaves nothing there.
    QFileDialog* SaveDialog = nullptr;

    TWizardPage* wInstallPage;
    TWizardPage* wUpdatePage;
    TWizardPage* wMainternance;
    TWizardPage* wLicensePage;
    TWizardPage* wDestinationPage;
    TWizardPage* wFolder;
    TWizardPage* wCompile;
    TWizardPage* wFinish;

    QLabel* lInstall;
    QLabel* lUpdate;
    QCheckBox* cbDowngrade;  // shown for a downgrade: Next waits for it
    QRadioButton* rbMainternance;
    QRadioButton* rbUninstall;
    TClickLabel* lMainternance;
    TClickLabel* lUninstall;
    QPlainTextEdit* mLicense;
    QCheckBox* cbAgree;
    TFrameDirEditBrowse* deDestination;
    QLabel* lDestinationError;
    QLineEdit* eFolder;
    QListWidget* lFolders;
    QLabel* lFolderError;
    QPlainTextEdit* mOutput;
    QPushButton* bSaveBuildLog;
    QLabel* lFinishResult;
    QCheckBox* cbVisitWeb;
    QLabel* lWebNote;  // why the web site will not or did not open
    QPushButton* bFinishSaveLog;

    // Opens a web address with the desktop's URL opener; true when the opener started.
    std::function<bool(const std::string& url)> OpenUrl;
    // Whether there is an opener at all; asked when the finish page is entered.
    std::function<bool()> CanOpenUrl;

    // The lines the user can save: the last run's log.
    const std::vector<std::string>& SetupLog() const { return setup_log_; }
    // True while the engine runs.
    bool CopyRunning() const { return running_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Page Up and Page Down read on in the licence wherever the focus is on its page; Up and
    // Down move between the maintenance options.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildPages();
    void SetUpPages();
    void cbAgreeClick();
    void WizardCancelButtonClick();
    void lMainternanceLabelClick(TClickLabel* label);
    void rbMainternanceClick();
    // Checks the maintenance option and clears the other, then takes the choice.
    void ChooseMaintenance(QRadioButton* chosen);
    void wMainternanceNextButtonClick(bool& stop);
    void wDestinationPageNextButtonClick(bool& stop);
    void lFoldersClick();
    void eFolderChange();
    void wFolderNextButtonClick(bool& stop);
    void wCompilePage();
    void CopyFinished();
    void ShowProgressLine(const QString& line);
    void bSaveBuildLogClick();
    void wFinishEnterPage();
    void wFinishFinishButtonClick();
    // Says on the finish page and in the setup log why the web site is not opened.
    void NoteWebSiteNotOpened(const std::string& why);

    IInstallBackend& data_;
    std::vector<std::string> setup_log_;
    std::unique_ptr<IInstallRun> engine_;
    QThread* worker_ = nullptr;
    bool running_ = false;
    bool close_requested_ = false;
    QString save_folder_;  // where the save dialog opens: the install folder of the run
    // Handed from the worker to the GUI thread once the worker has ended.
    std::vector<std::string> run_log_;
    std::string run_error_;
    bool run_failed_ = false;
};

// Fills each "%s" of a template with the next argument, taken as plain text.
QString FillPlaceholders(const QString& text, const QStringList& args);

}  // namespace tessaly::setup
