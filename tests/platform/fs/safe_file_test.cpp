/*
 * Tests the file helpers through their public calls. WriteFile and WriteFileAt replace a file by
 * writing a temporary beside it and renaming that over the name. ReadRegularFile,
 * ReadRegularFileAt and ReadOpenFile refuse anything but a regular file, up to a size cap.
 * RemoveLeftoverTemporaries clears what a killed writer left, and Sha256 hashes bytes that arrive
 * in pieces. Each SafeFile case works in its own temporary folder, made in SetUp and removed in
 * TearDown, and checks through Leftovers that no name containing ".tmp-" stays behind.
 */
#include "platform/fs/SafeFile.h"
#include "platform/fs/Sha256.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tessaly::fs::FileError;
using tessaly::fs::ReadOptions;
using tessaly::fs::ReadRegularFile;
using tessaly::fs::ReadStatus;
using tessaly::fs::WriteFile;
using tessaly::fs::WriteOptions;

namespace {

// Fixture giving every case a fresh folder, so names, modes and leftovers from one case never
// reach another.
class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "safefile-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the folder
        // readable and writable by its owner only.
        Dir = ::mkdtemp(tmpl.data());
    }
    void TearDown() override {
        std::error_code ec;
        // Write permission is given back first because one case leaves the folder at 0555, where
        // its entries could not be unlinked; both calls take an error code so clean-up never
        // throws.
        fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(Dir, ec);
    }
    // Reads the whole file as bytes; a file that cannot be opened yields an empty string rather
    // than an error.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, so it is closed and the text is on disk before the next statement
    // runs.
    static void Put(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Names in the folder other than the ones the case made: a failed write leaves none.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        // Only names containing ".tmp-" count, so the files a case made itself are never reported.
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    }
    fs::path Dir;
};

// lstat reports a link's own mode, not its target's; a failed call is recorded as a test failure
// and returns a zero mode.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

TEST_F(SafeFile, WritesNewAndExistingFilesWholeAndKeepsTheirMode) {
    const fs::path file = Dir / "state.txt";
    WriteFile(file, "first", {.Mode = 0640});
    EXPECT_EQ(Read(file), "first");
    // The lambda reads the umask by setting it to zero and putting the old value back; the new
    // file gets the asked mode minus the umask bits, e.g. umask 077 turns 0640 into 0600.
    EXPECT_EQ(ModeOf(file) & 0777, 0640 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());

    ::chmod(file.c_str(), 0600);
    // Without a Mode option, the mode the existing file already had (0600 here) is kept; 07777
    // also catches stray setuid, setgid or sticky bits.
    WriteFile(file, "second");
    EXPECT_EQ(Read(file), "second");
    EXPECT_EQ(ModeOf(file) & 07777, 0600u);

    // A file put back as it was saved takes its saved mode, whatever the umask or the file in
    // its place; the hook runs once the temporary is whole, before it takes the name.
    bool hooked = false;
    // ExactMode applies 0755 whatever the umask; inside the hook the old text still holds the name
    // and exactly one temporary exists.
    WriteFile(file, "third", {.Mode = 0755, .ExactMode = true, .BeforeRename = [&] {
                                  hooked = true;
                                  EXPECT_EQ(Read(file), "second");
                                  EXPECT_EQ(Leftovers().size(), 1u);
                              }});
    EXPECT_TRUE(hooked);
    EXPECT_EQ(Read(file), "third");
    EXPECT_EQ(ModeOf(file) & 07777, 0755u);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SafeFile, LinksAreFollowedOnlyWhenAsked) {
    const fs::path target = Dir / "real.txt";
    const fs::path link = Dir / "link.txt";
    Put(target, "old");
    fs::create_symlink("real.txt", link);

    // FollowLink writes through to the target and leaves the link itself in place.
    WriteFile(link, "through", {.FollowLink = true});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(target), "through");

    // A program's own file: a planted link is replaced, never written through.
    WriteFile(link, "own");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Read(link), "own");
    EXPECT_EQ(Read(target), "through");

    // A dangling link names the file to create.
    fs::create_symlink("made.txt", Dir / "dangling");
    // Followed, a dangling link makes its missing target, made.txt, rather than replacing the
    // link.
    WriteFile(Dir / "dangling", "new", {.FollowLink = true});
    EXPECT_EQ(Read(Dir / "made.txt"), "new");
}

