// The run journal and the run lock; see Journal.h.
#include "setup/engine/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/fs/SafeFile.h"
#include "setup/engine/Manifest.h"

namespace tessaly::setup {

namespace fs = std::filesystem;

const char* const kBackupManifestName = ".tessaly-manifest";
const char* const kBackupMenuFolder = ".tessaly-menu";

namespace {

// Begin writes this as the journal's first line; Parse skips it as a '#' line, but it still counts
// in wholeLength.
const char* const kHeader = "# Tessaly setup journal: a run in progress, or one that was killed\n";

// Opens a file of the state folder that must be a regular file, never blocking on what is not
// one (a FIFO, a device) and never through a link; throws naming it and the cause.
int OpenRegular(const fs::path& file, int flags, const char* what) {
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer. O_NOFOLLOW makes a link at
    // the last component fail with ELOOP, which is reported as a link. Mode 0600 only matters when
    // the caller passes O_CREAT, as TRunLock does.
    int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(what + file.string() + ": " +
                                 (errno == ELOOP ? std::string("it is a symbolic link")
                                                 : std::string(std::strerror(errno))));
    struct stat st {};
    // The check is on the descriptor already open, so it judges the very object that was opened,
    // not whatever the path names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(what + file.string() + ": it is not a regular file");
    }
    // Blocking mode is restored once the file is known to be regular. If reading or setting the
    // flags fails, the file stays non-blocking and no error is raised.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// Any byte below 0x20 would break the one-entry-a-line form; a newline in a value would start
// another entry. Bytes from 0x80 up pass, so UTF-8 names are accepted.
bool HasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20) return true;
    return false;
}

}  // namespace

// Validates one entry and folds it into the record. Single-value tags overwrite, so the last one
// wins. List tags append, and 'r' goes into a set, so a repeated shortcut is kept once. After the
// switch, the values of m, d, f, k, s, r, K and R must also pass IsSafeRelativePath.
void TJournalRecord::Apply(char tag, const std::string& value) {
    // Throws std::invalid_argument naming the tag. Parse turns it into a runtime_error with the
    // line number; Begin and Note turn it into a logic_error.
    auto needs = [&](bool ok) {
        if (!ok) throw std::invalid_argument("bad value for entry " + std::string(1, tag));
    };
    switch (tag) {
    case 'A':
        needs(value == "install" || value == "uninstall");
        kind = value == "install" ? Kind::Install : Kind::Uninstall;
        break;
    // The install folder, the menu folder ('B') and created levels ('c') must be absolute paths.
    case 'I': needs(!value.empty() && value.front() == '/'); installDir = value; break;
    case 'B': needs(!value.empty() && value.front() == '/'); menuBase = value; break;
    case 'S': startFolder = value; break;
    case 'V': version = value; break;
    case 'H': hadOld = true; break;
    case 'c': needs(!value.empty() && value.front() == '/'); createdDirs.push_back(value); break;
    // rfind(prefix, 0) is a starts-with test, so only the run's own backup and staging names are
    // accepted.
    case 'O': needs(value.rfind(".tessaly-old-", 0) == 0); backupName = value; break;
    case 'N': needs(value.rfind(".tessaly-new-", 0) == 0); stagingName = value; break;
    case 'm': needs(!value.empty()); moved.push_back(value); break;
    case 'd': needs(!value.empty()); folders.push_back(value); break;
    case 'f': needs(!value.empty()); files.push_back(value); break;
    case 'k': needs(!value.empty()); menuFolders.push_back(value); break;
    case 's': needs(!value.empty()); shortcuts.push_back(value); break;
    case 'r': needs(!value.empty()); replaced.insert(value); break;
    case 'K': needs(!value.empty()); registryParents.push_back(value); break;
    // An empty value (an older journal) marks registration as tried but leaves module empty.
    // Otherwise the value must parse as "<size> <sha256>".
    case 'g':
        registrationTried = true;
        if (!value.empty()) {
            TContent content;
            needs(TContent::Parse(value, content));
            module = content;
        }
        break;
    case 'R': needs(!value.empty()); classKeys.push_back(value); break;
    // Lower-case hex only, and not empty.
    case 'T': needs(!value.empty() && value.find_first_not_of("0123456789abcdef") == value.npos);
        trashMark = value;
        break;
    case 'G': registered = true; break;
    case 'C': committed = true; break;
    // C and X flip the same flag, so `committed` follows whichever of the two came last.
    case 'X': committed = false; break;
    case 'U': unregistered = true; break;
    default: throw std::invalid_argument("unknown entry " + std::string(1, tag));
    }
    // Relative paths come back as written: no way out of their folder.
    if (std::string("mdfksrKR").find(tag) != std::string::npos) needs(IsSafeRelativePath(value));
}

// Only lines ending in '\n' are read. wholeLength moves past every whole line, comments and blanks
// included. Example: "A install\nI /x\nf a" reads two entries, ignores the cut "f a" and gives
// wholeLength 15.
TJournalRecord TJournalRecord::Parse(std::string_view text, const std::string& origin) {
    TJournalRecord r;
    std::size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == text.npos) break;  // cut off by a kill while it was written
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        r.wholeLength = pos;
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        try {
            // A tag alone ("C", "H") is accepted with an empty value, and "C " also gives an empty
            // value. A second character that is not a blank is refused.
            if (line.size() > 1 && line[1] != ' ') throw std::invalid_argument("unknown entry");
            r.Apply(line[0], line.size() > 2 ? std::string(line.substr(2)) : std::string());
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error("damaged setup journal " + origin + ", line " +
                                     std::to_string(lineNo) + ": " + e.what() +
                                     ". Remove it to go on; the files it names are not checked.");
        }
    }
    // A record lacking 'A' or 'I' is reported as Kind::None, and Load then returns nullopt.
    if (r.kind == Kind::None || r.installDir.empty()) r.kind = Kind::None;
    return r;
}

