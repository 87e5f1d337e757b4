// The install engine's two sequences; see Compile.h. Install works in three stages so a failure
// can be undone: the earlier installation's files are moved aside into a backup folder, the
// archive is extracted into a staging folder, and only a whole, checked extraction is moved into
// place. Registration, shortcuts and the registry record follow; any failure walks the journal of
// what this run did backwards (Recovery.cpp). On success the files moved aside go to the trash.
//
// The journal is written to disk before each change it names, so a run killed at any point is
// taken up by the next one: before its commit it is undone the same way, after it finished.
#include "setup/engine/Compile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/fs/SafeFile.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Trash.h"
#include "setup/engine/EngineRun.h"

namespace tessaly::setup {

namespace fs = std::filesystem;

namespace engine_detail {

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Folders deepest first, so each is empty by the time it is removed.
std::vector<std::string> DeepestFirst(std::vector<std::string> dirs) {
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
        auto depth = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
        return depth(a) != depth(b) ? depth(a) > depth(b) : a > b;
    });
    return dirs;
}

fs::path NormalInstallDir(const std::string& dir) {
    fs::path p = fs::path(dir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    return p;
}

std::string Parent(const std::string& rel) {
    std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

const std::string kPendingManifest = std::string(kManifestName) + ".new";

}  // namespace engine_detail

using namespace engine_detail;

namespace {

std::string ShortcutTitle(const char* linkName);
std::string ShortcutFileName(const char* linkName);

}  // namespace

shell::DesktopEntry engine_detail::ShortcutEntry(const ShortcutSpec& s,
                                                 const std::string& installDir) {
    shell::DesktopEntry entry;
    entry.name = ShortcutTitle(s.name);
    entry.comment = s.comment;
    entry.exec = ShortcutCommand(s, installDir);
    entry.icon = (fs::path(installDir) / kIconFile).string();
    for (std::string_view rest = s.categories; !rest.empty();) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        if (end > 0) entry.categories.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return entry;
}

fs::path engine_detail::StateManifestFile(const TInstallData& data) {
    return data.Env().logDir / "installed-manifest";
}

void engine_detail::SaveStateManifest(const TInstallData& data, const fs::path& installDir,
                                      const Manifest& m) {
    tessaly::fs::WriteOptions options;
    options.Mode = 0600;
    tessaly::fs::WriteFile(StateManifestFile(data), "# " + installDir.string() + "\n" + m.Serialize(),
                           options);
}

bool engine_detail::TKeptCopy::Contradicts(const Manifest& list) const {
    return found && !manifest.id.empty() && !list.id.empty() && manifest.id != list.id;
}

engine_detail::TKeptCopy engine_detail::LoadStateManifest(const TInstallData& data,
                                                          const fs::path& installDir) {
    TKeptCopy kept;
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = kMaxManifestBytes;
    options.FollowLink = false;
    const fs::path file = StateManifestFile(data);
    const tessaly::fs::ReadResult read = tessaly::fs::ReadRegularFile(file, text, options);
    if (read.Status == tessaly::fs::ReadStatus::Missing) return kept;
    if (!read) {
        kept.refused = "The installer's copy of the list of installed files " + read.Message +
                       "; it is not read.";
        return kept;
    }
    // A copy written before ids has a second comment line naming the folder by its numbers,
    // which the file system gives to other folders later: it is read as a comment, and the
    // numbers are not used.
    if (text.rfind("# " + installDir.string() + "\n", 0) != 0) return kept;
    try {
        kept.manifest = Manifest::Parse(text, file.string());
    } catch (const std::exception& e) {
        kept.refused = e.what();
        return kept;
    }
    kept.found = true;
    return kept;
}

void engine_detail::RemoveStateManifest(const TInstallData& data, const fs::path& installDir) {
    // Only the copy of this installation: one that names another folder, or that cannot be
    // read, is left as it is.
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = kMaxManifestBytes;
    options.FollowLink = false;
    if (tessaly::fs::ReadRegularFile(StateManifestFile(data), text, options) &&
        text.rfind("# " + installDir.string() + "\n", 0) == 0)
        ::unlink(StateManifestFile(data).c_str());
}

std::vector<std::string> engine_detail::ClassKeys(registry::Registry& reg) {
    registry::Hive hive = reg.Read(registry::Root::ClassesRoot);
    std::vector<std::string> out, todo = {""};
    while (!todo.empty()) {
        std::string key = todo.back();
        todo.pop_back();
        for (const auto& sub : hive.SubKeys(key)) {
            std::string path = key.empty() ? sub : key + "\\" + sub;
            out.push_back(path);
            todo.push_back(path);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool engine_detail::IsOurShortcut(const std::string& relPath, const std::string& installDir,
                                  const std::string& text) {
    const std::string file = fs::path(relPath).filename().string();
    for (const auto& s : kShortcuts)
        if (ShortcutFileName(s.name) == file)
            return text == shell::FormatDesktopEntry(ShortcutEntry(s, installDir));
    return false;
}

// Menus file entries by their categories: a main category (Development) and, where one fits, an
// additional one the desktop menu standard lists under it.
const ShortcutSpec kShortcuts[9] = {
    {"Tessaly ActiveX VC++ 6 Compiled Demo.lnk", ShortcutKind::HostDemo,
     "Demos/Compiled/VCDemo.sql", "The query builder on the demo database: orders by customer",
     "Development;Database"},
    {"Tessaly ActiveX VB6 Compiled Demo.lnk", ShortcutKind::HostDemo, "Demos/Compiled/VBDemo.sql",
     "The query builder on the demo database: sales per product", "Development;Database"},
    {"Tessaly ActiveX .NET Compiled Demo.lnk", ShortcutKind::HostDemo,
     "Demos/Compiled/CSDemo.sql", "The query builder on the demo database: customers and suppliers",
     "Development;Database"},
    {"Tessaly ActiveX C# Demo.lnk", ShortcutKind::Open, "Demos/ContainerDemo/CMakeLists.txt",
     "The sample project: a container of the control, built against the installation",
     "Development"},
    {"Tessaly ActiveX VB.NET Demo.lnk", ShortcutKind::Open, "Demos/ContainerDemo/CMakeLists.txt",
     "The sample project: a container of the control, built against the installation",
     "Development"},
    {"Tessaly ActiveX VB6 Demo.lnk", ShortcutKind::Open, "Demos/ContainerDemo/CMakeLists.txt",
     "The sample project: a container of the control, built against the installation",
     "Development"},
    {"Tessaly ActiveX VC++ 6 Demo.lnk", ShortcutKind::Open, "Demos/ContainerDemo/CMakeLists.txt",
     "The sample project: a container of the control, built against the installation",
     "Development"},
    {"Tessaly ActiveX Help.lnk", ShortcutKind::Open, "Help/DuROD.html",
     "The control's automation interface: properties, methods and events",
     "Development;Documentation"},
    {"Tessaly Web Site.lnk", ShortcutKind::WebSite, kMakerWebAddress, "The maker's web site",
     "Development"},
};

std::vector<std::string> ShortcutCommand(const ShortcutSpec& s, const std::string& installDir) {
    const fs::path dir(installDir);
    switch (s.kind) {
    case ShortcutKind::HostDemo:
        return {(dir / kHostProgram).string(), "--database", (dir / kDemoDatabase).string(),
                "--sql-file", (dir / s.target).string()};
    case ShortcutKind::Open: return {"xdg-open", (dir / s.target).string()};
    case ShortcutKind::WebSite: break;
    }
    return {"xdg-open", s.target};
}

namespace {

// "Name.lnk" -> "Name.desktop": the menu's form of a shortcut file.
std::string ShortcutFileName(const char* linkName) {
    std::string n = linkName;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lnk") == 0) n.resize(n.size() - 4);
    return n + ".desktop";
}

std::string ShortcutTitle(const char* linkName) {
    std::string n = linkName;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lnk") == 0) n.resize(n.size() - 4);
    return n;
}

std::string QuoteForLog(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"'\\$") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string CommandText(const std::string& program, const std::vector<std::string>& args) {
    std::string text = QuoteForLog(program);
    for (const auto& a : args) text += " " + QuoteForLog(a);
    return text;
}

std::string ReadOsRelease() {
    // A few lines of settings; the cap keeps a strange one from being read whole.
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = 64 * 1024;
    if (!tessaly::fs::ReadRegularFile("/etc/os-release", text, options)) return {};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

std::string CurrentOsLine() {
    utsname u{};
    if (::uname(&u) != 0) return {};
    if (std::strcmp(u.sysname, "Linux") != 0) return {};
    int n[3] = {0, 0, 0};
    const char* p = u.release;
    for (int i = 0; i < 3 && *p; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p) break;
        n[i] = static_cast<int>(v);
        p = end;
        if (*p != '.') break;
        ++p;
    }
    return OsLineFor(3, n[0], n[1], n[2], ReadOsRelease());
}

// The parts of a start folder, "\" and "/" both separating; empty when it names the menu folder
// itself.
std::vector<std::string> SplitStartFolder(const std::string& folder) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : folder) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

bool HasDotDot(const std::string& path) {
    for (const auto& part : SplitStartFolder(path))
        if (part == "..") return true;
    return false;
}

// Relative paths of the entries under `root` that are not folders, links and files alike,
// without following links.
std::vector<std::string> NonFolderEntries(const fs::path& root, std::error_code& ec) {
    std::vector<std::string> out;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_directory(sec) || it->is_symlink(sec))
            out.push_back(it->path().lexically_relative(root).string());
    }
    return out;
}

}  // namespace

std::string OsLineFor(int platform, int major, int minor, int build, const std::string& sp) {
    std::string name;
    if (platform == 1) {
        if (minor < 10) name = "Windows 95";
        else if (minor < 90) name = "Windows 98";
        else if (minor == 90) name = "Windows ME";
    } else if (platform == 2) {
        if (major == 4) name = "Windows NT4";
        else if (major == 5 && minor == 0) name = "Windows 2000";
        else if (major == 5 && minor == 1) name = "Windows XP";
    } else if (platform == 3) {
        name = "Linux";
    }
    if (name.empty()) return {};
    return name + " " + sp + " (" + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(build) + ")";
}

namespace {

// The journal a killed run left in the state folder, when there is one and it can be read.
std::optional<TJournalRecord> PendingRun(const TInstallData& data) {
    if (data.Env().logDir.empty()) return std::nullopt;
    try {
        return TJournal::Load(TJournal::FileIn(data.Env().logDir));
    } catch (const std::exception&) {
        return std::nullopt;  // the run itself reports it
    }
}

// Refuses an install folder holding files the installer did not place; reads the manifest of an
// earlier installation there into `old`. What a killed run of ours left there (its working
// folders and the files it placed, all in its journal) counts as ours: the run undoes it first.
std::string TargetProblem(const fs::path& installDir, Manifest& old, bool& hadOld,
                          const std::optional<TJournalRecord>& pending) {
    if (std::string problem = InstallPathProblem(installDir); !problem.empty()) return problem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(installDir, ec))) return {};
    try {
        hadOld = Manifest::Load(installDir, old);
    } catch (const std::exception& e) {
        return e.what();
    }
    // A folder holding an installation of ours takes an update or reinstall even with the
    // user's own files beside it: only the manifest's entries are ever removed, and placing a
    // file refuses anything of the same name in the way.
    if (hadOld) return {};
    std::set<std::string> ours(old.files.begin(), old.files.end());
    ours.insert(kManifestName);
    std::vector<std::string> workFolders;
    if (pending && fs::path(pending->installDir) == installDir) {
        ours.insert(pending->files.begin(), pending->files.end());
        ours.insert(std::string(kManifestName) + ".new");
        for (const std::string* w : {&pending->backupName, &pending->stagingName})
            if (!w->empty()) workFolders.push_back(*w + "/");
    }
    for (const auto& rel : NonFolderEntries(installDir, ec)) {
        // A pending manifest a killed run was writing is ours too, by its temporary's name.
        if (ours.count(rel) || tessaly::fs::IsTemporaryOf(rel, kPendingManifest)) continue;
        if (std::any_of(workFolders.begin(), workFolders.end(),
                        [&](const std::string& w) { return rel.rfind(w, 0) == 0; }))
            continue;
        return "The installation folder \"" + installDir.string() +
               "\" holds files that this installer did not place (for example \"" + rel +
               "\"). Choose an empty or new folder.";
    }
    if (ec)
        return "The installation folder \"" + installDir.string() + "\" cannot be read: " +
               ec.message();
    return {};
}

