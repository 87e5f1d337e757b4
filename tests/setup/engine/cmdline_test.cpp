// Tests of the installer's command line: which option takes which argument, and the help listing
// with its exit code.
#include <sstream>

#include <gtest/gtest.h>

#include "setup/engine/CmdLineUtils.h"
#include "setup/engine/Utils.h"

using namespace tessaly::setup;

namespace {

// Puts "setup" in front as argv[0], catches everything printed, and by default feeds one empty
// line to answer a wait for Enter.
CmdLineOutcome Handle(std::vector<const char*> args, std::string& printed,
                      const std::string& input = "\n") {
    args.insert(args.begin(), "setup");
    std::ostringstream out;
    std::istringstream in(input);
    CmdLineOutcome r = HandleCommandLine(static_cast<int>(args.size()), args.data(), out, in);
    printed = out.str();
    return r;
}

// The exact help text, which starts and ends with an empty line.
const char* const kListing =
    "\n"
    "--ignore-ide          Do not check for running development environments.\n"
    "--ignore-ide-versions  Do not check the versions of the development environments.\n"
    "--ignore-ide-paths    Do not check the folders of the development environments.\n"
    "\n"
    "--jcl-path=X          Set the JCL root directory to X.\n"
    "--keep-files          Do not call \"clean\".\n"
    "--autoupdate          Updates all IDEs where JVCL 3 is installed.\n"
    "\n"
    "--vb-regkey=X         Sets the VB6 environment's registry key to X.\n"
    "--vc-regkey=X         Sets the VC++ 6 environment's registry key to X.\n"
    "--net-regkey=X        Sets the .NET environment's registry key to X.\n"
    "--lang=X              Sets the Installer's language to X.\n"
    "--help                Show this screen.\n"
    "\n";

}  // namespace

TEST(CommandLine, HelpPrintsTheListingWaitsForEnterAndEndsWithCode1) {
    // Every spelling counts as help whatever its case, even after "--lang=de". After the listing,
    // exactly one input line is read, so "left over" is still waiting.
    for (const char* help : {"--help", "/?", "-h", "--HELP", "-H", "--Help"}) {
        SCOPED_TRACE(help);
        std::string printed;
        std::istringstream in("\nleft over\n");
        std::ostringstream out;
        const char* argv[] = {"setup", "--lang=de", help};
        CmdLineOutcome r = HandleCommandLine(3, argv, out, in);
        EXPECT_TRUE(r.exitNow);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(out.str(), kListing);
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "left over");  // exactly one line was read
    }
    // At the end of input (no terminal) the run still ends.
    std::string printed;
    // With empty input, as when there is no terminal, the wait for Enter still ends and the run
    // stops.
    EXPECT_TRUE(Handle({"-h"}, printed, "").exitNow);
}

TEST(CommandLine, EveryOptionIsStoredAndTheRunGoesOn) {
    std::string tmp = ::testing::TempDir();
    std::string jcl = "--jcl-path=" + tmp;
    std::string printed;
    // Option names match in any case. "--net-regkey=" stores an empty value. "unknown" is ignored,
    // and "--help-" leaves Help false, so nothing is printed and the run goes on with code 0.
    CmdLineOutcome r = Handle({"--ignore-ide", "--IGNORE-IDE-VERSIONS", "--ignore-ide-paths",
                               jcl.c_str(), "--keep-files", "--autoupdate", "--VB-REGKEY=Soft\\VB",
                               "--vc-regkey=Soft\\VC", "--net-regkey=", "--Lang=fr",
                               "unknown", "--help-"},
                              printed);
    EXPECT_FALSE(r.exitNow);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(printed, "");
    const TCmdOptions& o = r.options;
    EXPECT_TRUE(o.IgnoreRunningIde && o.IgnoreIdeVersions && o.IgnoreIdePaths);
    EXPECT_TRUE(o.KeepFiles && o.AutoUpdate);
    EXPECT_FALSE(o.Help);
    EXPECT_EQ(o.JclPath, tmp);
    EXPECT_EQ(o.VbRegKey, "Soft\\VB");
    EXPECT_EQ(o.VcRegKey, "Soft\\VC");
    EXPECT_EQ(o.NetRegKey, "");
    EXPECT_EQ(o.Lang, "fr");
}

TEST(CommandLine, ItemsTakeArgumentsInListingOrder) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        bool help, keep;
        std::string jcl, lang;
    };
    const std::string tmp = ::testing::TempDir();
    // A trailing "-" clears a flag, even help. The last value given wins. A jcl path naming a
    // missing folder keeps the earlier value. Flag names must match whole, and "--hel" or
    // "--keep-filesX" set nothing.
    const Case cases[] = {
        {"minus-clears", {"--keep-files", "--keep-files-"}, false, false, "", ""},
        {"help-then-cleared", {"--help", "--help-"}, false, false, "", ""},
        {"last-wins", {"--lang=en", "--LANG=pt-BR"}, false, false, "", "pt-BR"},
        {"missing-dir-keeps-old", {"--jcl-path=" + tmp, "--jcl-path=/no/such/dir"}, false, false,
         tmp, ""},
        {"bool-needs-whole-name", {"--keep-filesX", "--hel"}, false, false, "", ""},
        // "--lang=" takes any argument beginning with it, even one that spells another option.
        {"prefix-takes-rest", {"--lang=--help"}, false, false, "", "--help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TCmdOptions o;
        o.Parse(c.args);
        EXPECT_EQ(o.Help, c.help);
        EXPECT_EQ(o.KeepFiles, c.keep);
        EXPECT_EQ(o.JclPath, c.jcl);
        EXPECT_EQ(o.Lang, c.lang);
    }
}

TEST(CommandLine, StartsWithAndDirectoryExists) {
    // The third argument turns on case folding. An empty prefix matches an empty text.
    EXPECT_TRUE(StartsWith("--LANG=x", "--lang=", true));
    EXPECT_FALSE(StartsWith("--LANG=x", "--lang=", false));
    EXPECT_FALSE(StartsWith("--la", "--lang=", true));
    EXPECT_TRUE(StartsWith("", "", false));
    // Only a to z fold: other bytes compare as they are.
    EXPECT_FALSE(StartsWith("\xC3\x89", "\xC3\xA9", true));
    // '[' and '{' differ by the same bit as upper and lower case letters, yet they must not be
    // folded together.
    EXPECT_FALSE(StartsWith("[", "{", true));
    EXPECT_TRUE(DirectoryExists(::testing::TempDir()));
    // A regular file and an empty path are both not directories.
    EXPECT_FALSE(DirectoryExists("/etc/hostname"));
    EXPECT_FALSE(DirectoryExists(""));
}
