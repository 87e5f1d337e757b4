// Tests of the pieces the install sequences rest on: the manifest's and the run journal's text
// forms, which must refuse any entry that would lead a removal out of its folder, and the
// operating-system line.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "setup/engine/Compile.h"
#include "setup/engine/Journal.h"
#include "setup/engine/Manifest.h"

using namespace tessaly::setup;
namespace fs = std::filesystem;

// Serialize followed by Parse must give back every field unchanged, each list in the same order,
// including a file name with blanks and registry names holding backslashes.
TEST(Manifest, RoundTripsAndRefusesEntriesThatLeaveTheirFolder) {
    Manifest m;
    m.createdLevels = 2;
    m.menuBase = "/home/u/.local/share/applications";
    m.files = {"TessalyXControls.ocx", "Help/DuROD.HLP", "name with blanks.txt"};
    m.folders = {"Help"};
    m.shortcuts = {"Dorvane/Tessaly ActiveX Edition/Tessaly Web Site.desktop"};
    m.menuFolders = {"Dorvane", "Dorvane/Tessaly ActiveX Edition"};
    m.registryParents = {"Software", "Software\\Dorvane"};
    Manifest back = Manifest::Parse(m.Serialize(), "mem");
    EXPECT_EQ(back.createdLevels, 2);
    EXPECT_EQ(back.menuBase, m.menuBase);
    EXPECT_EQ(back.files, m.files);
    EXPECT_EQ(back.folders, m.folders);
    EXPECT_EQ(back.shortcuts, m.shortcuts);
    EXPECT_EQ(back.menuFolders, m.menuFolders);
    EXPECT_EQ(back.registryParents, m.registryParents);

    // Each of these must make Parse throw. A ".." part steps out of the folder, and so does one
    // split by backslashes as in "a\..\b". A leading "/" or "\" makes a path absolute. A "." part
    // or an empty part ("a//b") is refused. "B" is refused with a relative base, "X" is an unknown
    // letter, "R" takes no word, a bare "F" has no path, and "Fno-blank" has no blank after its
    // letter.
    const char* bad[] = {
        "F ../outside",     "F /etc/passwd",     "S a/../../x.desktop", "D ./a",
        "M a//b",           "F a\\..\\b",        "B relative/base",     "X what",
        "F",                "R many",            "Fno-blank",           "F \\abs",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // The "# c" line comes first, so the throw shows that a comment line is taken and the
        // entry after it is refused.
        EXPECT_THROW(Manifest::Parse(std::string("# c\n") + line + "\n", "/i/.tessaly-manifest"),
                     std::runtime_error);
    }
    // ".." and "." are refused only as a whole path part; "..a", "b.." and ".hidden" are ordinary
    // names.
    for (const char* ok : {"a", "a/b.c", "..a/b..", ".hidden/x"}) EXPECT_TRUE(IsSafeRelativePath(ok));
}

// The installation's id and each file's size and hash come back as written; a list written
// before ids and hashes ("F" lines, no id) still reads, its files without a content record.
TEST(Manifest, KeepsTheIdAndWhatEachFileHeldAndReadsOlderLists) {
    Manifest m;
    m.id = NewInstallationId();
    // Two calls must give different ids, so the id is not a fixed value.
    EXPECT_NE(m.id, NewInstallationId());
    m.files = {"TessalyXControls.ocx", "name with blanks 12 34.txt"};
    // The hash field is 64 characters long; a 63-character one is refused below.
    const std::string hash(64, 'a');
    m.contents["TessalyXControls.ocx"] = {52959800, hash};
    m.contents["name with blanks 12 34.txt"] = {0, std::string(64, '0')};
    const std::string text = m.Serialize();
    // The text holds the id as "I <id>" and each file's record as "P <size> <hash> <path>". The
    // path is the rest of the line, so blanks and digits in a name survive.
    EXPECT_NE(text.find("I " + m.id + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("P 52959800 " + hash + " TessalyXControls.ocx\n"), std::string::npos);
    const Manifest back = Manifest::Parse(text, "mem");
    EXPECT_EQ(back.id, m.id);
    EXPECT_EQ(back.files, m.files);
    EXPECT_EQ(back.contents, m.contents);

    const Manifest older = Manifest::Parse(
        "# Tessaly install manifest: what this installation placed\nR 1\nD Help\n"
        "F TessalyXControls.ocx\nF Help/DuROD.html\nC CLSID\\{x}\n",
        "older");
    EXPECT_EQ(older.id, "");
    EXPECT_EQ(older.files, (std::vector<std::string>{"TessalyXControls.ocx", "Help/DuROD.html"}));
    EXPECT_TRUE(older.contents.empty());

    // Each must throw. That covers a short id, 32 'G' characters (so length alone does not make an
    // id), a P line with no path, a size that is not a number, a 63-character hash, a path leaving
    // the folder, and two blanks before the hash.
    for (const std::string& line :
         std::vector<std::string>{"I short", "I " + std::string(32, 'G'), "P 12 " + hash, "P x " + hash + " a",
          "P 12 " + hash.substr(1) + " a", "P 12 " + hash + " ../a", "P 12  " + hash + " a"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(Manifest::Parse("# c\n" + line + "\n", "/i/.tessaly-manifest"),
                     std::runtime_error);
    }
}

TEST(Manifest, ALinkInItsPlaceIsRefusedNotRead) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / "manifest-link";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "elsewhere") << "F TessalyXControls.ocx\n";
    // The link's target holds a valid list, yet Load must throw rather than follow the link.
    fs::create_symlink(dir / "elsewhere", dir / kManifestName);
    Manifest m;
    EXPECT_THROW(Manifest::Load(dir, m), std::runtime_error);
    fs::remove(dir / kManifestName);
    // With no manifest there, Load returns false instead of throwing.
    EXPECT_FALSE(Manifest::Load(dir, m));
    fs::remove_all(dir);
}

