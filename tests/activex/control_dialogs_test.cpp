// The connection dialogs driven as a user would: the data-link dialog cancelled, confirmed
// unchanged and changed (typing into its fields), strings it refuses on OK, and the query kept
// across a change, and the login dialog filled in or cancelled, with the password never
// showing in what the control hands out.
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "db_test_support.h"
#include "gui_input.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;
using dbtest::SqliteConnectionString;

// Clicks a standard button in the dialog's button box. The ASSERT stops the helper if the dialog
// has no box.
void Press(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    // findChild returns the first matching button box under the dialog.
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// Looks up a line edit by object name. On a miss it reports the name and returns null, since a
// function that returns a value cannot use ASSERT.
QLineEdit* Field(QDialog* dialog, const char* name) {
    auto* e = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_TRUE(e) << name;
    return e;
}

// Every text the dialog's fields hold, for looking for a password in them.
std::string AllFieldTexts(QDialog* dialog) {
    // findChildren returns every line edit under the dialog, on hidden pages too, so the password
    // search covers all pages.
    std::string all;
    // Each text ends with a newline so texts from neighbouring fields cannot run together.
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) all += e->text().toStdString() + "\n";
    return all;
}

// Every dialog test starts connected to the demo database.
struct TDialogs : TControlFixture {
    void SetUp() override {
        TControlFixture::SetUp();
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
        ASSERT_EQ(X->Connect(), S_OK);
    }
    // Ignores the HRESULT; a failed read leaves b at 0 and reads as not connected.
    bool Connected() {
        VARIANT_BOOL b = 0;
        X->get_Connected(&b);
        return b != 0;
    }
};

// The cases run in order on one control. The first two must leave the string alone, so the case
// that changes it comes last.
TEST_F(TDialogs, TheDataLinkDialogChangesTheStringOnlyWhenTheUserDoes) {
    // A path in a fresh temporary directory. It does not have to exist for the string to change.
    const std::string other = dbtest::MakeTempDir("tessaly-link-").string() + "/other.db";
    struct {
        const char* How;
        std::function<void(QDialog*)> Act;
        // The value EditConnectionString must report: VARIANT_TRUE only when the string changed.
        VARIANT_BOOL Result;
        // A changed string disconnects the control; an unchanged one keeps it open.
        bool ConnectedAfter;
        std::string StringAfter;
    } cases[] = {
        {"cancelled after typing",
         [&](QDialog* d) {
             gui::TypeInto(Field(d, "SqliteFile"), "x");
             Press(d, QDialogButtonBox::Cancel);
         },
         VARIANT_FALSE, true, SqliteConnectionString()},
        {"confirmed unchanged", [&](QDialog* d) { Press(d, QDialogButtonBox::Ok); }, VARIANT_FALSE,
         true, SqliteConnectionString()},
        {"a new file typed in",
         [&](QDialog* d) {
             QLineEdit* file = Field(d, "SqliteFile");
             // The file field starts filled with the demo database path from the current string.
             EXPECT_EQ(file->text().toStdString(), dbtest::DemoDatabase());
             gui::ReplaceText(file, QString::fromStdString(other));
             Press(d, QDialogButtonBox::Ok);
         },
         VARIANT_TRUE, false, "Data Source=" + other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        // Runs the case's action on the dialog with this object name while EditConnectionString
        // runs. Done shows the action actually ran.
        TDialogDriver driver("DataLinkDialog", c.Act);
        // Seeded with 7, which is neither VARIANT_TRUE nor VARIANT_FALSE, so the checks show the
        // call really wrote a result.
        VARIANT_BOOL result = 7;
        ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(Connected(), c.ConnectedAfter);
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()), c.StringAfter);
    }
}

