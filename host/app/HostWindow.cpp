// The host window: menus, panes and event handling around one embedded control.
#include "host/app/HostWindow.h"

#include <algorithm>

#include <QFileDialog>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "host/app/HostOptions.h"
#include "host/app/HostState.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPropertyFrame.h"
#include "platform/com/ComString.h"
#include "platform/db/ADODB.h"

namespace {

// The program identifier the constructor passes to TControlHost to create the control.
constexpr const char* ProgId = "TessalyXControls.TessalyX";

// Returns empty for any success code, S_FALSE included. Passwords are masked because the detail
// can quote the connection string.
std::string Failure(HRESULT hr, const std::string& what) {
    if (SUCCEEDED(hr)) return {};
    std::string detail = LastErrorDescription();
    return MaskPasswordsInText(what + ": " + (detail.empty() ? HResultText(hr) : detail));
}

// A filter event's name without its identifier quotes, for matching --hide patterns.
std::string Unquoted(const std::string& name) {
    // Drops every double quote, inner ones too: "\"my\"\"tab\"" becomes my tab without quotes, as
    // mytab.
    std::string out;
    for (char c : name)
        if (c != '"') out += c;
    return out;
}

}  // namespace

// Maps each member of ITessalyXEvents by its DISPID; when two members share an id, the later one's
// name is kept.
std::map<DISPID, std::string> TessalyXEventNames() {
    std::map<DISPID, std::string> names;
    for (const TMemberDesc& m : TessalyXType("ITessalyXEvents").Members)
        names[m.Id] = std::string(m.Name);
    return names;
}

THostWindow::THostWindow(std::vector<std::string> hidePatterns) : Hide(std::move(hidePatterns)) {
    setWindowTitle("Tessaly Host");
    Split = new QSplitter(Qt::Vertical, this);
    setCentralWidget(Split);

    // The sink is connected after the window's handlers are in place, so no event is missed.
    ControlHost = std::make_unique<TControlHost>(ProgId, DIID_ITessalyXEvents,
                                                 TessalyXEventNames(), Split, false);
    X = ControlHost->As<ITessalyX>();
    // Failing here throws out of the constructor, so no window exists without a usable control.
    if (!X) throw EOleSysError(E_NOINTERFACE, "The control has no ITessalyX interface");
    Split->insertWidget(0, ControlHost->Widget());

    TRecordingSink& sink = ControlHost->Sink();
    // Hides a filtered name when any pattern matches either its unquoted or its raw form. For
    // example, "sqlite_*" matches "\"sqlite_master\"" through the unquoted form. std::nullopt
    // leaves the answer to the sink.
    sink.FilterRule = [this](const std::string& name) -> std::optional<VARIANT_BOOL> {
        const std::string plain = Unquoted(name);
        for (const std::string& pattern : Hide)
            if (MatchesPattern(pattern, plain) || MatchesPattern(pattern, name))
                return VARIANT_FALSE;
        return std::nullopt;
    };
    sink.OnEvent = [this](const TRecordedEvent& event) { OnEvent(event); };
    ControlHost->Site().PropertyFrame = [this] { return ShowPropertyFrame(); };

    auto* panes = new QTabWidget(Split);
    auto* sqlPage = new QWidget;
    auto* sqlLayout = new QVBoxLayout(sqlPage);
    sqlLayout->setContentsMargins(4, 4, 4, 4);
    SqlText = new QPlainTextEdit(sqlPage);
    SqlText->setObjectName("sqlText");
    // SQL reads left to right in a right-to-left layout too ("> 1" must not show as "1 <").
    SqlText->setLayoutDirection(Qt::LeftToRight);
    SqlText->setPlaceholderText("SELECT statement");
    // Tab and Shift+Tab move the focus, as in a form's text fields; Ctrl+Tab types a tab.
    SqlText->setTabChangesFocus(true);
    // The filter below catches Ctrl+Tab, which setTabChangesFocus would otherwise not type.
    SqlText->installEventFilter(this);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton("Apply", sqlPage);
    apply->setObjectName("apply");
    apply->setToolTip("Load the statement into the control");
    buttons->addStretch();
    buttons->addWidget(apply);
    sqlLayout->addWidget(SqlText);
    sqlLayout->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { ApplySql(); });
    // A fill from the control sets SettingSqlPane first, so only the user's typing marks the pane
    // as edited.
    connect(SqlText, &QPlainTextEdit::textChanged, this, [this] {
        if (!SettingSqlPane) SqlPaneEdited = true;
    });
    panes->addTab(sqlPage, "SQL");

    Formatted = new QPlainTextEdit(panes);
    Formatted->setObjectName("formattedSql");
    Formatted->setReadOnly(true);
    Formatted->setLayoutDirection(Qt::LeftToRight);
    panes->addTab(Formatted, "Formatted SQL");

    Log = new QPlainTextEdit(panes);
    Log->setObjectName("eventLog");
    Log->setReadOnly(true);
    Log->setMaximumBlockCount(2000);  // a long session keeps a bounded log
    panes->addTab(Log, "Events");
    Split->addWidget(panes);
    // The control takes four parts of the height for each one part the tab panes get.
    Split->setStretchFactor(0, 4);
    Split->setStretchFactor(1, 1);

    ConnectionLabel = new QLabel(this);
    ObjectsLabel = new QLabel(this);
    statusBar()->addWidget(ConnectionLabel);
    statusBar()->addPermanentWidget(ObjectsLabel);
    BuildMenus();

    // Advise comes last, after the sink's callbacks and all panes exist, so an event fired at once
    // finds them in place.
    const HRESULT hr = ControlHost->Advise();
    if (FAILED(hr)) throw EOleSysError(hr, Failure(hr, "Connecting to the control's events"));
    // Fills the panes and the status bar with the control's initial state.
    RefreshFromControl();
}