// Refuses a program folder one of whose levels below the menu folder is a link or a file: the
// shortcuts would be written through it. A link where an earlier installation of ours made the
// folder is removed, as a link, when the shortcuts are made.
std::string MenuProblem(const TInstallData& data, const Manifest& old, bool hadOld) {
    if (data.ProgramsPath.empty()) return {};
    TFolder menu = TFolder::Open(data.ProgramsPath);
    if (!menu.Valid()) return {};  // made when the shortcuts are
    const bool sameBase = old.menuBase.empty() || old.menuBase == fs::path(data.ProgramsPath);
    std::string rel;
    for (const auto& part : SplitStartFolder(data.StartFolder)) {
        rel = rel.empty() ? part : rel + "/" + part;
        switch (menu.TypeOf(rel)) {
        case TEntry::Missing: return {};
        case TEntry::Folder: continue;
        case TEntry::Link:
            if (hadOld && sameBase &&
                std::count(old.menuFolders.begin(), old.menuFolders.end(), rel))
                return {};
            return "The program folder \"" + menu.Show(rel).string() +
                   "\" is a symbolic link; the installer does not write through links. Choose "
                   "another program folder.";
        default:
            return "The program folder \"" + menu.Show(rel).string() +
                   "\" is a file, not a folder. Choose another program folder.";
        }
    }
    return {};
}

}  // namespace

