// Tests of the shell stand-in: Exec quoting checked by reading the line back the way the desktop
// entry format defines it, the trash, folder listing and program lookup.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Trash.h"
#include "desktop_exec_reader.h"

using namespace tessaly::shell;
using tessaly::shell::desktop_test::ReadExec;
namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode, so the bytes compare exactly with FormatDesktopEntry's output; a
// file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own temporary folder, and XDG_DATA_HOME points into it, so the trash and the
// applications folder the shell code uses land under root_/data.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tessaly-shell-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer; the
        // result is the created folder's path.
        root_ = ::mkdtemp(tmpl.data());
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

}  // namespace

// Each awkward argument goes through FormatDesktopEntry and comes back through the separately
// written reader; equality proves the quoting loses nothing, the empty string included.
TEST(DesktopEntry, ExecArgumentsSurviveQuotingWhateverTheyHold) {
    const std::vector<std::string> awkward = {
        "/opt/Tessaly ActiveX/Help/DuROD.HLP", "plain", "a\"quote", "back\\slash", "$HOME",
        "`cmd`", "100%", "%f", "tab\there", "new\nline", "semi;colon&amp|pipe", "'single'",
        "~tilde", "*?#()<>", "",
    };
    DesktopEntry e;
    e.name = "Name with \\ and\nbreak";
    e.exec = {"xdg-open"};
    e.exec.insert(e.exec.end(), awkward.begin(), awkward.end());
    std::string text = FormatDesktopEntry(e);
    std::size_t at = text.find("\nExec=");
    ASSERT_NE(at, std::string::npos);
    // Six characters skip "\nExec=", and the length runs to the next newline: with at = 20 the
    // value starts at 26 and ends before the newline that follows.
    std::string value = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
    EXPECT_EQ(ReadExec(value), e.exec) << value;
    // Name uses only the string escapes, with the backslash doubled and the newline written as \n,
    // not the Exec quoting.
    EXPECT_NE(text.find("Name=Name with \\\\ and\\nbreak\n"), std::string::npos) << text;
    // An rfind from position 0 can only match at the start, so this checks the group header is the
    // first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    // Bare words stay bare; a percent sign is doubled even there.
    EXPECT_EQ(QuoteExecArg("plain"), "plain");
    EXPECT_EQ(QuoteExecArg("100%"), "100%%");
    EXPECT_EQ(QuoteExecArg("a b"), "\"a b\"");
    // A dollar sign forces quotes and is escaped with a backslash inside them.
    EXPECT_EQ(QuoteExecArg("$x"), "\"\\$x\"");
}

