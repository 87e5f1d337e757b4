// The install engine's two sequences; see Compile.h. Install works in three stages so a failure
// can be undone: the earlier installation's files are moved aside into a backup folder, the
// archive is extracted into a staging folder, and only a whole, checked extraction is moved into
// place. Registration, shortcuts and the registry record follow; any failure walks the journal of
// what this run did backwards. On success the files moved aside go to the trash.
#include "setup/engine/Compile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Trash.h"
#include "setup/engine/Manifest.h"

namespace tessaly::setup {

namespace fs = std::filesystem;

const ShortcutSpec kShortcuts[9] = {
    {"Demos\\Compiled\\VCDemo.exe", "Tessaly ActiveX VC++ 6 Compiled Demo.lnk"},
    {"Demos\\Compiled\\VBDemo.exe", "Tessaly ActiveX VB6 Compiled Demo.lnk"},
    {"Demos\\Compiled\\CSDemo.exe", "Tessaly ActiveX .NET Compiled Demo.lnk"},
    {"Demos\\CSDemo\\CSDemo.sln", "Tessaly ActiveX C# Demo.lnk"},
    {"Demos\\VBNetDemo\\VBNetDemo.sln", "Tessaly ActiveX VB.NET Demo.lnk"},
    {"Demos\\VBDemo\\VBDemo.vbp", "Tessaly ActiveX VB6 Demo.lnk"},
    {"Demos\\VCDemo\\VCDemo.dsw", "Tessaly ActiveX VC++ 6 Demo.lnk"},
    {"Help\\DuROD.HLP", "Tessaly ActiveX Help.lnk"},
    {"Tessaly.url", "Tessaly Web Site.lnk"},
};

namespace {

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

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
    std::ifstream in("/etc/os-release");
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

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool IsEmptyDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec)) && fs::is_empty(p, ec) && !ec;
}

// Folders deepest first, so each is empty by the time it is removed.
std::vector<std::string> DeepestFirst(std::vector<std::string> dirs) {
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
        auto depth = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
        return depth(a) != depth(b) ? depth(a) > depth(b) : a > b;
    });
    return dirs;
}

// Relative paths of the entries under `root` that are not folders, links and files alike,
// without following links.
std::vector<std::string> NonFolderEntries(const fs::path& root, std::error_code& ec) {
    std::vector<std::string> out;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_directory(sec) || it->is_symlink(sec))
            out.push_back(fs::relative(it->path(), root, sec).string());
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

