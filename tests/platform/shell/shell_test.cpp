// Tests of the shell stand-in: Exec quoting checked by reading the line back the way the desktop
// entry format defines it, the trash, folder listing and program lookup.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Trash.h"

using namespace tessaly::shell;
namespace fs = std::filesystem;

namespace {

// The reading side of the format: undo the string escapes, then split the Exec value into
// arguments (quotes group, backslash escapes inside quotes), and turn "%%" into "%".
std::vector<std::string> ReadExec(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            unescaped += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 's' ? ' ' : e;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) cur += unescaped[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == ' ') {
            if (inArg) args.push_back(cur);
            cur.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            cur += '%';
            ++i;
            inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(cur);
    return args;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tessaly-shell-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

}  // namespace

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
    std::string value = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
    EXPECT_EQ(ReadExec(value), e.exec) << value;
    EXPECT_NE(text.find("Name=Name with \\\\ and\\nbreak\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    // Bare words stay bare; a percent sign is doubled even there.
    EXPECT_EQ(QuoteExecArg("plain"), "plain");
    EXPECT_EQ(QuoteExecArg("100%"), "100%%");
    EXPECT_EQ(QuoteExecArg("a b"), "\"a b\"");
    EXPECT_EQ(QuoteExecArg("$x"), "\"\\$x\"");
}

TEST_F(ShellTest, WriteDesktopEntryReplacesAFileWhole) {
    fs::path file = root_ / "a.desktop";
    std::ofstream(file) << "old content that is much longer than the new one ...........";
    DesktopEntry e{"N", {"prog"}, "", ""};
    WriteDesktopEntry(file, e);
    EXPECT_EQ(Slurp(file), FormatDesktopEntry(e));
    EXPECT_THROW(WriteDesktopEntry(root_ / "missing" / "b.desktop", e), std::runtime_error);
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
    EXPECT_NE(info.find("[Trash Info]\nPath=" + root_.string() + "/my%20files/a%25b.txt\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);

    // Same name again: a new name in the trash, the first stays.
    std::ofstream(dir / "a%b.txt") << "two";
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
    EXPECT_THROW(MoveToTrash(root_ / "nothing here"), std::runtime_error);
}

TEST_F(ShellTest, FoldersAndProgramsAreFoundWhereTheyShouldBe) {
    fs::create_directories(root_ / "apps" / "B");
    fs::create_directories(root_ / "apps" / "a");
    fs::create_directories(root_ / "apps" / ".hidden");
    std::ofstream(root_ / "apps" / "file");
    EXPECT_EQ(ListFolders(root_ / "apps"), (std::vector<std::string>{"B", "a"}));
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
    char* savedCwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(cwdDir.c_str()), 0);
    ::setenv("PATH", (std::string(".:") + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(FindProgram("tool", own), own / "tool");
    EXPECT_FALSE(FindProgram("planted", own).has_value());
    EXPECT_FALSE(FindProgram("not-executable", own).has_value());
    EXPECT_FALSE(FindProgram("../own/tool", own).has_value());
    auto sh = FindProgram("sh", own);
    ASSERT_TRUE(sh.has_value());
    EXPECT_TRUE(sh->is_absolute());
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(::chdir(savedCwd), 0);
    ::free(savedCwd);
}