// The descriptor is closed but the file is not removed, so a journal neither Ended nor Kept stays
// on disk, without the fsync that Keep does.
TJournal::~TJournal() {
    if (fd_ >= 0) ::close(fd_);
}

fs::path TJournal::FileIn(const fs::path& stateDir) { return stateDir / "setup-journal"; }

// The read refuses links and anything over kMaxJournalBytes. A missing file gives nullopt; any
// other failure throws with the reader's message.
std::optional<TJournalRecord> TJournal::Load(const fs::path& file) {
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = kMaxJournalBytes;
    options.FollowLink = false;
    const tessaly::fs::ReadResult read = tessaly::fs::ReadRegularFile(file, text, options);
    if (read.Status == tessaly::fs::ReadStatus::Missing) return std::nullopt;
    if (!read)
        throw std::runtime_error("The setup journal " + read.Message +
                                 "; it is not read. Remove it to go on; the files it names are "
                                 "not checked.");
    TJournalRecord record = TJournalRecord::Parse(text, file.string());
    if (record.kind == TJournalRecord::Kind::None) return std::nullopt;
    return record;
}

// Kind and folder are checked on a scratch record before any file exists, so a bad argument is a
// logic_error that leaves nothing behind. A failure to create the folder is ignored here; the open
// below then reports it.
void TJournal::Begin(const fs::path& file, const std::string& kind, const std::string& installDir) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    TJournalRecord record;
    try {
        record.Apply('A', kind);
        record.Apply('I', installDir);
    } catch (const std::invalid_argument& e) {
        throw std::logic_error(std::string("setup journal: ") + e.what());
    }
    if (HasControl(installDir))
        throw std::runtime_error("Cannot note \"" + installDir + "\" in the setup journal: it holds "
                                 "a control character.");
    // O_EXCL fails when a journal already exists, so a left journal cannot be overwritten by a new
    // run.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd_ < 0)
        throw std::runtime_error("Cannot start the setup journal " + file.string() + ": " +
                                 std::strerror(errno));
    file_ = file;
    record_ = std::move(record);
    // Header, 'A' and 'I' go in one write, so a kill leaves either none of them or all three.
    const std::string first = std::string(kHeader) + "A " + kind + "\nI " + installDir + "\n";
    if (::write(fd_, first.data(), first.size()) != static_cast<ssize_t>(first.size()))
        throw std::runtime_error("Cannot write the setup journal " + file.string());
    if (OnWritten) OnWritten();
}

// Without O_CREAT the journal must already exist, and OpenRegular refuses a link, FIFO or device
// there.
void TJournal::Resume(const fs::path& file, TJournalRecord record) {
    fd_ = OpenRegular(file, O_WRONLY | O_APPEND, "Cannot write the setup journal ");
    file_ = file;
    // A line the killed run cut short goes: the next entry must not complete it.
    if (::ftruncate(fd_, static_cast<off_t>(record.wholeLength)) != 0)
        throw std::runtime_error("Cannot write the setup journal " + file.string() + ": " +
                                 std::strerror(errno));
    record_ = std::move(record);
}

// The line is written before it is applied to the record. With no open file (before Begin or
// Resume, or after End or Keep), only the in-memory record changes.
void TJournal::Note(char tag, const std::string& value) {
    if (HasControl(value))
        throw std::runtime_error("Cannot note \"" + value + "\" in the setup journal: it holds a "
                                 "control character.");
    std::string line(1, tag);
    // A tag-only entry is written as just the tag, e.g. "G\n", the form Parse accepts.
    if (!value.empty()) line += " " + value;
    line += "\n";
    // One write per entry: a kill leaves a whole entry or a cut one, which reading ignores.
    if (fd_ >= 0 && ::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("Cannot write the setup journal " + file_.string() + ": " +
                                 std::strerror(errno));
    try {
        record_.Apply(tag, value);
    } catch (const std::invalid_argument& e) {
        throw std::logic_error(std::string("setup journal: ") + e.what());
    }
    if (fd_ >= 0 && OnWritten) OnWritten();
}

// Does nothing when no journal is open, so a second End, or End after Keep, is harmless and leaves
// the file.
void TJournal::End() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(file_.c_str());
}

// fsync makes the entries reach the disk before the journal is left for the next run.
void TJournal::Keep() {
    if (fd_ < 0) return;
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

// Errors creating the state folder are ignored; the open then reports them. The non-blocking try
// comes first so onWait runs only when another holder exists. The blocking wait is retried after
// EINTR.
TRunLock::TRunLock(const fs::path& stateDir, const std::function<void()>& onWait) {
    std::error_code ec;
    fs::create_directories(stateDir, ec);
    fs::path file = stateDir / "setup.lock";
    fd_ = OpenRegular(file, O_RDWR | O_CREAT, "Cannot open the installer's lock ");
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (onWait) onWait();
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // errno is saved first, because close may change it.
            int err = errno;
            ::close(fd_);
            fd_ = -1;
            throw std::runtime_error("Cannot take the installer's lock " + file.string() + ": " +
                                     std::strerror(err));
        }
    }
}

// Closing the descriptor releases the flock.
TRunLock::~TRunLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tessaly::setup
