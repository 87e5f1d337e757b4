// The control's two connection dialogs. The data-link dialog edits a connection string of the
// database layer: an SQLite file (with a file picker), an ODBC data source or driver with its
// server, port, database, user and password, or the raw text for anything else, and can test
// what it built. The login dialog asks for a user name and a password for one open; neither
// is kept anywhere.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class TznDataLinkDialog : public QDialog {
    Q_OBJECT
public:
    // Kinds of connection, the pages of the dialog in this order.
    enum TKind { dlSQLite = 0, dlOdbc = 1, dlOther = 2 };

    explicit TznDataLinkDialog(const std::string& connectionString, QWidget* parent = nullptr);

    // The string the fields describe; the given string itself while nothing was edited.
    // Passwords are shown masked ("****"); a password field still reading so stands for the
    // password of the given string.
    std::string ConnectionString() const;
    TKind Kind() const;
    // Opens a connection with ConnectionString() and says how it went (also in the result
    // label); true when it opened.
    bool TestConnection();

    QComboBox* KindBox = nullptr;
    QLineEdit* SqliteFile = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLineEdit* OdbcSource = nullptr;  // a data source name, or a driver in braces
    QLineEdit* OdbcServer = nullptr;
    QLineEdit* OdbcPort = nullptr;
    QLineEdit* OdbcDatabase = nullptr;
    QLineEdit* OdbcUser = nullptr;
    QLineEdit* OdbcPassword = nullptr;
    QLineEdit* RawText = nullptr;
    QPushButton* TestButton = nullptr;
    QLabel* TestResult = nullptr;

    // OK: a changed string the database layer refuses (it does not parse, names no source, a
    // blank file, a port that is no number) is refused with the layer's message, and the
    // dialog stays open with what the user typed.
    void accept() override;

private:
    // The field that holds what the refused string lacks, on the page shown.
    QWidget* RefusedField() const;
    void Load(const std::string& text);
    void Browse();
    void Edited() { Dirty = true; }
    // The text with every password value that still reads as the mask put back to the given
    // one; the text itself when there is none.
    std::string WithKeptPasswords(const std::string& text) const;
    bool Test(const std::string& text);

    std::string Initial;
    std::string Extra;  // keys of the given string that no field edits, kept as they were
    bool Dirty = false;
    QStackedWidget* Pages = nullptr;
};

// Shows the data-link dialog (no owner window, modal) and returns the edited string, or the
// given one when the user cancels.
std::string PromptDataLink(const std::string& connectionString);

class TznLoginDialog : public QDialog {
    Q_OBJECT
public:
    TznLoginDialog(const std::string& userName, QWidget* parent = nullptr);
    QLineEdit* UserName = nullptr;
    QLineEdit* Password = nullptr;
};

// Asks for the user name (pre-filled) and the password of one open; false when cancelled.
bool PromptLogin(std::string& userName, std::string& password);