TEST_F(SafeFile, RefusesWhatIsNoRegularFileAndLeavesItAsItWas) {
    const fs::path fifo = Dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = Dir / "folder";
    fs::create_directory(folder);
    const fs::path loop = Dir / "loop";
    fs::create_symlink("loop", loop);
    const fs::path readOnly = Dir / "ro.txt";
    Put(readOnly, "keep");
    ::chmod(readOnly.c_str(), 0444);

    struct Case {
        fs::path path;
        WriteOptions options;
        std::string cause;
    };
    // Each case pairs a path with the words its error must contain; the read-only file is refused
    // only when RefuseReadOnly asks for it.
    const Case cases[] = {
        {fifo, {}, "a FIFO"},
        {folder, {}, "a folder"},
        {loop, {.FollowLink = true}, "Too many levels of symbolic links"},
        {readOnly, {.RefuseReadOnly = true}, "read-only"},
        {Dir / "missing-folder" / "x", {}, "No such file or directory"},
        {fs::path(""), {}, "no file name"},
    };
    for (const Case& c : cases) {
        try {
            WriteFile(c.path, "new", c.options);
            ADD_FAILURE() << c.path << " was written";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos)
                << c.path << ": " << e.what();
        }
    }
    // After every refusal the entry is still what it was: the FIFO, the folder and the loop keep
    // their kind, and the read-only file keeps its text.
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_EQ(Read(readOnly), "keep");
    EXPECT_TRUE(Leftovers().empty());
}

// Permissions do not stop root: run as root, the write is tried by an ordinary user ("nobody")
// in a child process, which the folder refuses as it refuses any user but its owner.
TEST_F(SafeFile, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    const fs::path file = Dir / "state.txt";
    Put(file, "old");
    ::chmod(Dir.c_str(), 0555);
    // As an ordinary user, the 0555 folder refuses the new temporary, so the message must blame
    // the folder rather than the file.
    if (::geteuid() != 0) {
        try {
            WriteFile(file, "new");
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("its folder does not take new files"),
                      std::string::npos)
                << e.what();
        }
    } else {
        const struct passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // With the file open to every user, only the folder's permission can stop the write.
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);  // the file itself may be written
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child reports through its exit code; _exit skips the exit handlers and stream
            // buffers it shares with the parent.
            int code = 3;
            // Groups are dropped before the user, because once the process runs as nobody it may
            // no longer change its groups.
            if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
                ::setuid(nobody->pw_uid) == 0) {
                try {
                    WriteFile(file, "new");
                    code = 1;
                } catch (const FileError& e) {
                    code = std::string(e.what()).find("its folder does not take new files") !=
                                   std::string::npos
                               ? 0
                               : 2;
                }
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another cause, 3: not nobody";
    }
    ::chmod(Dir.c_str(), 0755);
    EXPECT_EQ(Read(file), "old");
    EXPECT_TRUE(Leftovers().empty());
}