TEST_F(TDialogs, TheDataLinkDialogBuildsAnOdbcStringAndTestsIt) {
    // DSN, UID and Timeout are set so the test can see which keys the dialog carries over into the
    // string it builds.
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, "DSN=nowhere;UID=bob;Timeout=5"),
              S_OK);
    std::string tested;
    TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
        auto* kind = d->findChild<QComboBox*>("KindBox");
        // KindBox index 1 is the ODBC page; the test expects an ODBC string to open on it.
        EXPECT_EQ(kind->currentIndex(), 1) << "an ODBC string opens the ODBC page";
        EXPECT_EQ(Field(d, "OdbcUser")->text(), "bob");
        QLineEdit* source = Field(d, "OdbcSource");
        // The braces around the driver name are dropped in the string that comes out, which says
        // Driver=NoSuchDriver.
        gui::ReplaceText(source, "{NoSuchDriver}");
        gui::TypeInto(Field(d, "OdbcServer"), "db.local");
        gui::TypeInto(Field(d, "OdbcPassword"), "s3cret");
        // Reads the label straight after the click, so the test result must be filled in by the
        // time the click returns.
        QTest::mouseClick(d->findChild<QPushButton*>("TestButton"), Qt::LeftButton);
        tested = d->findChild<QLabel*>("TestResult")->text().toStdString();
        Screenshot(d, "control_data_link.png");
        Press(d, QDialogButtonBox::Ok);
    });
    VARIANT_BOOL result = 0;
    ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_NE(tested.find("failed"), std::string::npos) << tested;
    // The result label must not echo the typed password.
    EXPECT_EQ(tested.find("s3cret"), std::string::npos) << tested;
    // Handed out without the password; the kept key stays.
    EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()),
              "Driver=NoSuchDriver;Server=db.local;UID=bob;Timeout=5");
}

// The dialog shows a password masked on every page and keeps the one it was given unless the
// user changes it; a kept password is seen through "Persist Security Info=True", which makes
// the control hand the string out whole.
TEST_F(TDialogs, TheDataLinkDialogMasksThePasswordAndKeepsItUnlessChanged) {
    // The page index is 0 for SQLite, 1 for ODBC and 2 for raw text.
    const std::string demo = dbtest::DemoDatabase();
    struct {
        const char* How;
        std::string Given;
        int Page;
        std::function<void(QDialog*)> Act;
        std::string StringAfter;
    } cases[] = {
        {"raw text, password left as shown",
         "Provider=SQLite;Data Source=" + demo + ";Password=s3cret", 2,
         [&](QDialog* d) {
             QLineEdit* raw = Field(d, "RawText");
             // Whatever page the dialog opens on, the password value is shown as four asterisks.
             EXPECT_EQ(raw->text().toStdString(),
                       "Provider=SQLite;Data Source=" + demo + ";Password=****");
             QTest::mouseClick(raw, Qt::LeftButton);
             gui::KeyClick(raw, Qt::Key_End);
             // Appending Persist Security Info=True makes the getter return the string whole. That
             // exposes the kept s3cret and proves the asterisks were not written back as the
             // password.
             gui::KeyClicks(raw, ";Persist Security Info=True");
         },
         "Provider=SQLite;Data Source=" + demo + ";Password=s3cret;Persist Security Info=True"},
        {"raw text, password changed", "Provider=SQLite;Data Source=" + demo + ";Password=s3cret",
         2,
         [&](QDialog* d) {
             // The new password is typed in as a whole new text, so the string after holds n3w.
             gui::ReplaceText(Field(d, "RawText"),
                              QString::fromStdString("Provider=SQLite;Data Source=" + demo +
                                                     ";Password=n3w;Persist Security Info=True"));
         },
         "Provider=SQLite;Data Source=" + demo + ";Password=n3w;Persist Security Info=True"},
        {"sqlite page switched to the raw text",
         "Data Source=" + demo + ";Pwd='s3cret';Persist Security Info=True", 0,
         [&](QDialog* d) {
             // From the file field back to the kind box, and to its last kind.
             QLineEdit* file = Field(d, "SqliteFile");
             QTest::mouseClick(file, Qt::LeftButton);
             gui::KeyClick(file, Qt::Key_Tab, Qt::ShiftModifier);
             gui::KeyClick(d->findChild<QComboBox*>("KindBox"), Qt::Key_End);
             // Moving to the raw page rebuilds the text from the SQLite page, with the password
             // still masked.
             EXPECT_EQ(Field(d, "RawText")->text().toStdString(),
                       "Data Source=" + demo + ";Pwd=****;Persist Security Info=True");
         },
         "Data Source=" + demo + ";Pwd=s3cret;Persist Security Info=True"},
        {"odbc page, password left as shown",
         "DSN=nowhere;UID=bob;Password=s3cret;Persist Security Info=True", 1,
         [&](QDialog* d) {
             EXPECT_EQ(Field(d, "OdbcPassword")->text(), "****");
             gui::TypeInto(Field(d, "OdbcServer"), "db.local");
         },
         "DSN=nowhere;Server=db.local;UID=bob;PWD=s3cret;Persist Security Info=True"},
        {"odbc page, password changed", "DSN=nowhere;UID=bob;PWD=s3cret;Persist Security Info=True",
         1, [&](QDialog* d) { gui::ReplaceText(Field(d, "OdbcPassword"), "n3w"); },
         "DSN=nowhere;UID=bob;PWD=n3w;Persist Security Info=True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        // Each case writes its own string first, so the cases do not depend on each other.
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, c.Given), S_OK);
        std::string shown;
        TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
            EXPECT_EQ(d->findChild<QComboBox*>("KindBox")->currentIndex(), c.Page);
            // Collected before and after the action, so a password shown either at opening or
            // after the edit would be caught.
            shown = AllFieldTexts(d);
            c.Act(d);
            shown += AllFieldTexts(d);
            Press(d, QDialogButtonBox::Ok);
        });
        VARIANT_BOOL result = 0;
        ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        // The changed-password cases type n3w, so s3cret must never appear in any field at any
        // point.
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()), c.StringAfter);
    }
}