fs::path NormalInstallDir(const std::string& dir) {
    fs::path p = fs::path(dir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    return p;
}

// Refuses an install folder holding files the installer did not place; reads the manifest of an
// earlier installation there into `old`.
std::string TargetProblem(const fs::path& installDir, Manifest& old, bool& hadOld) {
    std::error_code ec;
    auto st = fs::symlink_status(installDir, ec);
    if (!fs::exists(st)) return {};
    if (!fs::is_directory(st))
        return "The installation folder \"" + installDir.string() + "\" is not a folder.";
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
    for (const auto& rel : NonFolderEntries(installDir, ec)) {
        if (ours.count(rel)) continue;
        return "The installation folder \"" + installDir.string() +
               "\" holds files that this installer did not place (for example \"" + rel +
               "\"). Choose an empty or new folder.";
    }
    if (ec)
        return "The installation folder \"" + installDir.string() + "\" cannot be read: " +
               ec.message();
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
    return TargetProblem(NormalInstallDir(dir), old, hadOld);
}

// One install or uninstall run: the journal of what it changed, so it can be undone.
struct TCompiler::Run {
    TCompiler& engine;
    TInstallData& data;
    fs::path installDir;
    fs::path menuDir;  // empty: no shortcuts
    Manifest old;
    bool hadOld = false;
    Manifest placed;
    std::vector<fs::path> createdInstallParents;  // folders made on the way to installDir
    fs::path backupDir, stagingDir;
    std::vector<std::string> movedAside;           // old files now in backupDir
    std::map<std::string, std::string> replacedShortcuts;  // path -> earlier content
    bool registrationTried = false;
    bool registered = false;

    Run(TCompiler& e, TInstallData& d) : engine(e), data(d) {}

    void Out(const std::string& line) { engine.OutputLine(line); }
    void LogOnly(const std::string& line) {
        bool abort = engine.Aborted;
        engine.CaptureLine(line, abort);
    }

    // Checks the folders a run acts on; the message for the user, or empty.
    std::string CheckFolders(bool forInstall) {
        std::string problem = CheckInstallDirName(data.InstallDir);
        if (!problem.empty()) return problem;
        installDir = NormalInstallDir(data.InstallDir);
        return forInstall ? CheckStartFolder(data.StartFolder) : std::string();
    }

    std::string CheckTarget() { return TargetProblem(installDir, old, hadOld); }

    void CreateInstallDir() {
        std::vector<fs::path> missing;
        for (fs::path p = installDir; !p.empty() && !Exists(p); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::error_code ec;
            fs::create_directory(*it, ec);
            if (ec)
                throw std::runtime_error("Cannot create folder \"" + it->string() +
                                         "\": " + ec.message());
            createdInstallParents.push_back(*it);
        }
        placed.createdLevels = static_cast<int>(missing.size());
        if (missing.empty() && hadOld) placed.createdLevels = old.createdLevels;
    }

    fs::path MakeTempDir(const char* stem) {
        std::string tmpl = (installDir / (std::string(stem) + "XXXXXX")).string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("Cannot create a working folder in \"" +
                                     installDir.string() + "\": " + std::strerror(errno));
        return tmpl;
    }

    void MoveOldAside() {
        if (!hadOld) return;
        backupDir = MakeTempDir(".tessaly-old-");
        for (const auto& rel : old.files) {
            fs::path from = installDir / rel;
            if (!Exists(from)) continue;
            fs::path to = backupDir / rel;
            std::error_code ec;
            fs::create_directories(to.parent_path(), ec);
            if (!ec) fs::rename(from, to, ec);
            if (ec)
                throw std::runtime_error("Cannot move the old file \"" + from.string() +
                                         "\" aside: " + ec.message());
            movedAside.push_back(rel);
        }
    }

    // Runs tar on the package's archive into the staging folder; true when it extracted
    // everything and the result holds only plain files and folders.
    bool Extract() {
        stagingDir = MakeTempDir(".tessaly-new-");
        const fs::path& pkg = data.Env().packageDir;
        std::vector<std::string> args = {"-x", "-z", "-v", "-f", "data.arc", "-C",
                                         stagingDir.string(), "--no-same-owner"};
        auto tar = shell::FindProgram("tar", pkg);
        LogOnly(CommandText(tar ? tar->string() : "tar", args));
        int rc = kExecFailed;
        if (!tar) {
            LogOnly("The archive tool tar was found neither in \"" + pkg.string() +
                    "\" nor on PATH.");
        } else {
            rc = CaptureExecute(
                tar->string(), args, pkg.string(),
                [this](const std::string& line, bool& abort) { engine.CaptureLine(line, abort); },
                {}, false);
            if (rc != 0) LogOnly("tar ended with the result " + std::to_string(rc) + ".");
        }
        if (rc != 0) return false;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(stagingDir, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code sec;
            auto st = it->symlink_status(sec);
            if (!fs::is_regular_file(st) && !fs::is_directory(st)) {
                LogOnly("The archive holds an entry that is neither a file nor a folder: " +
                        fs::relative(it->path(), stagingDir, sec).string());
                return false;
            }
        }
        return !ec;
    }

    void PlaceFiles() {
        std::set<std::string> oldFolders(old.folders.begin(), old.folders.end());
        std::vector<std::string> dirs, files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(stagingDir, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::string rel = fs::relative(it->path(), stagingDir).string();
            std::error_code sec;
            (it->is_directory(sec) ? dirs : files).push_back(rel);
        }
        if (ec) throw std::runtime_error("Cannot read the extracted files: " + ec.message());
        std::sort(dirs.begin(), dirs.end());  // parents before children
        for (const auto& rel : dirs) {
            fs::path target = installDir / rel;
            if (Exists(target)) {
                if (!fs::is_directory(fs::symlink_status(target, ec)))
                    throw std::runtime_error("Cannot create folder \"" + target.string() +
                                             "\": a file of that name is in the way.");
                if (oldFolders.count(rel)) placed.folders.push_back(rel);
                continue;
            }
            fs::create_directory(target, ec);
            if (ec)
                throw std::runtime_error("Cannot create folder \"" + target.string() +
                                         "\": " + ec.message());
            placed.folders.push_back(rel);
        }
        for (const auto& rel : files) {
            fs::path target = installDir / rel;
            if (Exists(target))
                throw std::runtime_error("Cannot place \"" + target.string() +
                                         "\": something of that name is in the way.");
            fs::rename(stagingDir / rel, target, ec);
            if (ec)
                throw std::runtime_error("Cannot place \"" + target.string() + "\": " +
                                         ec.message());
            placed.files.push_back(rel);
        }
    }

    void MakeShortcuts() {
        if (data.ProgramsPath.empty()) return;
        fs::path folder = data.ProgramsPath;
        std::error_code mec;
        // A fresh account may have no menu folder yet; it is the desktop's, so it is not listed.
        fs::create_directories(folder, mec);
        if (mec)
            throw std::runtime_error("Cannot create the menu folder \"" + folder.string() +
                                     "\": " + mec.message());
        std::string rel;
        for (const auto& part : SplitStartFolder(data.StartFolder)) {
            folder /= part;
            rel = rel.empty() ? part : rel + "/" + part;
            if (Exists(folder)) {
                if (hadOld && std::count(old.menuFolders.begin(), old.menuFolders.end(), rel))
                    placed.menuFolders.push_back(rel);
                continue;
            }
            std::error_code ec;
            fs::create_directory(folder, ec);
            if (ec)
                throw std::runtime_error("Cannot create the program folder \"" + folder.string() +
                                         "\": " + ec.message());
            placed.menuFolders.push_back(rel);
        }
        menuDir = folder;
        placed.menuBase = data.ProgramsPath;
        if (engine.OnOpenFolder) engine.OnOpenFolder(folder.string());
        for (const auto& s : kShortcuts) {
            std::string file = ShortcutFileName(s.name);
            fs::path path = folder / file;
            std::string relPath = rel.empty() ? file : rel + "/" + file;
            if (Exists(path) && !replacedShortcuts.count(relPath)) {
                std::ifstream in(path, std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                replacedShortcuts[relPath] = text.str();
            }
            shell::DesktopEntry entry;
            entry.name = ShortcutTitle(s.name);
            entry.exec = {"xdg-open", (installDir / Slashes(s.target)).string()};
            shell::WriteDesktopEntry(path, entry);
            placed.shortcuts.push_back(relPath);
        }
    }

    // Undoes what this run placed, newest first, and puts back what it moved aside. Failures
    // here are logged: there is nothing better left to do with them.
    void RollBack() {
        std::error_code ec;
        fs::path base = data.ProgramsPath;
        for (auto it = placed.shortcuts.rbegin(); it != placed.shortcuts.rend(); ++it) {
            fs::path p = base / *it;
            auto rep = replacedShortcuts.find(*it);
            if (rep != replacedShortcuts.end()) {
                std::ofstream(p, std::ios::binary | std::ios::trunc) << rep->second;
            } else if (!fs::remove(p, ec) && ec) {
                LogOnly("Cannot remove \"" + p.string() + "\": " + ec.message());
            }
        }
        for (const auto& rel : DeepestFirst(placed.menuFolders)) {
            if (hadOld && std::count(old.menuFolders.begin(), old.menuFolders.end(), rel)) continue;
            if (IsEmptyDir(base / rel)) fs::remove(base / rel, ec);
        }
        if (registered) {
            // The earlier installation's registration comes back with its files below.
            registered = false;
            if (!hadOld) engine.UnregisterOcx();
        }
        for (auto it = placed.files.rbegin(); it != placed.files.rend(); ++it)
            if (!fs::remove(installDir / *it, ec) && ec)
                LogOnly("Cannot remove \"" + (installDir / *it).string() + "\": " + ec.message());
        std::set<std::string> oldFolders(old.folders.begin(), old.folders.end());
        for (const auto& rel : DeepestFirst(placed.folders))
            if (!oldFolders.count(rel) && IsEmptyDir(installDir / rel))
                fs::remove(installDir / rel, ec);
        for (const auto& rel : movedAside) {
            fs::rename(backupDir / rel, installDir / rel, ec);
            if (ec)
                LogOnly("Cannot put back \"" + (installDir / rel).string() + "\": " +
                        ec.message());
        }
        if (!stagingDir.empty()) fs::remove_all(stagingDir, ec);
        if (!backupDir.empty()) fs::remove_all(backupDir, ec);  // only emptied folders are left
        for (auto it = createdInstallParents.rbegin(); it != createdInstallParents.rend(); ++it)
            if (IsEmptyDir(*it)) fs::remove(*it, ec);
        if (registrationTried && hadOld) {
            // Registering the restored module puts back what the new registration replaced.
            engine.RegisterOcx();
        }
    }

    // After success: old files go to the trash, leftovers of the old installation that the new
    // one does not have are removed, working folders go.
    void Commit() {
        std::error_code ec;
        for (const auto& rel : movedAside) {
            try {
                shell::MoveToTrash(backupDir / rel, installDir / rel);
            } catch (const std::exception& e) {
                LogOnly(e.what());
            }
        }
        if (!backupDir.empty()) fs::remove_all(backupDir, ec);
        if (!stagingDir.empty()) fs::remove_all(stagingDir, ec);
        std::set<std::string> newFolders(placed.folders.begin(), placed.folders.end());
        for (const auto& rel : DeepestFirst(old.folders))
            if (!newFolders.count(rel) && IsEmptyDir(installDir / rel))
                fs::remove(installDir / rel, ec);
        if (!hadOld) return;
        fs::path oldBase = old.menuBase.empty() ? fs::path(data.ProgramsPath) : old.menuBase;
        std::set<std::string> newShortcuts(placed.shortcuts.begin(), placed.shortcuts.end());
        for (const auto& rel : old.shortcuts) {
            if (oldBase == fs::path(data.ProgramsPath) && newShortcuts.count(rel)) continue;
            fs::path p = oldBase / rel;
            if (!Exists(p)) continue;
            try {
                shell::MoveToTrash(p);
            } catch (const std::exception& e) {
                LogOnly(e.what());
            }
        }
        std::set<std::string> newMenus(placed.menuFolders.begin(), placed.menuFolders.end());
        for (const auto& rel : DeepestFirst(old.menuFolders))
            if (!(oldBase == fs::path(data.ProgramsPath) && newMenus.count(rel)) &&
                IsEmptyDir(oldBase / rel))
                fs::remove(oldBase / rel, ec);
    }
};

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

void TCompiler::SaveLog() {
    fs::path file = LogFile();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& line : Log) out << line << "\r\n";
    out.flush();
    if (!out) throw std::runtime_error("Cannot create file \"" + file.string() + "\".");
}

namespace {

bool RunRegistrationTool(TCompiler& engine, TInstallData& data, bool unregister) {
    std::vector<std::string> args;
    if (unregister) args.push_back("/u");
    args.push_back("/s");
    args.push_back(data.OcxPath());
    auto tool = shell::FindProgram("regsvr32", data.Env().packageDir);
    bool abort = engine.Aborted;
    engine.CaptureLine(CommandText(tool ? tool->string() : "regsvr32", args), abort);
    if (!tool) {
        engine.OutputLine("The registration tool regsvr32 was found neither in \"" +
                          data.Env().packageDir.string() + "\" nor on PATH.");
        return false;
    }
    int rc = CaptureExecute(
        tool->string(), args, data.Env().packageDir.string(),
        [&engine](const std::string& line, bool& a) { engine.CaptureLine(line, a); }, {}, false);
    if (rc == 0) return true;
    engine.OutputLine(std::string(unregister ? "Unregistering" : "Registering") +
                      " the component failed (regsvr32 result " + std::to_string(rc) + ").");
    return false;
}

}  // namespace

bool TCompiler::RegisterOcx() { return RunRegistrationTool(*this, data_, false); }
bool TCompiler::UnregisterOcx() { return RunRegistrationTool(*this, data_, true); }

void TCompiler::CreateShortcuts() {
    Run run(*this, data_);
    std::string problem = run.CheckFolders(true);
    if (!problem.empty()) throw std::runtime_error(problem);
    run.MakeShortcuts();
}

bool TCompiler::DeleteStartMenuFolder() {
    Run run(*this, data_);
    if (!run.CheckFolders(false).empty()) return false;
    Manifest m;
    if (!Manifest::Load(run.installDir, m)) return false;
    fs::path base = m.menuBase.empty() ? fs::path(data_.ProgramsPath) : m.menuBase;
    bool ok = true;
    for (const auto& rel : m.shortcuts) {
        fs::path p = base / rel;
        if (!Exists(p)) continue;
        try {
            shell::MoveToTrash(p);
        } catch (const std::exception& e) {
            OutputLine(e.what());
            ok = false;
        }
    }
    std::error_code ec;
    for (const auto& rel : DeepestFirst(m.menuFolders))
        if (IsEmptyDir(base / rel)) fs::remove(base / rel, ec);
    return ok;
}

bool TCompiler::Install() {
    Aborted = false;
    std::string os = CurrentOsLine();
    if (!os.empty()) {
        OutputLine(os);
        OutputLine("");
    }
    Run run(*this, data_);
    std::string problem = run.CheckFolders(true);
    if (problem.empty()) problem = run.CheckTarget();
    if (!problem.empty()) {
        OutputLine(problem);
        OutputLine("Nothing was installed.");
        data_.Succeeded = false;
        return false;
    }

    bool extracted = false;
    try {
        OutputLine("Delete old files...");
        run.CreateInstallDir();
        run.MoveOldAside();
        OutputLine("Extracting component files...");
        if (!run.Extract()) {
            run.RollBack();
            OutputLine("Error extracting component files from archive.");
            OutputLine("Archive damaged.");
            data_.Succeeded = false;
            return false;
        }
        run.PlaceFiles();
        extracted = true;
        OutputLine("Completed");

        OutputLine("Registering component in registry...");
        run.registrationTried = true;
        if (!RegisterOcx()) throw std::runtime_error("The component could not be registered.");
        run.registered = true;
        OutputLine("Completed");

        OutputLine("Create Shortcuts in Start menu folder...");
        run.MakeShortcuts();
        OutputLine("Completed");

        // Record the installation: manifest beside the files, then the registry, then the
        // manifest becomes the current one.
        fs::path manifestFile = run.installDir / kManifestName;
        fs::path pending = manifestFile;
        pending += ".new";
        run.placed.Save(pending);
        bool wasInstalled = data_.Installed;
        data_.Installed = true;
        try {
            data_.SaveToRegistry();
        } catch (...) {
            data_.Installed = wasInstalled;
            std::error_code ec;
            fs::remove(pending, ec);
            throw;
        }
        std::error_code ec;
        fs::rename(pending, manifestFile, ec);
        if (ec) run.LogOnly("Cannot store the install manifest: " + ec.message());
        run.Commit();
    } catch (const std::exception& e) {
        OutputLine(e.what());
        run.RollBack();
        OutputLine("The installation was undone; nothing was changed.");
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
    bool ok = true;
    std::string problem = run.CheckFolders(false);
    if (!problem.empty()) {
        OutputLine(problem);
        data_.Succeeded = false;
        SaveLog();
        OutputLine("Uninstall completed. Press Next to complete uninstall.");
        return true;
    }

    OutputLine("Unregistering component in registry...");
    bool hasModule = Exists(data_.OcxPath());
    if (!hasModule) {
        OutputLine("The component file \"" + data_.OcxPath() + "\" is missing.");
        ok = false;
    } else if (!UnregisterOcx()) {
        ok = false;
    } else {
        OutputLine("Completed");
    }

    OutputLine("Delete component files...");
    bool removed = true;
    Manifest m;
    bool hasManifest = false;
    try {
        hasManifest = Manifest::Load(run.installDir, m);
    } catch (const std::exception& e) {
        OutputLine(e.what());
        removed = false;
    }
    std::error_code ec;
    if (!hasManifest && removed) {
        OutputLine("No list of installed files was found in \"" + run.installDir.string() +
                   "\"; no component files were removed.");
    }
    if (hasManifest) {
        for (const auto& rel : m.files) {
            fs::path p = run.installDir / rel;
            if (!Exists(p)) continue;
            if (!fs::remove(p, ec) || ec) {
                OutputLine("Cannot delete \"" + p.string() + "\": " + ec.message());
                removed = false;
            }
        }
        for (const auto& rel : DeepestFirst(m.folders)) {
            fs::path p = run.installDir / rel;
            if (IsEmptyDir(p)) fs::remove(p, ec);
        }
    }
    if (removed) OutputLine("Completed");

    OutputLine("Delete Start menu Program Folder...");
    bool menuOk = true;
    if (hasManifest) {
        menuOk = DeleteStartMenuFolder();
        if (menuOk) OutputLine("Completed");
    } else {
        OutputLine("Completed");
    }
    if (hasManifest && removed && menuOk) {
        // The list goes last, and only when everything on it went: what stays can still be
        // removed by a later uninstall.
        fs::remove(run.installDir / kManifestName, ec);
        // The install folder and the parents made for it go when nothing else is in them.
        fs::path level = run.installDir;
        for (int i = 0; i < m.createdLevels && IsEmptyDir(level); ++i, level = level.parent_path())
            fs::remove(level, ec);
        if (Exists(run.installDir) && !IsEmptyDir(run.installDir) && removed)
            OutputLine("The folder \"" + run.installDir.string() +
                       "\" is kept: it holds files this installer did not place.");
    }
    OutputLine("");

    // The record goes once the files and shortcuts are gone, even when unregistering failed, so
    // a broken module cannot keep the installer in maintenance for ever; when files stay, the
    // record stays too and a later uninstall can try again.
    if (removed && menuOk && hasManifest) {
        try {
            bool was = data_.Installed;
            data_.Installed = false;
            try {
                data_.SaveToRegistry();
            } catch (...) {
                data_.Installed = was;
                throw;
            }
        } catch (const std::exception& e) {
            OutputLine(e.what());
            ok = false;
        }
    } else if (!hasManifest && removed) {
        // Nothing is known to remove: drop the record, but report the run as failed.
        try {
            data_.Installed = false;
            data_.SaveToRegistry();
        } catch (const std::exception& e) {
            OutputLine(e.what());
        }
        ok = false;
    } else {
        ok = false;
    }
    data_.Succeeded = ok && removed && menuOk;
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
    return problem;
}

}  // namespace tessaly::setup