TEST(Journal, ReadsWhatAKilledRunWroteAndRefusesDamage) {
    // The last line was cut off by the kill: it is left out, the rest is taken.
    TJournalRecord r = TJournalRecord::Parse(
        "# journal\nA install\nI /opt/t\nO .tessaly-old-ab12\nm Help/x.html\ng\nC\nf Demos/cu",
        "/state/setup-journal");
    EXPECT_EQ(r.kind, TJournalRecord::Kind::Install);
    EXPECT_EQ(r.installDir, "/opt/t");
    EXPECT_EQ(r.backupName, ".tessaly-old-ab12");
    EXPECT_EQ(r.moved, std::vector<std::string>{"Help/x.html"});
    EXPECT_TRUE(r.registrationTried);
    EXPECT_TRUE(r.committed);
    EXPECT_TRUE(r.files.empty());

    struct Case {
        const char* id;
        const char* text;
        const char* message;
    };
    // Each damaged journal must throw, and the message must name both the journal's path and the
    // line (counted from 1) of the bad entry. The damage covers a path leaving its folder, an
    // unknown letter, a work folder named "my-folder", and a relative install folder.
    const Case cases[] = {
        {"path-leaves", "A install\nI /opt/t\nf ../../etc/passwd\n", "line 3"},
        {"unknown-entry", "A install\nQ what\n", "line 2"},
        {"foreign-work-folder", "A install\nI /opt/t\nN my-folder\n", "line 3"},
        {"relative-folder", "A uninstall\nI opt/t\n", "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        try {
            TJournalRecord::Parse(c.text, "/state/setup-journal");
            // Reaching here means Parse took damaged text.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("/state/setup-journal"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Journal, OneThatNamesNoFolderYetIsDiscarded) {
    // A kill before or during the first write: the run changed nothing.
    for (const char* text : {"", "# journal\n", "# journal\nA install\n", "A install\nI /opt/t",
                             "I /opt/t\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TJournalRecord::Parse(text, "j").kind, TJournalRecord::Kind::None);
    }
    // The process id in the folder name keeps test processes run side by side apart.
    const fs::path dir = fs::temp_directory_path() / ("journal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "setup-journal") << "# journal\nA install\n";
    // Load gives an empty optional for such a file.
    EXPECT_FALSE(TJournal::Load(dir / "setup-journal"));
    fs::remove_all(dir);
}

TEST(Journal, ALineCutByAKillIsDroppedNotCompletedByTheNextEntry) {
    const fs::path dir = fs::temp_directory_path() / ("journal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = TJournal::FileIn(dir);
    {
        TJournal j;
        j.Begin(file, "install", "/opt/t");
        // Leaving the block ends j before the cut line is appended to the file.
        j.Note('f', "Demos/cut.sql");
    }
    // The kill cut the next entry short.
    std::ofstream(file, std::ios::app) << "f Demos/cu";
    std::optional<TJournalRecord> r = TJournal::Load(file);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->files, std::vector<std::string>{"Demos/cut.sql"});
    {
        TJournal j;
        // Resume carries on from the loaded record. Had the note simply been appended, the file
        // would end "f Demos/cud Help", and the test demands that files keep only "Demos/cut.sql"
        // while folders gets "Help".
        j.Resume(file, *r);
        j.Note('d', "Help");
    }
    r = TJournal::Load(file);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->files, std::vector<std::string>{"Demos/cut.sql"});
    EXPECT_EQ(r->folders, std::vector<std::string>{"Help"});
    fs::remove_all(dir);
}

TEST(OsLine, NamesKnownSystemsOnly) {
    struct Case {
        int platform, major, minor, build;
        const char* sp;
        const char* line;
    };
    // Platform 1 with major 4 is named by minor: 0 gives 95, 10 and 89 give 98, 90 gives ME, and
    // 91 gives nothing. Platform 2 is named for 4.0, 5.0 and 5.1 only. Platform 3 uses the text as
    // the distribution name. The form is "name sp (major.minor.build)", so an empty sp leaves two
    // blanks.
    const Case cases[] = {
        {1, 4, 0, 950, "", "Windows 95  (4.0.950)"},
        {1, 4, 10, 2222, "A", "Windows 98 A (4.10.2222)"},
        {1, 4, 89, 1, "", "Windows 98  (4.89.1)"},
        {1, 4, 90, 3000, "", "Windows ME  (4.90.3000)"},
        {1, 4, 91, 1, "", ""},
        {2, 4, 0, 1381, "Service Pack 6", "Windows NT4 Service Pack 6 (4.0.1381)"},
        {2, 5, 0, 2195, "Service Pack 4", "Windows 2000 Service Pack 4 (5.0.2195)"},
        {2, 5, 1, 2600, "Service Pack 2", "Windows XP Service Pack 2 (5.1.2600)"},
        {2, 5, 2, 3790, "", ""},
        {2, 6, 0, 6000, "", ""},
        {3, 6, 1, 0, "Debian GNU/Linux 12 (bookworm)", "Linux Debian GNU/Linux 12 (bookworm) (6.1.0)"},
        {0, 1, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // An empty expected line means the system is not named.
        EXPECT_EQ(OsLineFor(c.platform, c.major, c.minor, c.build, c.sp), c.line);
    }
}