THostWindow::~THostWindow() {
    // The control goes first: it closes (its sink off), leaves the container and only then
    // are widgets freed.
    if (ControlHost) ControlHost->Close();
    // The interface pointer is released before the host, so it never outlives the container that
    // made the control.
    X.Reset();
    ControlHost.reset();
}

bool THostWindow::eventFilter(QObject* watched, QEvent* event) {
    // ShortcutOverride is also accepted, so Ctrl+Tab reaches the editor as a key rather than as a
    // shortcut.
    if (watched == SqlText && (event->type() == QEvent::KeyPress ||
                               event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Ctrl+Tab is taken, because the modifier test is exact; Ctrl+Shift+Tab passes
        // on.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            // Taken before the tab widget around the pane could turn the page with it.
            event->accept();
            // The tab is inserted on KeyPress only, so one press types one tab.
            if (event->type() == QEvent::KeyPress) SqlText->insertPlainText("\t");
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void THostWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open SQLite Database...", this, [this] { OpenDatabase(); });
    file->addAction("Edit &Connection String...", this, [this] { EditConnectionString(); });
    file->addSeparator();
    file->addAction("&Load State...", this, [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, "Load State", QString(), "Control state (*.bag *.stream);;All files (*)");
        if (!name.isEmpty()) Report(LoadState(name.toStdString()));
    });
    file->addAction("&Save State...", this, [this] {
        // The stream form holds the options but not the statement: the filter says so.
        const QString name = QFileDialog::getSaveFileName(
            this, "Save State", QString(),
            "Property bag, with the SQL (*.bag);;Stream, options only, without the SQL (*.stream)");
        if (!name.isEmpty()) Report(SaveState(name.toStdString()));
    });
    file->addSeparator();
    file->addAction("&Quit", this, [this] { close(); });

    QMenu* control = menuBar()->addMenu("&Control");
    control->addAction("&Connect", this, [this] { Report(Connect()); });
    control->addAction("&Disconnect", this, [this] { Report(Disconnect()); });
    control->addSeparator();
    control->addAction("&Properties...", this,
                       [this] { Report(Failure(X->EditProperties(), "Properties")); });
    control->addAction("&About...", this, [this] { Report(Failure(X->AboutBox(), "About")); });
}

std::string THostWindow::SetConnection(const std::string& connectionString) {
    TBStr text(connectionString);
    std::string failure = Failure(X->put_ConnectionString(text.Get()), "Connection string");
    RefreshStatus();
    return failure;
}

std::string THostWindow::Connect() {
    std::string failure = Failure(X->Connect(), "Connecting");
    RefreshStatus();
    return failure;
}

std::string THostWindow::SetLoginPrompt(bool on) {
    return Failure(X->put_LoginPrompt(on ? VARIANT_TRUE : VARIANT_FALSE), "Login prompt");
}

std::string THostWindow::Disconnect() {
    std::string failure = Failure(X->Disconnect(), "Disconnecting");
    RefreshStatus();
    return failure;
}

std::string THostWindow::SetSql(const std::string& text, std::string* refused) {
    TBStr sql(text);
    const HRESULT hr = X->put_SQL(sql.Get());
    // S_FALSE means the statement was accepted but the database would not describe one of its
    // sources. Failure returns empty for it, so the refusal is reported only through refused.
    if (hr == S_FALSE && refused) *refused = MaskPasswordsInText("SQL: " + LastErrorDescription());
    return Failure(hr, "SQL");
}

std::string THostWindow::Sql() const {
    TBStr s;
    // Returns an empty string when the property cannot be read, the same as an empty statement.
    return SUCCEEDED(X->get_SQL(s.Out())) ? s.Utf8() : std::string();
}

std::string THostWindow::FormattedSql() const {
    TBStr s;
    return SUCCEEDED(X->get_FormattedSQL(s.Out())) ? s.Utf8() : std::string();
}

bool THostWindow::Connected() const {
    VARIANT_BOOL connected = VARIANT_FALSE;
    // Any non-zero VARIANT_BOOL counts as connected, not only VARIANT_TRUE.
    return SUCCEEDED(X->get_Connected(&connected)) && connected != VARIANT_FALSE;
}

void THostWindow::OnEvent(const TRecordedEvent& event) {
    // The host keeps no event history of its own: the log pane is the record.
    ControlHost->Sink().Clear();
    // Builds a line such as "Name(a, b)", which is masked before it reaches the log.
    std::string line = event.Name + "(";
    for (std::size_t i = 0; i < event.Args.size(); ++i)
        line += (i ? ", " : "") + event.Args[i];
    line += ")";
    AppendLog(MaskPasswordsInText(line));

    if (event.Id == DISPID_OnSQLChanged) {
        ++SqlChanges;
        // A new query drops the user's unapplied edit so the next refresh shows the control's
        // text.
        SqlPaneEdited = false;  // the query changed: the pane shows it again
    }
    // The panes are read after the event returns: the control may be in the middle of a load.
    if (!RefreshQueued) {
        RefreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            RefreshQueued = false;
            RefreshFromControl();
        });
    }
    // The window's own handling is complete before AfterEvent runs.
    if (AfterEvent) AfterEvent(event);
}