// What a killed writer leaves is removed, and nothing else: other files' temporaries, names
// that only look alike, links and folders stay.
TEST_F(SafeFile, LeftoverTemporariesOfOneFileAreRemovedAndNothingElse) {
    const fs::path outside = Dir / "outside";
    fs::create_directory(outside);
    Put(outside / "keep", "outside");
    Put(Dir / "data.reg", "current");
    // Both names have exactly sixteen lowercase hex digits after ".data.reg.tmp-", and both count
    // as leftovers, the empty one too.
    Put(Dir / ".data.reg.tmp-0123456789abcdef", "cut");
    Put(Dir / ".data.reg.tmp-fedcba9876543210", "");
    // Each kept name misses the pattern in one way: another file, four digits, uppercase hex, a
    // seventeenth character, or no leading dot.
    const std::vector<std::string> kept = {".other.reg.tmp-0123456789abcdef",  // another file
                                           ".data.reg.tmp-0123",               // too short
                                           ".data.reg.tmp-0123456789ABCDEF",   // not ours
                                           ".data.reg.tmp-0123456789abcdefg", "data.reg.tmp-x"};
    for (const auto& name : kept) Put(Dir / name, "kept");
    // A link and a folder under a leftover-looking name are left in place, as the checks below
    // show.
    fs::create_symlink(outside / "keep", Dir / ".data.reg.tmp-aaaaaaaaaaaaaaaa");
    fs::create_directory(Dir / ".data.reg.tmp-bbbbbbbbbbbbbbbb");

    int dir = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // The call returns how many entries it removed: two at first, then none, since nothing matches
    // any more.
    EXPECT_EQ(tessaly::fs::RemoveLeftoverTemporaries(dir, "data.reg"), 2);
    EXPECT_EQ(tessaly::fs::RemoveLeftoverTemporaries(dir, "data.reg"), 0);
    ::close(dir);

    EXPECT_FALSE(fs::exists(Dir / ".data.reg.tmp-0123456789abcdef"));
    EXPECT_FALSE(fs::exists(Dir / ".data.reg.tmp-fedcba9876543210"));
    for (const auto& name : kept) EXPECT_EQ(Read(Dir / name), "kept") << name;
    EXPECT_TRUE(fs::is_symlink(Dir / ".data.reg.tmp-aaaaaaaaaaaaaaaa"));
    EXPECT_TRUE(fs::is_directory(Dir / ".data.reg.tmp-bbbbbbbbbbbbbbbb"));
    EXPECT_EQ(Read(outside / "keep"), "outside");
    EXPECT_EQ(Read(Dir / "data.reg"), "current");

    // A long name is cut in its temporaries the same way the writer cuts it.
    const std::string longName(240, 'n');
    WriteFile(Dir / longName, "x");
    // The temporary carries the first 200 characters of the name: 1 + 200 + 5 + 16 = 222
    // characters.
    const std::string cut = "." + longName.substr(0, 200) + ".tmp-00000000000000ff";
    Put(Dir / cut, "cut");
    dir = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only the planted temporary is counted, because the WriteFile above left none of its own.
    EXPECT_EQ(tessaly::fs::RemoveLeftoverTemporaries(dir, longName), 1);
    ::close(dir);
    EXPECT_EQ(Read(Dir / longName), "x");
}

