// The host program's main window: the control, created by program identifier through the
// registry and embedded, with a menu of what a host does with it, the SQL text to edit and
// apply, the formatted SQL, a log of the control's events and a status bar.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activex/TessalyXControls_TLB.h"
#include "host/container/ControlHost.h"

class QLabel;
class QPlainTextEdit;
class QSplitter;

class THostWindow : public QMainWindow {
public:
    // Creates the control; throws EOleSysError when it is not registered or cannot be made.
    explicit THostWindow(std::vector<std::string> hidePatterns = {});
    // Closes the control before the window's widgets go.
    ~THostWindow() override;

    ITessalyX* Control() const { return X.Get(); }
    TControlHost& Host() const { return *ControlHost; }

    // The automation calls the menus and the command line make; each returns the failure's
    // message (passwords masked), empty on success.
    std::string SetConnection(const std::string& connectionString);
    std::string Connect();
    // Whether the control's login prompt asks for the user and password on connecting.
    std::string SetLoginPrompt(bool on);
    std::string Disconnect();
    // The failure, if any; a statement loaded with a source the database would not describe
    // gives that refusal in refused (when asked).
    std::string SetSql(const std::string& text, std::string* refused = nullptr);
    std::string Sql() const;
    std::string FormattedSql() const;
    bool Connected() const;
    // The control's state from or to a file (see HostState.h).
    std::string LoadState(const std::string& file);
    std::string SaveState(const std::string& file);
    // Whether the last state load failed: the control then holds part of a state, or none, and
    // saving it would overwrite a good file with that.
    bool StateLoadFailed() const { return LoadFailed; }
    // The site's property frame: the platform frame with the control's pages.
    HRESULT ShowPropertyFrame();

    int SqlChangedCount() const { return SqlChanges; }
    // The database objects the control lists (what the status bar shows).
    int ObjectCount() const { return Objects; }
    QPlainTextEdit* SqlEdit() const { return SqlText; }
    QPlainTextEdit* FormattedPane() const { return Formatted; }
    QPlainTextEdit* EventLog() const { return Log; }

    // Runs after each event the control fires (after the window's own handling).
    std::function<void(const TRecordedEvent&)> AfterEvent;

    // The panes and the status bar read the control again. The SQL pane keeps a text the user
    // edited and has not applied, until the control's query changes.
    void RefreshFromControl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void OnEvent(const TRecordedEvent& event);
    void AppendLog(const std::string& line);
    void RefreshStatus();
    void Report(const std::string& failure);
    void OpenDatabase();
    void EditConnectionString();
    void ApplySql();

    std::unique_ptr<TControlHost> ControlHost;
    ComPtr<ITessalyX> X;
    std::vector<std::string> Hide;
    QSplitter* Split = nullptr;
    QPlainTextEdit* SqlText = nullptr;
    QPlainTextEdit* Formatted = nullptr;
    QPlainTextEdit* Log = nullptr;
    QLabel* ConnectionLabel = nullptr;
    QLabel* ObjectsLabel = nullptr;
    std::string LastLogLine;
    int LastLogRepeats = 0;
    int SqlChanges = 0;
    int Objects = 0;
    bool RefreshQueued = false;
    bool LoadFailed = false;
    bool SqlPaneEdited = false;   // the pane holds the user's text, not the control's
    bool SettingSqlPane = false;  // the pane is being filled from the control
};

// The window's first size: the wanted size, smaller where the screen's available area, less
// room for the window manager's frame, is smaller; never below 320 x 240.
QSize FirstWindowSize(QSize wanted, QRect available);

// The events' names from the control's type library.
std::map<DISPID, std::string> TessalyXEventNames();