TEST_F(ShellTest, WriteDesktopEntryReplacesAFileWhole) {
    fs::path file = root_ / "a.desktop";
    // Old content longer than the new one: a write in place would leave its tail behind.
    std::ofstream(file) << "old content that is much longer than the new one ...........";
    DesktopEntry e{"N", {"prog"}, "", ""};
    WriteDesktopEntry(file, e);
    EXPECT_EQ(Slurp(file), FormatDesktopEntry(e));
    EXPECT_THROW(WriteDesktopEntry(root_ / "missing" / "b.desktop", e), std::runtime_error);
    // Only a.desktop is in the folder, so the failed write into a missing folder left no temporary
    // here.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(ShellTest, TrashKeepsWhereEachItemCameFromAndNeverOverwrites) {
    fs::path dir = root_ / "my files";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a%b.txt") << "one";
    std::ofstream(dir / "sub" / "inner") << "in";
    fs::path first = MoveToTrash(dir / "a%b.txt");
    EXPECT_EQ(first, root_ / "data" / "Trash" / "files" / "a%b.txt");
    EXPECT_EQ(Slurp(first), "one");
    std::string info = Slurp(root_ / "data" / "Trash" / "info" / "a%b.txt.trashinfo");
    // The recorded Path is percent-encoded: the space becomes %20 and the percent sign %25.
    EXPECT_NE(info.find("[Trash Info]\nPath=" + root_.string() + "/my%20files/a%25b.txt\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);

    // Same name again: a new name in the trash, the first stays.
    std::ofstream(dir / "a%b.txt") << "two";
    // The second argument replaces the path written to the info file; the file still moves from
    // its real place.
    fs::path second = MoveToTrash(dir / "a%b.txt", "/recorded/elsewhere/a%b.txt");
    EXPECT_NE(second, first);
    EXPECT_EQ(Slurp(second), "two");
    EXPECT_EQ(Slurp(first), "one");
    std::string info2 = Slurp(root_ / "data" / "Trash" / "info" /
                              (second.filename().string() + ".trashinfo"));
    EXPECT_NE(info2.find("Path=/recorded/elsewhere/a%25b.txt\n"), std::string::npos) << info2;

    // A folder goes whole.
    fs::path folder = MoveToTrash(dir);
    EXPECT_EQ(Slurp(folder / "sub" / "inner"), "in");
    EXPECT_FALSE(fs::exists(dir));
    // A source that does not exist throws rather than returning a path.
    EXPECT_THROW(MoveToTrash(root_ / "nothing here"), std::runtime_error);
}

TEST_F(ShellTest, LinksAreTrashedAndReplacedAsLinksTheirTargetsUntouched) {
    fs::path outside = root_ / "outside.txt", menu = root_ / "menu";
    fs::create_directories(menu);
    std::ofstream(outside) << "the user's";
    fs::create_symlink(outside, menu / "a.desktop");
    fs::create_symlink(outside, menu / "b.desktop");
    // Links where a writer with a guessable temporary name would write first.
    fs::path hard = root_ / "hard.txt";
    std::ofstream(hard) << "the user's other";
    // A hard link and a symlink sit where a writer with a guessable temporary name would write, to
    // show neither is written through.
    fs::create_hard_link(hard, menu / ".b.desktop.tmp");
    fs::create_symlink(outside, menu / ".c.desktop.tmp");
    int dir = ::open(menu.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    // The trashed item is the link itself, not the file it points to.
    fs::path trashed = MoveToTrashAt(dir, "a.desktop", menu / "a.desktop");
    EXPECT_TRUE(fs::is_symlink(trashed));
    DesktopEntry e{"N", {"prog"}, "", ""};
    WriteDesktopEntryAt(dir, "b.desktop", e, menu / "b.desktop");
    WriteDesktopEntryAt(dir, "c.desktop", e, menu / "c.desktop");
    ::close(dir);
    // b.desktop is now a plain file, so the write replaced the link instead of following it.
    EXPECT_FALSE(fs::is_symlink(menu / "b.desktop"));
    EXPECT_EQ(Slurp(menu / "b.desktop"), FormatDesktopEntry(e));
    EXPECT_EQ(Slurp(menu / "c.desktop"), FormatDesktopEntry(e));
    EXPECT_EQ(Slurp(outside), "the user's");
    EXPECT_EQ(Slurp(hard), "the user's other");
    // The two entries and the planted links, nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(menu), fs::directory_iterator()), 4);
}

TEST_F(ShellTest, FoldersAndProgramsAreFoundWhereTheyShouldBe) {
    fs::create_directories(root_ / "apps" / "B");
    fs::create_directories(root_ / "apps" / "a");
    fs::create_directories(root_ / "apps" / ".hidden");
    std::ofstream(root_ / "apps" / "file");
    // Only visible folders are listed, in byte order, where "B" comes before "a"; the plain file
    // and .hidden are left out.
    EXPECT_EQ(ListFolders(root_ / "apps"), (std::vector<std::string>{"B", "a"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(ListFolders(root_ / "none").empty());
    EXPECT_EQ(ApplicationsDir(), root_ / "data" / "applications");

    // A tool in the first folder wins over PATH; relative PATH entries are never searched.
    fs::path own = root_ / "own", cwdDir = root_ / "cwd";
    fs::create_directories(own);
    fs::create_directories(cwdDir);
    for (const fs::path& p : {own / "tool", cwdDir / "planted"}) {
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), 0755);
    }
    std::ofstream(own / "not-executable") << "x";
    std::string savedPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    // PATH and the working folder are saved so the test can put both back; getcwd with a null
    // buffer allocates, hence the free at the end.
    char* savedCwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(cwdDir.c_str()), 0);
    ::setenv("PATH", (std::string(".:") + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(FindProgram("tool", own), own / "tool");
    EXPECT_FALSE(FindProgram("planted", own).has_value());
    EXPECT_FALSE(FindProgram("not-executable", own).has_value());
    // A name with a slash is refused even when it resolves to the allowed tool.
    EXPECT_FALSE(FindProgram("../own/tool", own).has_value());
    auto sh = FindProgram("sh", own);
    ASSERT_TRUE(sh.has_value());
    // sh comes from /usr/bin or /bin, so the result is an absolute path.
    EXPECT_TRUE(sh->is_absolute());
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(::chdir(savedCwd), 0);
    ::free(savedCwd);
}