TEST_F(SafeFile, ConcurrentWritersAndAReaderSeeOnlyWholeFiles) {
    const fs::path file = Dir / "shared.txt";
    // Writer w writes 20000 + w copies of one letter, so the length names the writer and the
    // reader can check every byte; writer 3 writes 20003 'd's.
    auto content = [](int writer) { return std::string(20000 + writer, char('a' + writer)); };
    WriteFile(file, content(0));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                try {
                    WriteFile(file, content(w));
                } catch (const FileError&) {
                    ++failures;
                }
            }
        });
    // Plain int, written only by the reader thread and read after it is joined.
    int torn = 0;
    std::thread reader([&] {
        while (!done) {
            std::string text;
            // A failed read counts as torn too: during every rename the name must still lead to a
            // whole file.
            if (!ReadRegularFile(file, text)) {
                ++torn;
                continue;
            }
            const int w = static_cast<int>(text.size()) - 20000;
            if (w < 0 || w >= 8 || text != content(w)) ++torn;
        }
    });
    for (auto& t : writers) t.join();
    // Set only after all writers are joined, so the reader keeps reading through every write.
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SafeFile, ReaderRefusesAtOnceWhatIsNoRegularFile) {
    const fs::path file = Dir / "file.txt";
    Put(file, "text");
    fs::create_symlink("file.txt", Dir / "link");
    fs::create_symlink("loop", Dir / "loop");
    fs::create_symlink("nowhere", Dir / "dangling");
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(Dir / "folder");
    Put(Dir / "big", std::string(2000, 'x'));

    struct Case {
        fs::path path;
        ReadOptions options;
        ReadStatus status;
        std::string words;
    };
    // The 2000-byte file passes with a cap of 2000 and is refused at 1999, so a file exactly at
    // the cap is read.
    const Case cases[] = {
        {file, {}, ReadStatus::Ok, ""},
        {Dir / "link", {}, ReadStatus::Ok, ""},
        {Dir / "link", {.FollowLink = false}, ReadStatus::NotRegular, "symbolic link"},
        {Dir / "missing", {}, ReadStatus::Missing, "does not exist"},
        {Dir / "dangling", {}, ReadStatus::Missing, "link to a missing file"},
        {Dir / "loop", {}, ReadStatus::NotRegular, "loop"},
        {Dir / "fifo", {}, ReadStatus::NotRegular, "a FIFO"},
        {Dir / "folder", {}, ReadStatus::NotRegular, "a folder"},
        {"/dev/zero", {}, ReadStatus::NotRegular, "a device"},
        {Dir / "big", {.MaxBytes = 1999}, ReadStatus::TooLarge, "too large"},
        {Dir / "big", {.MaxBytes = 2000}, ReadStatus::Ok, ""},
    };
    const int dir = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (const Case& c : cases) {
        // The same through the folder's descriptor, for entries of this folder.
        if (c.path.parent_path() == Dir) {
            std::string out = "untouched";
            // The last argument is the name put into messages; a refusal's message must start with
            // it in quotes, followed by a space.
            auto result = tessaly::fs::ReadRegularFileAt(dir, c.path.filename().string(), out,
                                                         c.options, "shown-" + c.path.string());
            EXPECT_EQ(result.Status, c.status) << c.path << ": " << result.Message;
            if (c.status != ReadStatus::Ok) {
                // On a refusal the output string is left as it was; the reader fills it only on
                // success.
                EXPECT_EQ(out, "untouched");
                EXPECT_EQ(result.Message.rfind("\"shown-" + c.path.string() + "\" ", 0), 0u)
                    << result.Message;
            }
        }
        std::string out = "untouched";
        auto result = ReadRegularFile(c.path, out, c.options);
        EXPECT_EQ(result.Status, c.status) << c.path << ": " << result.Message;
        if (c.status == ReadStatus::Ok) {
            EXPECT_FALSE(out.empty());
        } else {
            EXPECT_EQ(out, "untouched") << c.path;
            EXPECT_NE(result.Message.find(c.words), std::string::npos) << result.Message;
            EXPECT_NE(result.Message.find(c.path.filename().string()), std::string::npos);
            // Each refusal's message ends with a space followed by its Cause.
            EXPECT_TRUE(result.Message.ends_with(" " + result.Cause)) << result.Message;
        }
    }
    ::close(dir);
}

}  // namespace

namespace {

// Feeds the bytes to the hasher in pieces of the given size, the last one possibly shorter; empty
// input means Update is never called.
std::string Sha256Of(const std::string& bytes, std::size_t piece) {
    tessaly::fs::Sha256 h;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        h.Update(std::string_view(bytes).substr(at, piece));
    return h.HexDigest();
}

// The standard's own examples, also fed in pieces of every awkward size around a block.
TEST(Sha256, GivesTheStandardDigestsHoweverTheBytesArrive) {
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Sizes 55, 64 and 65 sit around the 64-byte block: 55 bytes still leave room in one block for
    // the 1 padding byte and 8 length bytes, 64 fills a block, 65 spills one byte over; 1000001
    // delivers every input in a single call.
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{55}, std::size_t{64},
                                  std::size_t{65}, std::size_t{1000001}}) {
            // Feeding the million-byte input one byte at a time is skipped to keep the test quick.
            if (c.bytes.size() > 1000 && piece == 1) continue;
            EXPECT_EQ(Sha256Of(c.bytes, piece), c.digest) << c.bytes.size() << " by " << piece;
        }
}