// A password may begin with "="; the string the dialog builds still reads back and connects.
TEST_F(TDialogs, TheDataLinkDialogConnectsWithAPasswordThatStartsWithEquals) {
    // Makes the SQLite ODBC driver available so the test button and Connect can really open
    // through ODBC.
    dbtest::RegisterOdbcDrivers();
    ASSERT_EQ(
        PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteOdbcConnectionString()),
        S_OK);
    std::string tested;
    TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
        // A password that begins with '=' is typed onto the ODBC page.
        gui::TypeInto(Field(d, "OdbcPassword"), "=Secret1");
        QTest::mouseClick(d->findChild<QPushButton*>("TestButton"), Qt::LeftButton);
        tested = d->findChild<QLabel*>("TestResult")->text().toStdString();
        Press(d, QDialogButtonBox::Ok);
    });
    VARIANT_BOOL result = 0;
    ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
    // The test button must report this exact text for the built string.
    EXPECT_EQ(tested, "Test connection succeeded.");
    // Connecting afterwards shows that the string the control kept still opens with this password.
    EXPECT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    EXPECT_TRUE(Connected());
}

// Pastes a text into a field as a user does (Ctrl+V): a NUL or ten thousand characters come
// no other way.
void PasteInto(QLineEdit* field, const QString& text) {
    // Replaces the clipboard contents with the text, which the Ctrl+V below then pastes.
    QApplication::clipboard()->setText(text);
    QTest::mouseClick(field, Qt::LeftButton);
    // Ctrl+A selects the whole field so the paste replaces its text instead of inserting into it.
    gui::KeyClick(field, Qt::Key_A, Qt::ControlModifier);
    gui::KeyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// A field's text replaced as a user does it: all selected, deleted, the new text typed.
void Retype(QLineEdit* field, const QString& text) {
    // Clicking first gives the field focus so the key clicks reach it.
    QTest::mouseClick(field, Qt::LeftButton);
    gui::KeyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Delete removes the selection. An empty text then types nothing and leaves the field empty.
    gui::KeyClick(field, Qt::Key_Delete);
    gui::KeyClicks(field, text);
}

// The dialog's pages by keys: from the file field (the page a demo string opens on) back to
// the kind box, and down its list.
void ChooseKind(QDialog* d, int page) {
    // The check that it starts on page 0 holds because every case's host is given the demo SQLite
    // string.
    auto* kind = d->findChild<QComboBox*>("KindBox");
    ASSERT_EQ(kind->currentIndex(), 0);
    QLineEdit* file = Field(d, "SqliteFile");
    QTest::mouseClick(file, Qt::LeftButton);
    // Shift+Tab moves the focus from the file field back to the kind box.
    gui::KeyClick(file, Qt::Key_Tab, Qt::ShiftModifier);
    // Home goes to index 0, then Down is pressed once per page index, so page 0 needs no Down.
    gui::KeyClick(kind, Qt::Key_Home);
    for (int i = 0; i < page; ++i) gui::KeyClick(kind, Qt::Key_Down);
    ASSERT_EQ(kind->currentIndex(), page);
}

// Every case starts on a control connected to the demo database and showing a query; the
// user picks a page, fills it in and presses OK. A refused string keeps the dialog open with
// what was typed and changes nothing; an accepted one keeps the query through the change, and
// Connect then tells the truth about Connected.
TEST_F(TDialogs, TheDataLinkDialogRefusesWhatCannotConnectAndKeepsTheQuery) {
    // A fresh temporary directory for this test's files, removed at the end.
    const std::filesystem::path dir = dbtest::MakeTempDir("tessaly-link-cases-");
    const std::string empty = (dir / "empty.db").string();
    // Creates a zero-byte file; the table expects a string naming it to be accepted and to
    // connect.
    std::ofstream(empty).close();
    // A NUL inside the text can only get into the field by pasting, so its case uses the "paste:"
    // prefix.
    const QString nul = QStringLiteral("Data Source=a") + QChar(0) + QStringLiteral("b.db");
    struct {
        const char* How;
        int Page;
        std::vector<std::pair<const char*, QString>> Fields;  // typed, or pasted ("paste:")
        // Null marks a string that the dialog accepts.
        const char* Refusal;  // part of the message; none when accepted
        // Only checked for accepted strings: whether Connect then succeeds.
        bool Connects;
    } cases[] = {
        {"raw: no key", 2, {{"RawText", "kkkk"}}, "malformed at character 1", false},
        {"raw: ten thousand characters",
         2,
         {{"paste:RawText", QString(10000, QChar('k'))}},
         "malformed",
         false},
        {"raw: an unclosed quote", 2, {{"RawText", "Data Source='abc"}}, "not closed", false},
        {"raw: a NUL", 2, {{"paste:RawText", nul}}, "NUL", false},
        {"raw: an empty text", 2, {{"RawText", ""}}, "empty", false},
        {"raw: the demo database by its provider",
         2,
         {{"RawText", QString::fromStdString("Provider=SQLite;" + SqliteConnectionString())}},
         nullptr,
         true},
        {"raw: a file that is not there",
         2,
         {{"RawText", QString::fromStdString("Data Source=" + (dir / "gone.db").string())}},
         nullptr,
         false},
        {"file: none", 0, {{"SqliteFile", ""}}, "empty", false},
        {"file: a blank path", 0, {{"SqliteFile", "   "}}, "names no Data Source", false},
        {"file: an empty database file",
         0,
         {{"SqliteFile", QString::fromStdString(empty)}},
         nullptr,
         true},
        {"odbc: only a port", 1, {{"OdbcPort", "5432"}}, "names no Driver or DSN", false},
        {"odbc: a port that is no number",
         1,
         {{"OdbcSource", "{SQLite3}"},
          {"OdbcDatabase", QString::fromStdString(dbtest::DemoDatabase())},
          {"OdbcPort", "abc"}},
         "Port is not a number",
         false},
        {"odbc: the demo database",
         1,
         {{"OdbcSource", "{SQLite3}"},
          {"OdbcDatabase", QString::fromStdString(dbtest::DemoDatabase())}},
         nullptr,
         true},
        {"odbc: a driver that is not there", 1, {{"OdbcSource", "{NoSuchDriver}"}}, nullptr, false},
    };
    // The form get_SQL hands back for the loaded query, with its keywords capitalised.
    const std::string query = "Select c.name From customers c";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        // A new host for every case, so one case's changed or failed string cannot carry over to
        // the next.
        auto host = MakeHost();
        ComPtr<ITessalyX> x = host->As<ITessalyX>();
        ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()),
                  S_OK);
        ASSERT_EQ(x->Connect(), S_OK);
        // The count is taken before put_SQL so the wait below only succeeds on the new statement's
        // event.
        const int loads = host->Sink().Count(DISPID_OnSQLChanged);
        ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_SQL, "select c.name from customers c"), S_OK);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return host->Sink().Count(DISPID_OnSQLChanged) > loads; }, 3000));

        // Set up before the dialog opens so the refusal box raised on OK is caught and recorded.
        TMessageBoxCloser boxes;
        bool stayedOpen = false;
        std::vector<QString> kept;
        TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
            ChooseKind(d, c.Page);
            for (const auto& [name, text] : c.Fields) {
                const bool paste = std::string_view(name).starts_with("paste:");
                // For a pasted field the name after the six-character "paste:" prefix is the
                // object name.
                QLineEdit* field = Field(d, paste ? name + 6 : name);
                if (paste)
                    PasteInto(field, text);
                else
                    Retype(field, text);
            }
            Press(d, QDialogButtonBox::Ok);
            // A refused string keeps the dialog open, so visibility after OK tells refusal from
            // acceptance.
            stayedOpen = d->isVisible();
            // Read after OK so the test can check that a refusal keeps what was typed.
            for (const auto& [name, text] : c.Fields)
                kept.push_back(
                    Field(d, std::string_view(name).starts_with("paste:") ? name + 6 : name)
                        ->text());
            // Closes a dialog that refused the string so EditConnectionString can return.
            if (stayedOpen) Press(d, QDialogButtonBox::Cancel);
        });
        VARIANT_BOOL changed = 7;
        ASSERT_EQ(x->EditConnectionString(&changed), S_OK) << LastErrorDescription();
        ASSERT_TRUE(driver.Done);
        VARIANT_BOOL connected = 0;
        if (c.Refusal) {
            EXPECT_TRUE(stayedOpen);
            // A refusal shows exactly one message box.
            ASSERT_EQ(boxes.Texts.size(), 1u);
            EXPECT_NE(boxes.Texts[0].find(c.Refusal), std::string::npos) << boxes.Texts[0];
            for (size_t i = 0; i < c.Fields.size(); ++i)
                EXPECT_EQ(kept[i], c.Fields[i].second) << c.Fields[i].first;
            EXPECT_EQ(changed, VARIANT_FALSE);
            // A refused string leaves the control's string and connection as they were.
            EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, x.Get()), SqliteConnectionString());
            x->get_Connected(&connected);
            EXPECT_TRUE(connected) << "a refused string changes nothing";
        } else {
            EXPECT_FALSE(stayedOpen);
            EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
            EXPECT_EQ(changed, VARIANT_TRUE);
            x->get_Connected(&connected);
            // An accepted string disconnects the control, whether or not the new string can open.
            EXPECT_FALSE(connected);
            // The query survives the change even while the control is closed.
            EXPECT_EQ(Str(&ITessalyX::get_SQL, x.Get()), query) << "kept while disconnected";
            // Counted before Connect so a successful open can be told apart by its new
            // OnSQLChanged event.
            const int before = host->Sink().Count(DISPID_OnSQLChanged);
            const HRESULT hr = x->Connect();
            EXPECT_EQ(SUCCEEDED(hr), c.Connects) << LastErrorDescription();
            x->get_Connected(&connected);
            // The Connected property must agree with the HRESULT that Connect just returned.
            EXPECT_EQ(connected != 0, SUCCEEDED(hr)) << "Connected matches Connect";
            // After a successful open, the query is read again against the new database once its
            // metadata is there.
            if (SUCCEEDED(hr)) {
                // Read again against the new database once its metadata is there.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return host->Sink().Count(DISPID_OnSQLChanged) > before; }, 3000));
            }
            EXPECT_EQ(Str(&ITessalyX::get_SQL, x.Get()), query);
        }
        // In every case, refused or accepted, the query ends up unchanged.
        EXPECT_EQ(Str(&ITessalyX::get_SQL, x.Get()), query);
    }
    // Deletes the temporary directory and the files the cases created in it.
    std::filesystem::remove_all(dir);
}