void THostWindow::AppendLog(const std::string& line) {
    // Repeats of one event (paints) fold into one line with a count.
    if (line == LastLogLine) {
        ++LastLogRepeats;
        QTextCursor cursor = Log->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.select(QTextCursor::BlockUnderCursor);
        // The last block is removed and then appended again with the new count, replacing the
        // previous counted line.
        cursor.removeSelectedText();
        Log->appendPlainText(QString::fromStdString(line + "  (x" +
                                                    std::to_string(LastLogRepeats) + ")"));
        return;
    }
    LastLogLine = line;
    LastLogRepeats = 1;
    Log->appendPlainText(QString::fromStdString(line));
}

void THostWindow::RefreshFromControl() {
    const QString sql = QString::fromStdString(Sql());
    // Only an unedited pane whose text differs is overwritten. SettingSqlPane keeps that write
    // from marking the pane edited.
    if (!SqlPaneEdited && SqlText->toPlainText() != sql) {
        SettingSqlPane = true;
        SqlText->setPlainText(sql);
        SettingSqlPane = false;
    }
    const QString formatted = QString::fromStdString(FormattedSql());
    // The text is compared first, so an unchanged pane is not reset.
    if (Formatted->toPlainText() != formatted) Formatted->setPlainText(formatted);
    RefreshStatus();
}

namespace {

// The objects the control lists are the leaves of its object tree below the root folders
// (and the schema folders). The filter events cannot tell them: the control asks about the
// database's own system tables too, which it does not list.
int ListedObjects(QWidget* control) {
    // Looks for the control's tree by its object name anywhere below the control. When the control
    // or the tree is missing, the count is 0.
    auto* tree = control ? control->findChild<QTreeWidget*>("treeObjects") : nullptr;
    if (!tree) return 0;
    int count = 0;
    std::vector<QTreeWidgetItem*> folders;
    // Walks depth-first with an explicit stack. Top-level items are never counted, and a childless
    // item below them counts as one object. For example, a root with a schema folder holding 3
    // tables plus 2 items directly under the root gives 5.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) folders.push_back(tree->topLevelItem(i));
    while (!folders.empty()) {
        QTreeWidgetItem* folder = folders.back();
        folders.pop_back();
        for (int i = 0; i < folder->childCount(); ++i) {
            QTreeWidgetItem* child = folder->child(i);
            if (child->childCount() == 0)
                ++count;
            else
                folders.push_back(child);
        }
    }
    return count;
}

}  // namespace

