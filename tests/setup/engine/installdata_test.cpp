// Tests of the installation state: version texts, the mode chosen from the registry record, the
// defaults, and the start of the program.
#include <sstream>

#include "setup/engine/InstallData.h"
#include "setup_fixture.h"

using namespace tessaly::setup;
using tessaly::registry::Root;

// Each case runs Parse on one text and checks four things: the returned flag, the number groups,
// the trimmed edition word and the shown form. A failed parse leaves the groups empty, which shows
// as "..". Every case shows Professional for an edition word that begins with "pro" in any case,
// and Standard otherwise.
TEST(Version, ParsesGroupsAndEdition) {
    // The fields are the text given to Parse, the expected return of Parse, NumberString,
    // EditionText and ToString.
    struct Case {
        const char* id;
        const char* text;
        bool ok;
        const char* numbers;
        const char* edition;
        const char* shown;
    };
    const Case cases[] = {
        {"four-groups", "3.0.1.17", true, "3.0.1.17", "", "3.0.1.17 Standard Edition"},
        {"edition-pro", "2.4.0 Professional", true, "2.4.0", "Professional",
         "2.4.0 Professional Edition"},
        {"edition-case", "2.4.0 pROfi", true, "2.4.0", "pROfi", "2.4.0 Professional Edition"},
        {"other-edition", "2.4.0   Standard  ", true, "2.4.0", "Standard",
         "2.4.0 Standard Edition"},
        {"dots-skipped", "1..2.3", true, "1.2.3", "", "1.2.3 Standard Edition"},
        {"blank-ends-groups", "1.2.3 4", true, "1.2.3", "4", "1.2.3 Standard Edition"},
        {"1.1.2-is-1.0.0", "1.1.2 Pro", true, "1.0.0", "Pro", "1.0.0 Professional Edition"},
        {"two-groups", "1.2 Pro", false, "..", "", ".. Standard Edition"},
        {"letters", "v1.2.3", false, "..", "", ".. Standard Edition"},
    };
    for (const auto& c : cases) {
        // All cases share one test, so the trace names the case that failed.
        SCOPED_TRACE(c.id);
        TVersion v;
        // The cases show the rules. Fewer than three groups or a leading letter fails. Empty
        // groups ("1..2.3") are skipped. A blank ends the numbers, so in "1.2.3 4" the "4" becomes
        // the edition word.
        EXPECT_EQ(v.Parse(c.text), c.ok);
        EXPECT_EQ(v.NumberString(), c.numbers);
        EXPECT_EQ(v.EditionText, c.edition);
        EXPECT_EQ(v.ToString(), c.shown);
    }
    // The constructor shows 1.1.2 as 1.0.0 too, with an edition word that maps to Standard.
    EXPECT_EQ(TVersion("1.1.2 x").ToString(), TVersion("1.0.0 x").ToString());
    // Unlike Parse, the constructor throws on an empty or whitespace-only text, with the message
    // "Bad version string".
    for (const char* bad : {"", "  \t\r\n"}) {
        try {
            TVersion v(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Bad version string");
        }
    }
}

// The fixture adds Record, which writes the installed-state record under kRegistryKey in
// LocalMachine.
class InstallDataTest : public SetupWorld {
protected:
    // The key is always created. A null argument leaves that value out, so a test can model a
    // record without InstallDir, StartFolder or InstalledVersion.
    void Record(const char* dir, const char* start, const char* version) {
        Reg().Update(Root::LocalMachine, [&](tessaly::registry::Hive& h) {
            h.CreateKey(kRegistryKey);
            if (dir) h.SetString(kRegistryKey, "InstallDir", dir);
            if (start) h.SetString(kRegistryKey, "StartFolder", start);
            if (version) h.SetString(kRegistryKey, "InstalledVersion", version);
        });
    }
};

// With no record, the mode is 0 and the defaults apply. ProgramFolders keeps only folders under
// programsPath, sorted and without dot-names or plain files: Zeta, Alpha and .hidden give Alpha,
// Zeta.
TEST_F(InstallDataTest, NoRecordMeansANewInstallWithTheDefaults) {
    std::filesystem::create_directories(env_.programsPath / "Zeta");
    std::filesystem::create_directories(env_.programsPath / "Alpha");
    std::filesystem::create_directories(env_.programsPath / ".hidden");
    Write(env_.programsPath / "file.desktop", "");
    // The second argument is the command line, and "--lang=de" ends up in Options.Lang.
    TInstallData d(env_, {"--lang=de"});
    EXPECT_EQ(d.Mode, 0);
    EXPECT_FALSE(d.Installed);
    EXPECT_FALSE(d.Succeeded);
    EXPECT_EQ(d.InstallDir, (env_.installRoot / "Dorvane" / "Tessaly ActiveX").string());
    EXPECT_EQ(d.StartFolder, "Dorvane/Tessaly ActiveX Edition");
    EXPECT_EQ(d.NewVersion.ToString(), "2.4.0 Professional Edition");
    EXPECT_EQ(d.ProgramsPath, env_.programsPath.string());
    EXPECT_EQ(d.ProgramFolders, (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_EQ(d.Options.Lang, "de");
    EXPECT_EQ(d.OcxPath(), d.InstallDir + "/TessalyXControls.ocx");
}

TEST_F(InstallDataTest, TheRecordChoosesUpdateOrReinstall) {
    struct Case {
        const char* id;
        const char* dir;
        const char* start;
        const char* version;
        int mode;
        const char* expectDir;  // null: the default
        const char* expectStart;
    };
    // Mode is 2 when the stored version shows the same as NewVersion. It is 1 when the number, the
    // build or the edition differs, and 0 when InstallDir is empty. Even with mode 0 the stored
    // StartFolder is taken ("Kept").
    const Case cases[] = {
        {"same-version", "/opt/else", "My\\Menu", "2.4.0 Professional Edition", 2, "/opt/else",
         "My\\Menu"},
        {"older-version", "/opt/else", "M", "2.3.9 Professional Edition", 1, "/opt/else", "M"},
        {"build-differs", "/opt/else", "M", "2.4.0.1 Professional", 1, "/opt/else", "M"},
        {"edition-differs", "/opt/else", "M", "2.4.0 Standard", 1, "/opt/else", "M"},
        // The stored text is compared in its shown form: the edition word's case is not kept.
        {"edition-case", "/opt/else", "M", "2.4.0 PROFESSIONAL", 2, "/opt/else", "M"},
        {"empty-dir", "", "Kept", "2.4.0 Professional Edition", 0, nullptr, "Kept"},
        {"no-start-folder", "/opt/x", nullptr, "2.4.0 Professional", 2, "/opt/x",
         "Dorvane/Tessaly ActiveX Edition"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case starts from no record, so no value of the previous case carries over.
        Reg().DeleteTree(Root::LocalMachine, kRegistryKey);
        Record(c.dir, c.start, c.version);
        TInstallData d(env_, {});
        EXPECT_EQ(d.Mode, c.mode);
        // Installed and InstalledVersion follow Mode: both are set only for modes 1 and 2.
        EXPECT_EQ(d.Installed, c.mode != 0);
        EXPECT_EQ(d.InstallDir, c.expectDir ? std::string(c.expectDir)
                                            : (env_.installRoot / "Dorvane" / "Tessaly ActiveX")
                                                  .string());
        EXPECT_EQ(d.StartFolder, c.expectStart);
        EXPECT_EQ(d.InstalledVersion.has_value(), c.mode != 0);
    }
}

TEST_F(InstallDataTest, SaveToRegistryWritesOrDeletesTheRecord) {
    TInstallData d(env_, {});
    d.InstallDir = "/opt/t";
    d.StartFolder = "A\\B";
    d.Installed = true;
    // With Installed set, the three values are written in this order. InstalledVersion is the
    // shown form of NewVersion, not the version of an earlier record.
    d.SaveToRegistry();
    EXPECT_EQ(Reg().ValueNames(Root::LocalMachine, kRegistryKey),
              (std::vector<std::string>{"InstallDir", "StartFolder", "InstalledVersion"}));
    EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstalledVersion"),
              "2.4.0 Professional Edition");
    // A new state reads the saved record back, and the matching version gives mode 2.
    TInstallData again(env_, {});
    EXPECT_EQ(again.Mode, 2);
    EXPECT_EQ(again.InstallDir, "/opt/t");
    again.Installed = false;
    // With Installed false, SaveToRegistry deletes only the record key.
    again.SaveToRegistry();
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    EXPECT_TRUE(Reg().KeyExists(Root::LocalMachine, "Software\\Dorvane"));  // parents stay
}

// StartSetup reports failure in SetupStart rather than by throwing: exitNow is set, exitCode is 1,
// the message is in error and data is null.
TEST_F(InstallDataTest, StartSetupEndsWithAMessageWhenTheStateCannotBeMade) {
    struct Case {
        const char* id;
        std::function<void()> arrange;
        const char* message;
    };
    // pkg exists only when a case makes it. "no-version-file" gives a package folder with no
    // version file in it.
    std::filesystem::path pkg = root_ / "pkg";
    const Case cases[] = {
        {"record-without-version", [&] { Record("/opt/x", "S", nullptr); }, "Bad version string"},
        {"record-with-blank-version", [&] { Record("/opt/x", "S", "  "); }, "Bad version string"},
        {"no-version-file", [&] { std::filesystem::create_directories(pkg); },
         "Cannot open file"},
        {"blank-version-file", [&] { Write(pkg / "version", " \n"); }, "Bad version string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Reg().DeleteTree(Root::LocalMachine, kRegistryKey);
        std::filesystem::remove_all(pkg);
        c.arrange();
        InstallEnvironment env = env_;
        // Otherwise env keeps the fixture's packageDir.
        if (std::filesystem::exists(pkg)) env.packageDir = pkg;
        const char* argv[] = {"setup"};
        std::ostringstream out;
        std::istringstream in;
        SetupStart s = StartSetup(1, argv, out, in, env);
        EXPECT_TRUE(s.exitNow);
        EXPECT_EQ(s.exitCode, 1);
        EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
        EXPECT_EQ(s.data, nullptr);
    }
    // A good start hands the state on; help ends before the state is made.
    Reg().DeleteTree(Root::LocalMachine, kRegistryKey);
    // argc limits what StartSetup reads. With 1 the "-h" is never seen, so a state is made. With 2
    // the help ends the start with code 1 and an empty error.
    const char* argv[] = {"setup", "-h"};
    std::ostringstream out;
    std::istringstream in;
    SetupStart s = StartSetup(1, argv, out, in, env_);
    ASSERT_FALSE(s.exitNow) << s.error;
    EXPECT_EQ(s.data->Mode, 0);
    s = StartSetup(2, argv, out, in, env_);
    EXPECT_TRUE(s.exitNow);
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_EQ(s.error, "");
}
