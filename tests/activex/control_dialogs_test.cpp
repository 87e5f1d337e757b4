// The connection dialogs driven as a user would: the data-link dialog cancelled, confirmed
// unchanged and changed (typing into its fields), and the login dialog filled in or
// cancelled, with the password never showing in what the control hands out.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "db_test_support.h"
#include "gui_input.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;
using dbtest::SqliteConnectionString;

void Press(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

QLineEdit* Field(QDialog* dialog, const char* name) {
    auto* e = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_TRUE(e) << name;
    return e;
}

// Every text the dialog's fields hold, for looking for a password in them.
std::string AllFieldTexts(QDialog* dialog) {
    std::string all;
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) all += e->text().toStdString() + "\n";
    return all;
}

struct TDialogs : TControlFixture {
    void SetUp() override {
        TControlFixture::SetUp();
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
        ASSERT_EQ(X->Connect(), S_OK);
    }
    bool Connected() {
        VARIANT_BOOL b = 0;
        X->get_Connected(&b);
        return b != 0;
    }
};

TEST_F(TDialogs, TheDataLinkDialogChangesTheStringOnlyWhenTheUserDoes) {
    const std::string other = dbtest::MakeTempDir("tessaly-link-").string() + "/other.db";
    struct {
        const char* How;
        std::function<void(QDialog*)> Act;
        VARIANT_BOOL Result;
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
             EXPECT_EQ(file->text().toStdString(), dbtest::DemoDatabase());
             gui::ReplaceText(file, QString::fromStdString(other));
             Press(d, QDialogButtonBox::Ok);
         },
         VARIANT_TRUE, false, "Data Source=" + other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        TDialogDriver driver("DataLinkDialog", c.Act);
        VARIANT_BOOL result = 7;
        ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(Connected(), c.ConnectedAfter);
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()), c.StringAfter);
    }
}

TEST_F(TDialogs, TheDataLinkDialogBuildsAnOdbcStringAndTestsIt) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, "DSN=nowhere;UID=bob;Timeout=5"),
              S_OK);
    std::string tested;
    TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
        auto* kind = d->findChild<QComboBox*>("KindBox");
        EXPECT_EQ(kind->currentIndex(), 1) << "an ODBC string opens the ODBC page";
        EXPECT_EQ(Field(d, "OdbcUser")->text(), "bob");
        QLineEdit* source = Field(d, "OdbcSource");
        gui::ReplaceText(source, "{NoSuchDriver}");
        gui::TypeInto(Field(d, "OdbcServer"), "db.local");
        gui::TypeInto(Field(d, "OdbcPassword"), "s3cret");
        QTest::mouseClick(d->findChild<QPushButton*>("TestButton"), Qt::LeftButton);
        tested = d->findChild<QLabel*>("TestResult")->text().toStdString();
        Screenshot(d, "control_data_link.png");
        Press(d, QDialogButtonBox::Ok);
    });
    VARIANT_BOOL result = 0;
    ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_NE(tested.find("failed"), std::string::npos) << tested;
    EXPECT_EQ(tested.find("s3cret"), std::string::npos) << tested;
    // Handed out without the password; the kept key stays.
    EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()),
              "Driver=NoSuchDriver;Server=db.local;UID=bob;Timeout=5");
}

// The dialog shows a password masked on every page and keeps the one it was given unless the
// user changes it; a kept password is seen through "Persist Security Info=True", which makes
// the control hand the string out whole.
TEST_F(TDialogs, TheDataLinkDialogMasksThePasswordAndKeepsItUnlessChanged) {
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
             EXPECT_EQ(raw->text().toStdString(),
                       "Provider=SQLite;Data Source=" + demo + ";Password=****");
             QTest::mouseClick(raw, Qt::LeftButton);
             gui::KeyClick(raw, Qt::Key_End);
             gui::KeyClicks(raw, ";Persist Security Info=True");
         },
         "Provider=SQLite;Data Source=" + demo + ";Password=s3cret;Persist Security Info=True"},
        {"raw text, password changed", "Provider=SQLite;Data Source=" + demo + ";Password=s3cret",
         2,
         [&](QDialog* d) {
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
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, c.Given), S_OK);
        std::string shown;
        TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
            EXPECT_EQ(d->findChild<QComboBox*>("KindBox")->currentIndex(), c.Page);
            shown = AllFieldTexts(d);
            c.Act(d);
            shown += AllFieldTexts(d);
            Press(d, QDialogButtonBox::Ok);
        });
        VARIANT_BOOL result = 0;
        ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()), c.StringAfter);
    }
}

// A password may begin with "="; the string the dialog builds still reads back and connects.
TEST_F(TDialogs, TheDataLinkDialogConnectsWithAPasswordThatStartsWithEquals) {
    dbtest::RegisterOdbcDrivers();
    ASSERT_EQ(
        PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteOdbcConnectionString()),
        S_OK);
    std::string tested;
    TDialogDriver driver("DataLinkDialog", [&](QDialog* d) {
        gui::TypeInto(Field(d, "OdbcPassword"), "=Secret1");
        QTest::mouseClick(d->findChild<QPushButton*>("TestButton"), Qt::LeftButton);
        tested = d->findChild<QLabel*>("TestResult")->text().toStdString();
        Press(d, QDialogButtonBox::Ok);
    });
    VARIANT_BOOL result = 0;
    ASSERT_EQ(X->EditConnectionString(&result), S_OK) << LastErrorDescription();
    EXPECT_EQ(tested, "Test connection succeeded.");
    EXPECT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    EXPECT_TRUE(Connected());
}

TEST_F(TDialogs, TheLoginDialogIsUsedForOneOpenAndKeptNowhere) {
    ASSERT_EQ(X->Disconnect(), S_OK);
    ASSERT_EQ(X->put_LoginPrompt(VARIANT_TRUE), S_OK);
    {
        TDialogDriver driver("LoginDialog", [](QDialog* d) {
            gui::TypeInto(Field(d, "UserName"), "alice");
            gui::TypeInto(Field(d, "Password"), "hunter2");
            Press(d, QDialogButtonBox::Ok);
        });
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        EXPECT_TRUE(Connected());
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()).find("hunter2"), std::string::npos);
    }
    ASSERT_EQ(X->Disconnect(), S_OK);
    {
        TDialogDriver driver("LoginDialog",
                             [](QDialog* d) { Press(d, QDialogButtonBox::Cancel); });
        EXPECT_LT(X->Connect(), 0) << "a cancelled login fails the call";
        EXPECT_TRUE(driver.Done);
        EXPECT_FALSE(Connected());
    }
}

}  // namespace