std::string CheckInstallDirName(const std::string& dir) {
    if (dir.empty()) return "No installation folder was given.";
    if (dir.front() != '/')
        return "The installation folder \"" + dir + "\" is not an absolute path.";
    if (HasDotDot(dir)) return "The installation folder \"" + dir + "\" must not contain \"..\".";
    for (unsigned char c : dir)
        if (c < 0x20) return "The installation folder name holds a control character.";
    fs::path p = NormalInstallDir(dir);
    if (p == p.root_path())
        return "The installation folder \"" + dir + "\" cannot be the root folder.";
    for (const auto& part : SplitStartFolder(dir))
        if (part.size() > NAME_MAX)
            return "The installation folder has a name of " + std::to_string(part.size()) +
                   " bytes; a folder name may have at most " + std::to_string(NAME_MAX) + ".";
    // The component, the host program and what the shortcuts open are named by their whole
    // paths below the folder; each must stay within the system's limit on a path.
    std::size_t below = 0;
    for (const char* rel : {kOcxName, kHostProgram, kDemoDatabase, kIconFile})
        below = std::max(below, std::strlen(rel));
    for (const auto& sc : kShortcuts)
        if (sc.kind != ShortcutKind::WebSite) below = std::max(below, std::strlen(sc.target));
    const std::size_t length = p.string().size();
    if (length + 1 + below >= PATH_MAX)
        return "The installation folder's path is " + std::to_string(length) +
               " bytes long; with the files below it, it may have at most " +
               std::to_string(PATH_MAX - 2 - below) +
               " (the system takes paths of up to " + std::to_string(PATH_MAX - 1) +
               " bytes). Choose a shorter path.";
    return {};
}

std::string CheckInstallDirWritable(const std::string& dir) {
    // The folder, or the nearest one above it that exists, is where the installer would write
    // first: a probe file is made there exclusively and removed again.
    fs::path at = NormalInstallDir(dir);
    std::error_code ec;
    while (!fs::is_directory(at, ec) && at != at.parent_path()) at = at.parent_path();
    const std::string probe = (at / ".tessaly-probe-XXXXXX").string();
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return "The installation folder \"" + dir + "\" cannot be written: \"" + at.string() +
               "\" does not take new files (" + std::strerror(errno) + "). Choose another folder.";
    ::close(fd);
    ::unlink(name.data());
    return {};
}

std::string CheckStartFolder(const std::string& start) {
    if (!start.empty() && (start.front() == '/' || start.front() == '\\'))
        return "The program folder \"" + start + "\" must be a name, not an absolute path.";
    for (const auto& part : SplitStartFolder(start))
        if (part == ".." || part == ".")
            return "The program folder \"" + start + "\" must not contain \"" + part + "\".";
    for (unsigned char c : start)
        if (c < 0x20) return "The program folder name holds a control character.";
    return {};
}

std::string CheckInstallDir(const std::string& dir) {
    std::string problem = CheckInstallDirName(dir);
    if (!problem.empty()) return problem;
    Manifest old;
    bool hadOld = false;
    return TargetProblem(NormalInstallDir(dir), old, hadOld, std::nullopt);
}

namespace {

// A new working folder's name: recognisably the installer's, and unlike any earlier one.
std::string WorkFolderName(const char* stem) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string name = stem;
    for (int i = 0; i < 8; ++i) name += kChars[pick(gen)];
    return name;
}

}  // namespace

// Checks the folders a run acts on; the message for the user, or empty.
std::string TCompiler::Run::CheckFolders(bool forInstall) {
    std::string problem = CheckInstallDirName(data.InstallDir);
    if (!problem.empty()) return problem;
    installDir = NormalInstallDir(data.InstallDir);
    return forInstall ? CheckStartFolder(data.StartFolder) : std::string();
}

std::string TCompiler::Run::CheckTarget() {
    std::string problem = TargetProblem(installDir, old, hadOld, PendingRun(data));
    // A repair of an install folder deleted by hand: the kept copy of its list says what the
    // installation had made (folders above it, registry keys, menu folders) so an uninstall
    // removes those too.
    if (problem.empty() && !hadOld && !Exists(installDir)) {
        TKeptCopy kept = LoadStateManifest(data, installDir);
        if (kept.found) {
            old = std::move(kept.manifest);
            hadOld = true;
        }
    }
    return problem.empty() ? MenuProblem(data, old, hadOld) : problem;
}

void TCompiler::Run::Begin() {
    journal.Begin(TJournal::FileIn(data.Env().logDir), "install", installDir.string());
    if (!data.ProgramsPath.empty()) Note('B', data.ProgramsPath);
    Note('S', data.StartFolder);
    Note('V', data.NewVersion.ToString());
    if (hadOld) Note('H');
    // What the run moves to the trash carries this mark, so that what a kill leaves of it there
    // is known as the run's own (a random token, made as installation ids are).
    Note('T', NewInstallationId());
}

