// The data-link and login dialogs: a connection string split into fields by its kind and
// built back from them, a file picker for SQLite, a test open, and the login prompt.
#include "activex/TessalyXDataLink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <optional>

#include "platform/db/ADODB.h"

namespace {

// The only key the SQLite page edits; every other key of a SQLite string is kept in Extra.
const char* const kSqliteKeys[] = {"Data Source"};
// Keys the ODBC page absorbs, with both spellings of user and password. An ADO-style "User ID" or
// "Password" is then taken into the field rather than also kept in Extra, where it would appear
// twice in the rebuilt string.
const char* const kOdbcKeys[] = {"DSN", "Driver", "Server", "Port", "Database",
                                 "UID", "User ID", "PWD", "Password"};

// Compares ASCII case-insensitively after a length check. For example, "data source" matches "Data
// Source", while "DataSource" fails on length alone.
bool IsOneOf(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        if (key.size() != std::strlen(k)) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) ==
                   std::tolower(static_cast<unsigned char>(k[i]));
        if (same) return true;
    }
    return false;
}

// Array overload: wraps each element in a one-item list and reuses the comparison above, returning
// on the first match.
template <std::size_t N>
bool IsOneOf(const std::string& key, const char* const (&keys)[N]) {
    for (const char* k : keys)
        if (IsOneOf(key, {k})) return true;
    return false;
}

// Conversion helpers between std::string and Qt text; fromStdString and toStdString both treat the
// std::string as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QLineEdit* e) { return e->text().toStdString(); }

// Creates a line edit with an object name, so a field can be found by name.
QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

}  // namespace