void THostWindow::RefreshStatus() {
    const bool connected = Connected();
    // Disconnected, the count is 0 and the label is left blank.
    Objects = connected ? ListedObjects(ControlHost->ControlWidget()) : 0;
    ConnectionLabel->setText(connected ? "Connected" : "Not connected");
    ObjectsLabel->setText(connected ? QString("%1 objects").arg(Objects) : QString());
}

void THostWindow::Report(const std::string& failure) {
    // Refreshes first, so the panes behind the warning already show the state after the call.
    RefreshFromControl();
    if (!failure.empty())
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(failure));
}

void THostWindow::OpenDatabase() {
    const QString file = QFileDialog::getOpenFileName(
        this, "Open SQLite Database", QString(), "SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)");
    if (file.isEmpty()) return;
    THostOptions options;
    // Only Database is set, so ConnectionStringOf yields the SQLite connection string.
    options.Database = file.toStdString();
    std::string failure = SetConnection(ConnectionStringOf(options));
    // Connect is tried only when the connection string was accepted; otherwise the first failure
    // is the one reported.
    if (failure.empty()) failure = Connect();
    Report(failure);
}

void THostWindow::EditConnectionString() {
    // Whether the string changed is not used: Report refreshes the panes either way.
    VARIANT_BOOL changed = VARIANT_FALSE;
    const std::string failure = Failure(X->EditConnectionString(&changed), "Connection string");
    Report(failure);
}

void THostWindow::ApplySql() {
    const std::string statement = SqlText->toPlainText().toStdString();
    const std::string failure = SetSql(statement);
    // Clearing the edited flag lets the refresh replace the pane with the control's reading of the
    // statement.
    if (failure.empty()) SqlPaneEdited = false;  // the pane shows the control's reading of it
    Report(failure);
    if (failure.empty()) return;
    // The pane keeps the statement, the cursor where the parser stopped, so the user can mend
    // it there.
    const std::size_t offset = ParseErrorOffset(statement, failure);
    if (offset != std::string::npos) {
        QTextCursor cursor = SqlText->textCursor();
        // The byte offset is turned into a count of UTF-16 units by decoding the prefix. For
        // example, a prefix "é" of 2 bytes gives position 1.
        cursor.setPosition(int(QString::fromUtf8(statement.data(), qsizetype(offset)).size()));
        SqlText->setTextCursor(cursor);
    }
    SqlText->setFocus();
}

std::string THostWindow::LoadState(const std::string& file) {
    std::string failure = MaskPasswordsInText(LoadControlState(ControlHost->Unknown(), file));
    // Set whether the load failed entirely or partly, so StateLoadFailed reflects this latest
    // load.
    LoadFailed = !failure.empty();
    RefreshFromControl();
    return failure;
}

std::string THostWindow::SaveState(const std::string& file) {
    return MaskPasswordsInText(SaveControlState(ControlHost->Unknown(), file));
}

HRESULT THostWindow::ShowPropertyFrame() {
    ComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(ControlHost->Unknown()->QueryInterface(ISpecifyPropertyPages::Iid,
                                                      specify.OutVoid())))
        return E_NOTIMPL;
    CAUUID pages;
    const HRESULT hr = specify->GetPages(&pages);
    if (FAILED(hr)) return hr;
    // The CLSIDs are copied first; GetPages gives the caller the array to free with CoTaskMemFree.
    std::vector<CLSID> classes(pages.pElems, pages.pElems + pages.cElems);
    CoTaskMemFree(pages.pElems);
    TBStr caption;
    // The result is not checked; a caption that cannot be read leaves the frame's title empty.
    X->get_Caption(caption.Out());
    IUnknown* objects[] = {ControlHost->Unknown()};
    const HRESULT shown = OleCreatePropertyFrame(this, caption.Utf8(), objects, classes);
    // The frame may have changed properties, so the panes read the control again.
    RefreshFromControl();
    return shown;
}

// For example, wanted 1200 x 900 on an available 1024 x 768 gives 1008 x 720. The floor of 320 x
// 240 holds even on a smaller screen.
QSize FirstWindowSize(QSize wanted, QRect available) {
    // The frame's title bar and borders are the window manager's, known only once shown.
    constexpr int frameWidth = 16, frameHeight = 48;
    // With no valid screen area, the wanted size is returned unchanged, without the 320 x 240
    // floor.
    if (!available.isValid()) return wanted;
    return QSize(std::max(320, std::min(wanted.width(), available.width() - frameWidth)),
                 std::max(240, std::min(wanted.height(), available.height() - frameHeight)));
}