// An open file is read from its start whatever its offset, in pieces, up to the cap.
TEST_F(SafeFile, AnOpenFileIsReadWholeFromItsStartUpToTheCap) {
    const std::string text(200000, 'x');
    Put(Dir / "big", text);
    const int fd = ::open((Dir / "big").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The offset is moved away from zero to show that reading starts at the file's beginning
    // anyway.
    ASSERT_EQ(::lseek(fd, 1234, SEEK_SET), 1234);
    std::string got;
    auto add = [&](std::string_view piece) { got.append(piece); };
    EXPECT_TRUE(tessaly::fs::ReadOpenFile(fd, add, {}, "big"));
    EXPECT_EQ(got, text);
    got.clear();
    // The same descriptor is read again with a cap below its size; the refusal passes no piece to
    // the callback, so got stays empty.
    const auto refused = tessaly::fs::ReadOpenFile(fd, add, {.MaxBytes = 1000}, "big");
    EXPECT_EQ(refused.Status, ReadStatus::TooLarge);
    EXPECT_EQ(got, "");
    ::close(fd);
}

}  // namespace

namespace {

// A file made only where its name is free appears whole or not at all: a taken name (by a file,
// a link or a folder) is refused with EEXIST and left as it was, and no temporary stays.
TEST_F(SafeFile, ANoReplaceWriteTakesOnlyAFreeNameAndAppearsWhole) {
    const int dir = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    bool seenBeforeRename = false;
    WriteOptions options;
    options.NoReplace = true;
    options.BeforeRename = [&] {
        seenBeforeRename = true;
        // Before the rename the name must not exist yet, so no reader can see a part-written file.
        EXPECT_FALSE(fs::exists(Dir / "new.info")) << "the name was taken before the text";
    };
    tessaly::fs::WriteFileAt(dir, "new.info", "whole text\n", options, "new.info");
    EXPECT_TRUE(seenBeforeRename);
    EXPECT_EQ(Read(Dir / "new.info"), "whole text\n");
    // The hook is cleared so the refusals below do not run its check.
    options.BeforeRename = {};
    Put(Dir / "taken.info", "someone's");
    fs::create_symlink("elsewhere", Dir / "link.info");
    fs::create_directory(Dir / "folder.info");
    for (const char* name : {"new.info", "taken.info", "link.info", "folder.info"}) {
        SCOPED_TRACE(name);
        try {
            tessaly::fs::WriteFileAt(dir, name, "other", options, name);
            ADD_FAILURE() << "written over";
        } catch (const FileError& e) {
            // A name taken by a folder may give EISDIR rather than EEXIST.
            EXPECT_TRUE(e.Code == EEXIST || e.Code == EISDIR) << e.what();
        }
    }
    ::close(dir);
    EXPECT_EQ(Read(Dir / "new.info"), "whole text\n");
    EXPECT_EQ(Read(Dir / "taken.info"), "someone's");
    std::vector<std::string> names;
    // After four refused writes the folder holds exactly its four names, with no temporary left.
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.info", "link.info", "new.info",
                                               "taken.info"}));
    // A temporary is a leading dot, a name, the given suffix, ".tmp-" and sixteen lowercase hex
    // digits; spaces and dots in the name are allowed.
    EXPECT_TRUE(tessaly::fs::IsTemporaryEndingIn(".a b.2.info.tmp-0123456789abcdef", ".info"));
    // Rejected: a non-hex 'g', no leading dot, the wrong suffix, and nothing but the suffix after
    // the dot.
    for (const char* other : {".a.info.tmp-0123456789abcdeg", "a.info.tmp-0123456789abcdef",
                              ".a.infx.tmp-0123456789abcdef", ".info.tmp-0123456789abcdef"})
        EXPECT_FALSE(tessaly::fs::IsTemporaryEndingIn(other, ".info")) << other;
}

}  // namespace