// The control is disconnected first because a login is only asked for when Connect opens the
// database.
TEST_F(TDialogs, TheLoginDialogIsUsedForOneOpenAndKeptNowhere) {
    ASSERT_EQ(X->Disconnect(), S_OK);
    ASSERT_EQ(X->put_LoginPrompt(VARIANT_TRUE), S_OK);
    {
        // The user name and password are typed into the login dialog for this one open.
        TDialogDriver driver("LoginDialog", [](QDialog* d) {
            gui::TypeInto(Field(d, "UserName"), "alice");
            gui::TypeInto(Field(d, "Password"), "hunter2");
            Press(d, QDialogButtonBox::Ok);
        });
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        EXPECT_TRUE(Connected());
        // The password typed at login never shows in the string the control hands out.
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()).find("hunter2"), std::string::npos);
    }
    ASSERT_EQ(X->Disconnect(), S_OK);
    {
        // The login dialog appears again on the second Connect, so the password from the first
        // open was not kept.
        TDialogDriver driver("LoginDialog",
                             [](QDialog* d) { Press(d, QDialogButtonBox::Cancel); });
        // Cancelling the login fails Connect with a negative HRESULT.
        EXPECT_LT(X->Connect(), 0) << "a cancelled login fails the call";
        EXPECT_TRUE(driver.Done);
        EXPECT_FALSE(Connected());
    }
}

}  // namespace
