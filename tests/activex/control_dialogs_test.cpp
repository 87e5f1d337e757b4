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