void TCompiler::Run::CreateInstallDir() {
    std::vector<fs::path> missing;
    for (fs::path p = installDir; !p.empty() && !Exists(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        Note('c', it->string());
        std::error_code ec;
        fs::create_directory(*it, ec);
        if (ec)
            throw std::runtime_error("Cannot create folder \"" + it->string() +
                                     "\": " + ec.message());
        // Another installer (another state folder) that finds this level made locks it: the
        // two meet here, and the later one waits.
        TFolder level = TFolder::Open(*it);
        if (folderLock && (!level.Valid() || !folderLock->AddMade(level.Fd())))
            throw std::runtime_error("Cannot lock the folder \"" + it->string() + "\".");
    }
    placed.createdLevels = static_cast<int>(missing.size());
    if (hadOld) placed.createdLevels = std::max(placed.createdLevels, old.createdLevels);
    inst = TFolder::Open(installDir, false);
    if (!inst.Valid())
        throw std::runtime_error("Cannot open the installation folder \"" +
                                 installDir.string() + "\": " + std::strerror(inst.Error()));
}

TFolder TCompiler::Run::MakeWorkFolder(const char* stem, char tag) {
    std::string name;
    do name = WorkFolderName(stem);
    while (inst.TypeOf(name) != TEntry::Missing);
    Note(tag, name);
    if (::mkdirat(inst.Fd(), name.c_str(), 0700) != 0)
        throw std::runtime_error("Cannot create a working folder in \"" +
                                 installDir.string() + "\": " + std::strerror(errno));
    return inst.Sub(name);
}

// The backup folder (the earlier files and shortcuts this run replaces, and a copy of the
// earlier manifest, which finishing a killed run needs) and the staging folder.
void TCompiler::Run::MakeWorkFolders() {
    backup = MakeWorkFolder(".tessaly-old-", 'O');
    if (hadOld) backup.WriteFile(kBackupManifestName, old.Serialize());
    staging = MakeWorkFolder(".tessaly-new-", 'N');
}

void TCompiler::Run::MoveOldAside() {
    for (const auto& rel : old.files) {
        // A file of ours that became a folder is not ours to move; placing fails on it.
        TEntry type = inst.TypeOf(rel);
        if (type != TEntry::File && type != TEntry::Link) continue;
        Note('m', rel);
        std::string error;
        if (!inst.MoveTo(rel, backup, rel, error))
            throw std::runtime_error("Cannot move the old file \"" + inst.Show(rel).string() +
                                     "\" aside: " + error);
    }
}

// The install folder must still be the folder the run opened: one swapped for another or
// for a link since (by whoever owns its parent) is not written into.
void TCompiler::Run::CheckInstallDirUnchanged() {
    if (!inst.IsAt(installDir))
        throw std::runtime_error("The installation folder \"" + installDir.string() +
                                 "\" was replaced while the installer ran; nothing is "
                                 "placed there.");
}

// Runs tar on the package's archive inside the staging folder, which it enters through the
// descriptor this run holds (never by path); true when it extracted everything and the
// result, read through the same descriptor, holds only plain files and folders.
std::string TCompiler::Run::Extract() {
    const fs::path& pkg = data.Env().packageDir;
    std::vector<std::string> args = {"-x", "-z", "-v", "-f", (pkg / "data.arc").string(),
                                     "--no-same-owner"};
    auto tar = shell::FindProgram("tar", pkg);
    LogOnly(CommandText(tar ? tar->string() : "tar", args) + "  (in \"" +
            (installDir / Rec().stagingName).string() + "\")");
    if (!tar)
        return "The archive tool tar was found neither in \"" + pkg.string() + "\" nor on PATH.";
    bool first = true, noSpace = false;
    const int rc = CaptureExecute(
        tar->string(), args, pkg.string(),
        [this, &first, &noSpace](const std::string& line, bool& abort) {
            engine.CaptureLine(line, abort);
            noSpace = noSpace || line.find("No space left on device") != std::string::npos;
            if (first) Stage("extracting");
            first = false;
        },
        {}, false, staging.Fd());
    if (rc != 0) {
        LogOnly("tar ended with the result " + std::to_string(rc) + ".");
        // The cause the user can act on, when it is not the archive's.
        if (noSpace)
            return "No space left on device: the files do not fit into \"" +
                   installDir.string() + "\".";
        if (engine.Aborted) return "The extraction was stopped on request.";
        if (rc == kKilled) return "The archive tool tar was stopped before it finished.";
        if (rc == kExecFailed || rc == kSetupFailed)
            return "The archive tool tar \"" + tar->string() + "\" could not be started.";
        return "Archive damaged.";
    }
    if (!staging.List(extracted)) return "The extracted files cannot be read.";
    for (const auto& [rel, type] : extracted) {
        if (type != TEntry::File && type != TEntry::Folder) {
            LogOnly("The archive holds an entry that is neither a file nor a folder: " + rel);
            return "Archive damaged.";
        }
        if (!IsSafeRelativePath(rel)) {
            LogOnly("The archive holds an entry with an unusable name: " + rel);
            return "Archive damaged.";
        }
    }
    Stage("extracted");
    return {};
}

void TCompiler::Run::PlaceFiles() {
    CheckInstallDirUnchanged();
    std::set<std::string> oldFolders(old.folders.begin(), old.folders.end());
    std::vector<std::string> dirs, files;
    for (const auto& [rel, type] : extracted) (type == TEntry::Folder ? dirs : files).push_back(rel);
    std::sort(dirs.begin(), dirs.end());  // parents before children
    for (const auto& rel : dirs) {
        bool made = false;
        // A link where an earlier installation of ours had this folder goes, as a link.
        inst.MakeFolders(
            rel,
            [&](const std::string& level) {
                Note('d', level);
                made = made || level == rel;
            },
            [&](const std::string& level) { return oldFolders.count(level) > 0; });
        if (made || oldFolders.count(rel)) placed.folders.push_back(rel);
    }
    std::size_t done = 0;
    for (const auto& rel : files) {
        if (inst.TypeOf(rel) != TEntry::Missing)
            throw std::runtime_error("Cannot place \"" + inst.Show(rel).string() +
                                     "\": something of that name is in the way.");
        // What it holds, read in the run's own staging folder: uninstall removes it, and the
        // registration loads it, only while it still holds this.
        std::string error;
        TContent content;
        THeldFile held = staging.OpenFile(rel, error);
        if (!held.Valid() || !held.Content(content, error))
            throw std::runtime_error("Cannot place \"" + inst.Show(rel).string() + "\": " + error);
        Note('f', rel);
        if (!staging.MoveTo(rel, inst, rel, error))
            throw std::runtime_error("Cannot place \"" + inst.Show(rel).string() + "\": " +
                                     error);
        placed.files.push_back(rel);
        placed.contents[rel] = content;
        if (++done == files.size() / 2) Stage("placing");
    }
    Stage("placed");
}

void TCompiler::Run::MakeShortcuts() {
    if (data.ProgramsPath.empty()) return;
    std::error_code mec;
    // A fresh account may have no menu folder yet; it is the desktop's, so it is not listed.
    fs::create_directories(data.ProgramsPath, mec);
    menu = TFolder::Open(data.ProgramsPath);
    if (!menu.Valid())
        throw std::runtime_error("Cannot open the menu folder \"" + data.ProgramsPath +
                                 "\": " + std::strerror(menu.Error()));
    const bool sameBase = old.menuBase.empty() || old.menuBase == fs::path(data.ProgramsPath);
    auto ours = [&](const std::string& rel) {
        return hadOld && sameBase && Contains(old.menuFolders, rel);
    };
    std::string rel;
    for (const auto& part : SplitStartFolder(data.StartFolder))
        rel = rel.empty() ? part : rel + "/" + part;
    std::vector<std::string> made;
    TFolder folder = menu.MakeFolders(
        rel,
        [&](const std::string& level) {
            Note('k', level);
            made.push_back(level);
        },
        ours);
    for (std::string level = rel; !level.empty(); level = Parent(level))
        if (Contains(made, level) || ours(level)) placed.menuFolders.push_back(level);
    std::reverse(placed.menuFolders.begin(), placed.menuFolders.end());
    placed.menuBase = data.ProgramsPath;
    if (engine.OnOpenFolder) engine.OnOpenFolder(menu.Show(rel).string());
    for (const auto& s : kShortcuts) {
        std::string file = ShortcutFileName(s.name);
        std::string relPath = rel.empty() ? file : rel + "/" + file;
        switch (menu.TypeOf(relPath)) {
        case TEntry::Missing: break;
        case TEntry::File:
        case TEntry::Link: {
            // What the shortcut replaces is kept, so undoing puts it back.
            std::optional<TSavedEntry> was = menu.ReadEntry(relPath, kMaxMenuEntryBytes);
            const std::string copy = std::string(kBackupMenuFolder) + "/" + relPath;
            backup.MakeFolders(Parent(copy));
            if (was) backup.WriteEntry(copy, *was);
            Note('r', relPath);
            break;
        }
        default:
            throw std::runtime_error("Cannot write the shortcut \"" +
                                     menu.Show(relPath).string() +
                                     "\": something of that name is in the way.");
        }
        Note('s', relPath);
        shell::WriteDesktopEntryAt(folder.Fd(), file, ShortcutEntry(s, installDir.string()),
                                   menu.Show(relPath), [this] { Stage("shortcut-written"); });
        placed.shortcuts.push_back(relPath);
    }
    Stage("shortcuts");
}

// The commit: the manifest beside the files, the journal's commit entry, the registry
// record, then the manifest becomes the current one.
void TCompiler::Run::Record() {
    // The installation keeps its id through updates and repairs; a new one gets its own.
    placed.id = hadOld && !old.id.empty() ? old.id : NewInstallationId();
    placed.registryParents = hadOld ? old.registryParents : std::vector<std::string>{};
    for (const std::string& key : data.MissingRegistryParents())
        if (!Contains(placed.registryParents, key)) placed.registryParents.push_back(key);
    CheckInstallDirUnchanged();
    inst.WriteFile(kPendingManifest, placed.Serialize(), [this] { Stage("manifest-written"); });
    Note('C');
    Stage("committed");
    bool wasInstalled = data.Installed;
    data.Installed = true;
    try {
        data.SaveToRegistry();
    } catch (...) {
        data.Installed = wasInstalled;
        Note('X');
        throw;
    }
    if (!inst.Rename(kPendingManifest, kManifestName))
        LogOnly("Cannot store the install manifest: " + std::string(std::strerror(errno)));
    Stage("recorded");
}

std::string TCompiler::Run::RemovalProblem(const Manifest& m) {
    if (!inst.Valid()) return {};
    auto refuses = [](int dirFd, const char* rel) {
        // EACCES for a folder the user may not change, EPERM for an unchangeable one (which
        // stops root too), EROFS for a read-only file system.
        return ::faccessat(dirFd, rel, W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
    };
    if (const int code = refuses(inst.Fd(), "."); code != 0)
        return "The installation folder \"" + installDir.string() + "\" takes no changes (" +
               std::strerror(code) + "); nothing was removed.";
    // A level the installer made goes once it is empty, which its parent must allow; a level
    // that holds more than the one below it stays, and so do those above it.
    fs::path level = installDir;
    for (int i = 0; i < m.createdLevels && level != level.parent_path(); ++i) {
        if (i > 0) {
            std::error_code ec;
            const auto entries = std::distance(fs::directory_iterator(level, ec), {});
            if (ec || entries > 1) break;
        }
        const fs::path parent = level.parent_path();
        if (const int code = refuses(AT_FDCWD, parent.c_str()); code != 0 && code != ENOENT)
            return "The folder \"" + parent.string() + "\" takes no changes (" +
                   std::strerror(code) + "), so \"" + level.string() +
                   "\", which the installation made, cannot be removed from it; nothing was "
                   "removed.";
        level = parent;
    }
    return {};
}

// One file of RemoveFiles; false when it could not go (or be checked).
bool TCompiler::Run::RemovePlacedFile(const Manifest& m, const std::string& rel) {
    const TEntry type = inst.TypeOf(rel);
    const std::string shown = inst.Show(rel).string();
    if (type == TEntry::Folder) {
        Out("Cannot delete \"" + shown + "\": it is a folder now.");
        return false;
    }
    if (type != TEntry::File) {
        Out("\"" + shown + "\" is no longer the file the installer placed; it is kept.");
        return true;
    }
    const auto record = m.contents.find(rel);
    if (record == m.contents.end()) {
        Trash(inst, rel, inst.Show(rel));
        if (inst.TypeOf(rel) != TEntry::Missing) {
            Out("Cannot move \"" + shown + "\" to the trash.");
            return false;
        }
        Out("\"" + shown + "\" was placed by an earlier installer, which kept no record of its "
            "content; it is in the trash.");
        return true;
    }
    std::string error, name;
    THeldFile held = inst.OpenFile(rel, error);
    TContent now;
    const TFolder parent = inst.ParentOf(rel, name);
    if (!held.Valid() || !held.Content(now, error) || !parent.Valid()) {
        Out("Cannot check \"" + shown + "\": " + error);
        return false;
    }
    if (now != record->second || !held.IsAt(parent.Fd(), name)) {
        Out("The file \"" + shown + "\" was changed since it was installed; it is kept.");
        return true;
    }
    if (::unlinkat(parent.Fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
        Out("Cannot delete \"" + shown + "\": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the files and folders of the manifest; false when one could not go. A file goes only
// while it still holds what was placed (checked through the file itself, and removed only
// while its name still leads to it); one that holds anything else, or a link or anything that
// is no file in its place, is the user's now: it stays, and the log names it. A file of an
// older list, whose content was not recorded, goes to the trash, from where it can come back.
bool TCompiler::Run::RemoveFiles(const Manifest& m) {
    bool removed = true, first = true;
    for (const auto& rel : m.files) {
        if (inst.TypeOf(rel) == TEntry::Missing) continue;
        if (!RemovePlacedFile(m, rel)) removed = false;
        if (first) Stage("removing");
        first = false;
    }
    for (const auto& rel : DeepestFirst(m.folders)) inst.RemoveFolderIfEmpty(rel);
    Stage("removed");
    return removed;
}

// Sends the manifest's shortcuts to the trash and removes its menu folders once empty;
// false when a shortcut could not go.
bool TCompiler::Run::RemoveMenu(const Manifest& m) {
    fs::path base = m.menuBase.empty() ? fs::path(data.ProgramsPath) : m.menuBase;
    if (base.empty()) return true;
    TFolder from = TFolder::Open(base);
    if (!from.Valid()) return true;
    bool ok = true;
    for (const auto& rel : m.shortcuts) {
        std::string name;
        TFolder parent = from.ParentOf(rel, name);
        if (!parent.Valid() || from.TypeOf(rel) == TEntry::Missing) continue;
        try {
            shell::MoveToTrashAt(parent.Fd(), name, base / rel, Rec().trashMark, TrashStep());
        } catch (const std::exception& e) {
            Out(e.what());
            ok = false;
        }
    }
    // A shortcut's temporary a killed run left keeps its folder from going.
    for (const auto& rel : m.shortcuts) from.RemoveLeftoverTemporaries(rel);
    for (const auto& rel : DeepestFirst(m.menuFolders)) from.RemoveFolderIfEmpty(rel);
    Stage("menu-removed");
    return ok;
}

// The manifest goes last, and only when everything on it went: what stays can still be
// removed by a later uninstall. The install folder and the parents made for it go when
// nothing else is in them.
void TCompiler::Run::RemoveManifestAndFolders(const Manifest& m) {
    std::string ignored;
    inst.RemoveLeftoverTemporaries(kPendingManifest);
    inst.RemoveFile(kManifestName, ignored);
    fs::path level = installDir;
    // A level already gone (the install folder deleted by hand) does not stop the climb.
    for (int i = 0; i < m.createdLevels && (::rmdir(level.c_str()) == 0 || errno == ENOENT); ++i)
        level = level.parent_path();
}

std::optional<TContent> TCompiler::Run::ModuleRecord(const Manifest& list) {
    const TKeptCopy kept = LoadStateManifest(data, installDir);
    // A list whose id the copy does not share is another installation's: nothing of it runs.
    if (kept.Contradicts(list)) return std::nullopt;
    const Manifest& source = kept.found && !kept.manifest.id.empty() ? kept.manifest : list;
    const auto it = source.contents.find(kOcxName);
    if (it == source.contents.end()) return std::nullopt;
    return it->second;
}

THeldFile TCompiler::Run::OpenModule(const std::optional<TContent>& expected, std::string& why) {
    const std::string shown = inst.Show(kOcxName).string();
    if (!inst.Valid() || inst.TypeOf(kOcxName) == TEntry::Missing) {
        why = "The component file \"" + shown + "\" is missing.";
        return {};
    }
    if (!expected) {
        why = "The installer has no record of what the component file \"" + shown +
              "\" held when it was placed; it is not run.";
        return {};
    }
    std::string cause;
    THeldFile module = inst.OpenFile(kOcxName, cause);
    TContent now;
    if (!module.Valid() || !module.Content(now, cause)) {
        why = "The component file cannot be checked: " + cause + "; it is not run.";
        return {};
    }
    if (now != *expected) {
        why = "The component file \"" + shown +
              "\" is not the one the installer placed (it holds something else); it is not run.";
        return {};
    }
    return module;
}

bool TCompiler::Run::RemoveRegistration(const THeldFile& module,
                                        const std::vector<std::string>& keys,
                                        bool& moduleFailed) {
    // Once its file is gone (a second try after the files freed a full disk), the keys go.
    if (module.Valid() && inst.Valid() && inst.TypeOf(kOcxName) != TEntry::Missing) {
        if (RunRegistrationTool(engine, data, true, inst, module)) return true;
        moduleFailed = true;
    }
    if (keys.empty()) return false;
    try {
        data.Registry().Update(registry::Root::ClassesRoot, [&](registry::Hive& h) {
            for (const auto& key : keys) h.DeleteTree(key);
        });
        Out("The component's registration was removed from the registry.");
        return true;
    } catch (const std::exception& e) {
        Out("The component's registration could not be removed: " + std::string(e.what()));
        return false;
    }
}

bool TCompiler::Run::RunRegistrationTool(TCompiler& engine, TInstallData& data, bool unregister,
                                         const TFolder& folder, const THeldFile& module) {
    // The tool reaches the module through the folder the run holds, never by the folder's
    // path (which may lead to another folder by now), so the libraries it loads from its own
    // folder come from there too; and the name must still lead to the very file checked.
    if (!folder.Valid() || !module.IsAt(folder.Fd(), kOcxName)) {
        engine.OutputLine("The component file \"" + module.Shown().string() +
                          "\" is no longer the one the installer checked; it is not run.");
        return false;
    }
    std::vector<std::string> args;
    if (unregister) args.push_back("/u");
    args.push_back("/s");
    args.push_back("/proc/self/fd/" + std::to_string(folder.Fd()) + "/" + kOcxName);
    auto tool = shell::FindProgram("regsvr32", data.Env().packageDir);
    bool abort = engine.Aborted;
    engine.CaptureLine(CommandText(tool ? tool->string() : "regsvr32", args) + "  (\"" +
                           module.Shown().string() + "\", as placed)",
                       abort);
    if (!tool) {
        engine.OutputLine("The registration tool regsvr32 was found neither in \"" +
                          data.Env().packageDir.string() + "\" nor on PATH.");
        return false;
    }
    int rc = CaptureExecute(
        tool->string(), args, data.Env().packageDir.string(),
        [&engine](const std::string& line, bool& a) { engine.CaptureLine(line, a); }, {}, false,
        -1, folder.Fd());
    if (rc == 0) return true;
    engine.OutputLine(std::string(unregister ? "Unregistering" : "Registering") +
                      " the component failed (regsvr32 result " + std::to_string(rc) + ").");
    return false;
}

bool TCompiler::Run::ReadInstallation(Manifest& m, bool& foreign, bool tell) {
    foreign = false;
    bool has = inst.Valid() && Manifest::Load(inst, m);
    TKeptCopy kept = LoadStateManifest(data, installDir);
    if (!kept.refused.empty() && tell) Out(kept.refused);
    auto namesNothingInside = [&](const std::string& why) {
        foreign = true;
        m.files.clear();
        m.contents.clear();
        m.folders.clear();
        m.createdLevels = 0;
        if (tell) Out(why);
    };
    if (has && kept.Contradicts(m)) {
        m = std::move(kept.manifest);
        namesNothingInside("The folder \"" + installDir.string() +
                           "\" holds the list of another installation, not of the one recorded; "
                           "nothing in it is removed.");
        return true;
    }
    if (has || !kept.found) return has;
    // The folder's own list is gone: the copy still names what lies outside the folder.
    m = std::move(kept.manifest);
    if (inst.Valid())
        namesNothingInside("The folder \"" + installDir.string() +
                           "\" holds no list of installed files and is not the folder the "
                           "installation was made in; nothing in it is removed.");
    else if (tell)
        Out("The list of installed files is missing in \"" + installDir.string() +
            "\"; the copy kept by the installer is used.");
    return true;
}

TCompiler::TCompiler(TInstallData& data) : data_(data) {}

void TCompiler::CaptureLine(const std::string& line, bool& Abort) {
    Log.push_back(line);
    if (OnCaptureLine) OnCaptureLine(line, Aborted);
    Abort = Aborted;
}

void TCompiler::DoProgress(int a, int b, int c, int d) {
    if (OnProgress) OnProgress(*this, a, b, c, d);
}

void TCompiler::OutputLine(const std::string& line) {
    bool abort = Aborted;
    CaptureLine(line, abort);
    if (OnOutput) OnOutput(line, Aborted);
}

fs::path TCompiler::LogFile() const { return data_.Env().logDir / "install.log"; }

namespace {

// The log file is replaced whole through a unique temporary: a link or a hard link planted at its
// name is replaced, never written through.
void ReplaceLogFile(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    tessaly::fs::WriteOptions options;
    options.Mode = 0600;
    options.FollowLink = false;
    try {
        tessaly::fs::WriteFile(file, text, options);
    } catch (const std::exception& e) {
        throw std::runtime_error("Cannot create file \"" + file.string() + "\": " + e.what());
    }
}

}  // namespace

void TCompiler::SaveLog() {
    std::string text;
    for (const auto& line : Log) text += line + "\r\n";
    ReplaceLogFile(LogFile(), text);
}

void TCompiler::AppendToLogFile(const fs::path& file, const std::string& line) {
    std::string text;
    // A link (or a hard link) planted at the log's name is no log of ours: it is replaced, and
    // what it leads to is neither read nor written.
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || st.st_nlink > 1))
        return ReplaceLogFile(file, line + "\r\n");
    tessaly::fs::ReadOptions options;
    options.FollowLink = false;
    tessaly::fs::ReadResult read = tessaly::fs::ReadRegularFile(file, text, options);
    // A log that could not be read whole is not saved over.
    if (!read && read.Status != tessaly::fs::ReadStatus::Missing)
        throw std::runtime_error("Cannot add to the setup log: " + read.Message + ".");
    ReplaceLogFile(file, text + line + "\r\n");
}

bool TCompiler::RegisterOcx() { return RunOnInstalledModule(false); }
bool TCompiler::UnregisterOcx() { return RunOnInstalledModule(true); }

bool TCompiler::RunOnInstalledModule(bool unregister) {
    Run run(*this, data_);
    if (std::string problem = CheckInstallDirName(data_.InstallDir); !problem.empty()) {
        OutputLine(problem);
        return false;
    }
    run.installDir = NormalInstallDir(data_.InstallDir);
    run.inst = TFolder::Open(run.installDir, false);
    Manifest m;
    bool foreign = false;
    try {
        if (!run.ReadInstallation(m, foreign, true) || foreign) {
            OutputLine("No installation of the component is recorded in \"" +
                       run.installDir.string() + "\"; nothing is run.");
            return false;
        }
    } catch (const std::exception& e) {
        OutputLine(e.what());
        return false;
    }
    std::string why;
    THeldFile module = run.OpenModule(run.ModuleRecord(m), why);
    if (!module.Valid()) {
        OutputLine(why);
        return false;
    }
    return Run::RunRegistrationTool(*this, data_, unregister, run.inst, module);
}

namespace {

// Takes the run lock (saying so when another installer holds it) and takes up a killed run;
// the message for the user when either fails.
std::string StartRun(TCompiler& engine, const TInstallData& data, std::unique_ptr<TRunLock>& lock,
                     std::unique_ptr<TFolderLock>& folderLock) {
    if (data.Env().logDir.empty()) return "No state folder: set XDG_STATE_HOME or HOME.";
    bool told = false;
    auto wait = [&] {
        if (!told) engine.OutputLine("Another installer is running; waiting for it to end...");
        told = true;
    };
    try {
        lock = std::make_unique<TRunLock>(data.Env().logDir, wait);
        // Installers with other state folders (another user, root) meet at the folder itself.
        if (CheckInstallDirName(data.InstallDir).empty())
            folderLock = std::make_unique<TFolderLock>(NormalInstallDir(data.InstallDir), wait);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

namespace {

// The installation as recorded now, read again once the run holds the lock: another installer
// may have recorded one while this one waited (or since the wizard read the state). The run
// goes on as what it now is: into the recorded folder, as its update or repair; a new
// installation into another folder, which would leave the recorded one without a record (and so
// without an uninstall), is refused, and so is an uninstall of a folder the record no longer
// names. The message for the user, or empty.
std::string TakeUpRecordedInstallation(TInstallData& data, bool forInstall) {
    registry::Hive hive = data.Registry().Read(registry::Root::LocalMachine);
    auto value = [&](const char* name) {
        auto v = hive.GetValue(kRegistryKey, name);
        return v && v->type == registry::ValueType::String ? v->text : std::string();
    };
    const std::string dir = value("InstallDir");
    const std::string version = value("InstalledVersion");
    if (dir.empty() || dir.front() != '/') {
        if (forInstall) {
            data.Installed = false;
            data.InstalledVersion.reset();
            data.Mode = 0;
        }
        return {};
    }
    if (NormalInstallDir(dir) != NormalInstallDir(data.InstallDir)) {
        const std::string which = "Tessaly ActiveX" +
                                  (version.empty() ? std::string() : " " + version) +
                                  " is installed in \"" + dir + "\"";
        if (forInstall)
            return which + " already. A second installation in \"" + data.InstallDir +
                   "\" would leave that one without its record; run the installer again to "
                   "repair or uninstall it.";
        return which + ", not in \"" + data.InstallDir + "\"; run the installer again to "
                       "uninstall it. Nothing was removed.";
    }
    if (forInstall && !version.empty()) {
        data.Installed = true;
        data.InstalledVersion = TVersion(version);
        data.Mode = data.InstalledVersion->ToString() != data.NewVersion.ToString() ? 1 : 2;
    }
    return {};
}

}  // namespace

bool TCompiler::Install() {
    Aborted = false;
    std::string os = CurrentOsLine();
    if (!os.empty()) {
        OutputLine(os);
        OutputLine("");
    }
    Run run(*this, data_);
    std::unique_ptr<TRunLock> lock;
    std::unique_ptr<TFolderLock> folderLock;
    std::string problem = StartRun(*this, data_, lock, folderLock);
    run.folderLock = folderLock.get();
    if (problem.empty()) {
        try {
            RecoverKilledRun();
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    if (problem.empty()) problem = run.CheckFolders(true);
    if (problem.empty()) problem = TakeUpRecordedInstallation(data_, true);
    if (problem.empty()) problem = run.CheckTarget();
    if (problem.empty()) problem = CheckInstallDirWritable(data_.InstallDir);
    if (!problem.empty()) {
        OutputLine(problem);
        OutputLine("Nothing was installed.");
        data_.Succeeded = false;
        return false;
    }

    bool extracted = false;
    try {
        run.Begin();
        OutputLine("Delete old files...");
        run.CreateInstallDir();
        run.MakeWorkFolders();
        run.Stage("begun");
        run.MoveOldAside();
        run.Stage("moved-aside");
        OutputLine("Extracting component files...");
        if (std::string cause = run.Extract(); !cause.empty()) {
            std::string left = run.RollBack();
            if (left.empty())
                run.journal.End();
            else
                run.journal.Keep();
            OutputLine("Error extracting component files from archive.");
            OutputLine(cause);
            if (!left.empty()) OutputLine(left);
            data_.Succeeded = false;
            return false;
        }
        run.PlaceFiles();
        extracted = true;
        OutputLine("Completed");

        OutputLine("Registering component in registry...");
        // A folder swapped in at the install path since is not registered, and the module
        // loaded is the very file placed, reached through the folder the run holds and checked
        // against what was placed.
        run.CheckInstallDirUnchanged();
        const auto placedModule = run.placed.contents.find(kOcxName);
        std::string why;
        run.module = run.OpenModule(placedModule == run.placed.contents.end()
                                        ? std::nullopt
                                        : std::optional<TContent>(placedModule->second),
                                    why);
        if (!run.module.Valid()) throw std::runtime_error(why);
        run.Note('g', placedModule->second.Text());
        const std::vector<std::string> keysBefore = ClassKeys(data_.Registry());
        if (!Run::RunRegistrationTool(*this, data_, false, run.inst, run.module))
            throw std::runtime_error("The component could not be registered.");
        run.Note('G');
        // The keys the registration made, top-most only, for an uninstall without the module.
        for (const auto& key : ClassKeys(data_.Registry())) {
            if (std::binary_search(keysBefore.begin(), keysBefore.end(), key)) continue;
            const std::string parent = key.substr(0, key.rfind('\\') == std::string::npos
                                                          ? 0
                                                          : key.rfind('\\'));
            if (!parent.empty() && Contains(run.placed.classKeys, parent)) continue;
            if (!parent.empty() &&
                !std::binary_search(keysBefore.begin(), keysBefore.end(), parent) &&
                std::any_of(run.placed.classKeys.begin(), run.placed.classKeys.end(),
                            [&](const std::string& k) { return key.rfind(k + "\\", 0) == 0; }))
                continue;
            run.Note('R', key);
            run.placed.classKeys.push_back(key);
        }
        if (run.hadOld)
            for (const auto& key : run.old.classKeys)
                if (!Contains(run.placed.classKeys, key)) run.placed.classKeys.push_back(key);
        run.Stage("registered");
        OutputLine("Completed");

        OutputLine("Create Shortcuts in Start menu folder...");
        run.MakeShortcuts();
        OutputLine("Completed");

        run.Record();
        run.Finish(run.old, run.placed);
        run.journal.End();
    } catch (const std::exception& e) {
        OutputLine(e.what());
        run.Undo();
        data_.Succeeded = false;
        return extracted;
    }
    OutputLine("");
    OutputLine("All operations done. Press Next to complete installation.");
    data_.Succeeded = true;
    return true;
}

bool TCompiler::Uninstall() {
    Aborted = false;
    std::string os = CurrentOsLine();
    if (!os.empty()) {
        bool abort = Aborted;
        CaptureLine(std::string("\x01") + os, abort);
        CaptureLine("", abort);
    }
    Run run(*this, data_);
    std::unique_ptr<TRunLock> lock;
    std::unique_ptr<TFolderLock> folderLock;
    std::string finished;
    std::string problem = StartRun(*this, data_, lock, folderLock);
    if (problem.empty()) {
        try {
            finished = RecoverKilledRun();
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    if (problem.empty()) problem = run.CheckFolders(false);
    if (problem.empty()) problem = TakeUpRecordedInstallation(data_, false);
    // A level of the path that is no folder (the installed folder replaced by a file, say):
    // nothing is known to be the installation's there, and nothing is changed.
    if (problem.empty()) problem = InstallPathProblem(run.installDir);
    auto refuse = [&](const std::string& why) {
        OutputLine(why);
        data_.Succeeded = false;
        SaveLog();
        OutputLine("Uninstall completed. Press Next to complete uninstall.");
        return true;
    };
    if (!problem.empty()) return refuse(problem);
    if (!finished.empty() && fs::path(finished) == run.installDir &&
        !Exists(run.installDir / kManifestName)) {
        // The killed uninstall this run took up was this one: it is done now.
        data_.Installed = false;
        data_.Succeeded = !data_.Registry().KeyExists(registry::Root::LocalMachine, kRegistryKey);
        OutputLine("");
        SaveLog();
        OutputLine("Uninstall completed. Press Next to complete uninstall.");
        return true;
    }

    bool ok = true;
    Manifest m;
    bool hasManifest = false, removed = true, menuOk = true;
    // Another folder at the installation's path (made again, or swapped in): none of it is the
    // installation's, not even a module named like the component.
    bool foreign = false;
    try {
        run.inst = TFolder::Open(run.installDir, false);
        hasManifest = run.ReadInstallation(m, foreign, true);
    } catch (const std::exception& e) {
        // A list that is there and cannot be read says nothing of what to remove: nothing is
        // changed, not even the registration.
        return refuse(std::string(e.what()) + " Nothing was removed.");
    }
    // Nothing is changed unless the folders the installation made can all go.
    if (hasManifest && !foreign)
        if (std::string why = run.RemovalProblem(m); !why.empty()) return refuse(why);
    if (hasManifest) {
        try {
            run.journal.Begin(TJournal::FileIn(data_.Env().logDir), "uninstall",
                              run.installDir.string());
            run.Note('T', NewInstallationId());
            for (const auto& key : m.registryParents) run.Note('K', key);
        } catch (const std::exception& e) {
            return refuse(e.what());
        }
    }

    OutputLine("Unregistering component in registry...");
    // Only the module the installation placed is run: opened through the folder, checked
    // against what the installer recorded of it. Any other goes unrun, and its registration by
    // the keys the list names.
    std::string why;
    THeldFile module;
    if (hasManifest && !foreign) module = run.OpenModule(run.ModuleRecord(m), why);
    if (!module.Valid() && !why.empty()) OutputLine(why);
    bool moduleFailed = false;
    bool unregistered = hasManifest && run.RemoveRegistration(module, m.classKeys, moduleFailed);
    if (moduleFailed) ok = false;
    if (unregistered && module.Valid() && !moduleFailed) OutputLine("Completed");
    // Nothing of the registration is known without a list: it stays, and the run fails.
    const bool registrationKnown = hasManifest && (module.Valid() || !m.classKeys.empty());
    if (!registrationKnown) ok = false;
    if (unregistered) run.Note('U');
    run.Stage("unregistered");

    OutputLine("Delete component files...");
    if (!hasManifest && removed) {
        OutputLine("No list of installed files was found in \"" + run.installDir.string() +
                   "\"; no component files were removed.");
    }
    if (hasManifest) removed = run.RemoveFiles(m);
    if (removed) OutputLine("Completed");

    OutputLine("Delete Start menu Program Folder...");
    if (hasManifest) menuOk = run.RemoveMenu(m);
    if (menuOk) OutputLine("Completed");
    // A registration that could not be removed (the registry's disk full, say) is tried again
    // now that the files are gone and have freed their space.
    if (registrationKnown && !unregistered) {
        run.LogOnly("The component's registration is removed again, now that its files are gone.");
        bool again = false;
        unregistered = run.RemoveRegistration(module, m.classKeys, again);
        if (unregistered) run.Note('U');
    }
    // A folder that is not the installation's keeps everything, its list (another
    // installation's, say) included.
    if (hasManifest && removed && menuOk && !foreign) {
        run.RemoveManifestAndFolders(m);
        if (Exists(run.installDir) && !run.inst.IsEmptyFolder(""))
            OutputLine("The folder \"" + run.installDir.string() +
                       "\" is kept: it holds files this installer did not place.");
    }
    OutputLine("");

    // The record goes once the files, the shortcuts and the registration are gone. When any of
    // them stays, the record and the kept list stay too, so that a repair or a later uninstall
    // can finish the work.
    const bool registrationLeft = registrationKnown && !unregistered;
    if (registrationLeft) {
        OutputLine("The component is still registered; the installation stays recorded, so that "
                   "uninstalling again removes its registration.");
        ok = false;
    }
    if (((removed && menuOk && hasManifest) || (!hasManifest && removed)) && !registrationLeft) {
        try {
            bool was = data_.Installed;
            data_.Installed = false;
            try {
                data_.SaveToRegistry(m.registryParents);
            } catch (...) {
                data_.Installed = was;
                throw;
            }
        } catch (const std::exception& e) {
            OutputLine(e.what());
            ok = false;
        }
        // Nothing (or none of the files) was known to remove: the record goes, but the run
        // counts as failed.
        if (!hasManifest || foreign) ok = false;
    } else {
        ok = false;
    }
    run.Stage("forgotten");
    run.journal.End();
    data_.Succeeded = ok && removed && menuOk;
    if (!data_.Registry().KeyExists(registry::Root::LocalMachine, kRegistryKey))
        RemoveStateManifest(data_, run.installDir);
    SaveLog();
    OutputLine("Uninstall completed. Press Next to complete uninstall.");
    return true;
}

CopyOutcome RunCopy(TInstallData& data, const TCaptureLineEvent& onOutput,
                    const std::function<void(const std::string&)>& openFolder) {
    TCompiler engine(data);
    engine.OnOutput = onOutput;
    engine.OnOpenFolder = openFolder;
    CopyOutcome outcome;
    try {
        if (data.Mode == 3)
            engine.Uninstall();
        else
            engine.Install();
    } catch (const std::exception& e) {
        // The message goes to the memo and the log; the run counts as failed.
        data.Succeeded = false;
        try {
            engine.OutputLine(e.what());
        } catch (...) {
        }
    }
    outcome.log = engine.Log;
    outcome.succeeded = data.Succeeded;
    try {
        engine.SaveLog();
    } catch (const std::exception& e) {
        outcome.logFileError = e.what();
    }
    return outcome;
}

std::string TCompiler::CheckFolders(TInstallData& data) {
    TCompiler engine(data);
    Run run(engine, data);
    std::string problem = run.CheckFolders(true);
    if (problem.empty()) problem = run.CheckTarget();
    if (problem.empty()) problem = CheckInstallDirWritable(data.InstallDir);
    return problem;
}

}  // namespace tessaly::setup