// Initial keeps the given string exactly as passed. ConnectionString returns it verbatim while
// nothing was edited, and WithKeptPasswords looks up the real passwords in it.
TznDataLinkDialog::TznDataLinkDialog(const std::string& connectionString, QWidget* parent)
    : QDialog(parent), Initial(connectionString) {
    setWindowTitle(QStringLiteral("Data Link Properties"));
    setObjectName(QStringLiteral("DataLinkDialog"));
    auto* layout = new QVBoxLayout(this);

    auto* kindRow = new QFormLayout;
    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KindBox"));
    // The item order must match TKind and the page order, because Kind casts the current index
    // straight to TKind and the index change handler shows the page with the same number.
    KindBox->addItems({QStringLiteral("SQLite database file"), QStringLiteral("ODBC data source"),
                       QStringLiteral("Other (connection string)")});
    kindRow->addRow(QStringLiteral("Connect to:"), KindBox);
    layout->addLayout(kindRow);

    // Pages are added SQLite, ODBC, other, so page index equals TKind.
    Pages = new QStackedWidget(this);
    // SQLite: the file with a picker.
    auto* sqlite = new QWidget(Pages);
    auto* sqliteForm = new QFormLayout(sqlite);
    auto* fileRow = new QHBoxLayout;
    SqliteFile = Edit(sqlite, "SqliteFile");
    BrowseButton = new QPushButton(QStringLiteral("Browse..."), sqlite);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    fileRow->addWidget(SqliteFile);
    fileRow->addWidget(BrowseButton);
    sqliteForm->addRow(QStringLiteral("Database file:"), fileRow);
    Pages->addWidget(sqlite);
    // ODBC: a data source or a driver, and the usual keys.
    auto* odbc = new QWidget(Pages);
    auto* odbcForm = new QFormLayout(odbc);
    OdbcSource = Edit(odbc, "OdbcSource");
    OdbcSource->setPlaceholderText(QStringLiteral("data source name, or {driver name}"));
    OdbcServer = Edit(odbc, "OdbcServer");
    OdbcPort = Edit(odbc, "OdbcPort");
    OdbcDatabase = Edit(odbc, "OdbcDatabase");
    OdbcUser = Edit(odbc, "OdbcUser");
    OdbcPassword = Edit(odbc, "OdbcPassword");
    OdbcPassword->setEchoMode(QLineEdit::Password);
    odbcForm->addRow(QStringLiteral("Data source or driver:"), OdbcSource);
    odbcForm->addRow(QStringLiteral("Server:"), OdbcServer);
    odbcForm->addRow(QStringLiteral("Port:"), OdbcPort);
    odbcForm->addRow(QStringLiteral("Database:"), OdbcDatabase);
    odbcForm->addRow(QStringLiteral("User name:"), OdbcUser);
    odbcForm->addRow(QStringLiteral("Password:"), OdbcPassword);
    Pages->addWidget(odbc);
    // Anything else: the text itself.
    auto* other = new QWidget(Pages);
    auto* otherForm = new QFormLayout(other);
    RawText = Edit(other, "RawText");
    otherForm->addRow(QStringLiteral("Connection string:"), RawText);
    Pages->addWidget(other);
    layout->addWidget(Pages);

    auto* testRow = new QHBoxLayout;
    TestButton = new QPushButton(QStringLiteral("Test connection"), this);
    TestButton->setObjectName(QStringLiteral("TestButton"));
    TestResult = new QLabel(this);
    TestResult->setObjectName(QStringLiteral("TestResult"));
    TestResult->setWordWrap(true);
    testRow->addWidget(TestButton);
    testRow->addStretch(1);
    layout->addLayout(testRow);
    layout->addWidget(TestResult);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(TestButton, &QPushButton::clicked, this, [this] { TestConnection(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { Browse(); });

    // Load runs before the change signals are connected. Its setCurrentIndex would otherwise fire
    // currentIndexChanged and set Dirty, and an untouched dialog would no longer return the given
    // string verbatim.
    Load(connectionString);
    connect(KindBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        Pages->setCurrentIndex(index);
        Edited();
    });
    // textEdited fires only for user typing, not for setText. Browse and Load therefore do not
    // mark the dialog dirty through this connection, and Browse calls Edited itself.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, [this] { Edited(); });
    resize(440, sizeHint().height());
}

// Picks the page from the parsed keys. For example, "DSN=x" gives ODBC and "Data Source=a.db"
// gives SQLite, while "Provider=p;Data Source=a.db" gives other. An empty string opens the SQLite
// page, and an unparsable one opens other with a blank text box.
void TznDataLinkDialog::Load(const std::string& text) {
    TKind kind = dlOther;
    TADOConnectionString cs;
    bool parsed = true;
    try {
        cs = TADOConnectionString::Parse(text);
    } catch (const EADOError&) {
        parsed = false;
    }
    // A string that parses but is empty would otherwise fall to dlOther; the empty case is handled
    // first in the branch below.
    if (parsed && !text.empty()) {
        bool odbc = cs.Has("DSN") || cs.Has("Driver");
        bool sqlite = !odbc && cs.Has("Data Source") && !cs.Has("Provider");
        kind = odbc ? dlOdbc : sqlite ? dlSQLite : dlOther;
    } else if (text.empty()) {
        kind = dlSQLite;
    }
    // The raw text shows passwords masked, as every other text of the layer does; a string
    // that does not parse cannot be masked, so it is not shown.
    RawText->setText(parsed ? Q(cs.ToDisplayString()) : QString());
    if (!parsed) RawText->setPlaceholderText(QStringLiteral("the current string does not parse"));
    // Collects the keys the chosen page has no field for, so ConnectionString can append them
    // unchanged. For dlOther, Extra stays as it was, because the raw text already carries every
    // key.
    if (kind != dlOther) {
        TADOConnectionString extra;
        for (const TADOConnectionStringItem& item : cs.Items) {
            bool edited = kind == dlSQLite ? IsOneOf(item.Key, kSqliteKeys)
                                           : IsOneOf(item.Key, kOdbcKeys);
            if (!edited) extra.Items.push_back(item);
        }
        Extra = extra.ToString();
    }
    // Get is called only for the shown page, and its result fills the single SQLite field.
    if (kind == dlSQLite) SqliteFile->setText(Q(cs.Get("Data Source")));
    if (kind == dlOdbc) {
        // Strips one pair of braces, then the display adds one pair back, so "Driver={X}" and
        // "Driver=X" both show as "{X}". A DSN wins over a driver when both are present.
        std::string driver = cs.Get("Driver");
        if (driver.size() >= 2 && driver.front() == '{' && driver.back() == '}')
            driver = driver.substr(1, driver.size() - 2);
        OdbcSource->setText(Q(cs.Has("DSN") ? cs.Get("DSN") : "{" + driver + "}"));
        OdbcServer->setText(Q(cs.Get("Server")));
        OdbcPort->setText(Q(cs.Get("Port")));
        OdbcDatabase->setText(Q(cs.Get("Database")));
        // UID is preferred over User ID when both are given.
        OdbcUser->setText(Q(cs.Has("UID") ? cs.Get("UID") : cs.Get("User ID")));
        // The field receives only the mask, never the real password. WithKeptPasswords maps the
        // mask back to the given value when the string is built.
        if (cs.Has("PWD") || cs.Has("Password"))
            OdbcPassword->setText(Q(std::string(TADOConnectionString::MaskedPassword)));
    }
    // Both are set explicitly because the handler that keeps the page in step with the box is
    // connected only after Load returns.
    KindBox->setCurrentIndex(kind);
    Pages->setCurrentIndex(kind);
}

// Valid only while the combo items are in TKind order.
TznDataLinkDialog::TKind TznDataLinkDialog::Kind() const {
    return static_cast<TKind>(KindBox->currentIndex());
}

// Builds the string from the shown page in a fixed key order: source or driver, then server, port,
// database, UID and PWD, then the kept Extra keys. Empty fields are left out. A password field
// still reading "****" is written as PWD=**** and swapped back by WithKeptPasswords.
std::string TznDataLinkDialog::ConnectionString() const {
    if (!Dirty) return Initial;
    if (Kind() == dlOther) return WithKeptPasswords(S(RawText));
    TADOConnectionString cs;
    if (Kind() == dlSQLite) {
        if (!SqliteFile->text().isEmpty()) cs.Set("Data Source", S(SqliteFile));
    } else {
        std::string source = S(OdbcSource);
        // Text in braces becomes a Driver key without its braces; any other non-empty text becomes
        // a DSN.
        if (source.size() >= 2 && source.front() == '{' && source.back() == '}')
            cs.Set("Driver", source.substr(1, source.size() - 2));
        else if (!source.empty())
            cs.Set("DSN", source);
        const std::pair<const char*, QLineEdit*> fields[] = {
            {"Server", OdbcServer}, {"Port", OdbcPort}, {"Database", OdbcDatabase},
            {"UID", OdbcUser},      {"PWD", OdbcPassword}};
        for (auto [key, edit] : fields)
            if (!edit->text().isEmpty()) cs.Set(key, S(edit));
    }
    // Extra is appended after the page's own keys, so the edited keys come first in the result.
    try {
        for (TADOConnectionStringItem& item : TADOConnectionString::Parse(Extra).Items)
            cs.Items.push_back(std::move(item));
    } catch (const EADOError&) {
        // The kept keys came out of a parsed string; they parse again.
    }
    return WithKeptPasswords(cs.ToString());
}

// Example: Initial "DSN=a;Password=s1" and built text "DSN=a;PWD=****". Initial has no PWD, so the
// last password value of Initial, "s1", replaces the mask. If Initial had held "PWD=s2", the same
// key would win and "s2" would be used.
std::string TznDataLinkDialog::WithKeptPasswords(const std::string& text) const {
    TADOConnectionString edited, initial;
    try {
        edited = TADOConnectionString::Parse(text);
        initial = TADOConnectionString::Parse(Initial);
    } catch (const EADOError&) {
        return text;  // nothing masked came from a string that does not parse
    }
    // A password the user left as shown is the one the dialog was given; under another key
    // name (PWD on the ODBC page for an ADO Password) too.
    std::optional<std::string> given;
    // If Initial holds several password keys, the last one read is kept as the fallback.
    for (const TADOConnectionStringItem& item : initial.Items)
        if (TADOConnectionString::IsPasswordKey(item.Key)) given = item.Value;
    if (!given) return text;  // a "****" typed where there was none is a password of its own
    bool restored = false;
    for (TADOConnectionStringItem& item : edited.Items) {
        if (!TADOConnectionString::IsPasswordKey(item.Key) ||
            item.Value != TADOConnectionString::MaskedPassword)
            continue;
        // A password key that Initial also holds takes its own value; any other key takes the
        // fallback.
        item.Value = initial.Has(item.Key) ? initial.Get(item.Key) : *given;
        restored = true;
    }
    // The text is re-serialized only when a mask was replaced, so a string without one keeps the
    // user's own formatting.
    return restored ? edited.ToString() : text;
}

// Only a changed string is checked. A given string is accepted unchanged even if the layer would
// refuse it. Returning early leaves the dialog open with its fields as typed.
void TznDataLinkDialog::accept() {
    const std::string text = ConnectionString();
    if (text != Initial) {
        try {
            TADOConnection::CheckConnectionString(text);
        } catch (const EADOError& e) {
            // The layer's messages name no password and do not echo the string.
            QMessageBox::warning(this, windowTitle(), Q(e.what()));
            // Moves focus to the field most likely to hold the problem, selecting its text when it
            // is an edit.
            QWidget* field = RefusedField();
            field->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
            return;
        }
    }
    QDialog::accept();
}

// Example on the ODBC page: with a source and port "abc", the port is blamed. With a blank source,
// or with an empty port, the source is blamed.
QWidget* TznDataLinkDialog::RefusedField() const {
    switch (Kind()) {
        case dlSQLite:
            return SqliteFile;
        case dlOdbc:
            return OdbcSource->text().trimmed().isEmpty() || OdbcPort->text().isEmpty() ? OdbcSource
                                                                                        : OdbcPort;
        case dlOther:
            break;
    }
    // dlOther leaves the switch and falls through to the raw text box.
    return RawText;
}

// Tests the current built string, with masked passwords already restored.
bool TznDataLinkDialog::TestConnection() {
    bool opened = Test(ConnectionString());
    // The answer may take more lines than the dialog has room for.
    resize(width(), std::max(height(), sizeHint().height()));
    return opened;
}

// Catches std::exception rather than EADOError only, so any failure while opening ends up in the
// label instead of leaving the dialog. A successful open is closed again at once.
bool TznDataLinkDialog::Test(const std::string& text) {
    TADOConnection connection;
    try {
        connection.SetConnectionString(text);
        connection.Open();
        connection.Close();
        TestResult->setText(QStringLiteral("Test connection succeeded."));
        return true;
    } catch (const std::exception& e) {
        // The layer's messages name no password.
        TestResult->setText(QStringLiteral("Test connection failed: ") + Q(e.what()));
        return false;
    }
}

// The picker starts from the current text. Cancelling returns an empty name and changes nothing.
void TznDataLinkDialog::Browse() {
    QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Database File"), SqliteFile->text(),
        QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"));
    if (file.isEmpty()) return;
    SqliteFile->setText(file);
    Edited();
}

// Cancelling returns the given string. Accepting without edits also returns it, since
// ConnectionString then gives back Initial.
std::string PromptDataLink(const std::string& connectionString) {
    TznDataLinkDialog dialog(connectionString);
    if (dialog.exec() != QDialog::Accepted) return connectionString;
    return dialog.ConnectionString();
}

// The password field gets the focus when a user name is already filled in.
TznLoginDialog::TznLoginDialog(const std::string& userName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Database Login"));
    setObjectName(QStringLiteral("LoginDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    UserName = Edit(this, "UserName");
    UserName->setText(Q(userName));
    Password = Edit(this, "Password");
    Password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User Name:"), UserName);
    form->addRow(QStringLiteral("Password:"), Password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (userName.empty() ? UserName : Password)->setFocus();
}

// The output arguments change only when the user accepts. The password edit is emptied after its
// text is copied out.
bool PromptLogin(std::string& userName, std::string& password) {
    TznLoginDialog dialog(userName);
    if (dialog.exec() != QDialog::Accepted) return false;
    userName = S(dialog.UserName);
    password = S(dialog.Password);
    dialog.Password->clear();
    return true;
}
