// The installer's state and versions; see InstallData.h.
#include "setup/engine/InstallData.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/fs/SafeFile.h"
#include "platform/shell/Shell.h"

namespace tessaly::setup {

// The install record's key under the LocalMachine root; MissingRegistryParents splits it at each
// backslash. kDefaultStartFolder applies when the record gives no start folder, and OcxPath joins
// kOcxName to the install folder.
const char* const kRegistryKey = "Software\\Dorvane\\Tessaly ActiveX";
const char* const kDefaultStartFolder = "Dorvane/Tessaly ActiveX Edition";
const char* const kOcxName = "TessalyXControls.ocx";

namespace {

// The file "version" holds one version text: a line.
constexpr std::size_t kMaxVersionFileBytes = 4096;

// Strips every byte up to and including space (which covers tab, CR and LF) from both ends. The
// unsigned cast keeps bytes of 0x80 and above, as in UTF-8, from counting as blanks. Example: "
// 2.3.1\r\n" gives "2.3.1".
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

// A text that is empty after trimming, such as a blank version file or registry value, throws Bad
// version string.
TVersion::TVersion(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) throw std::runtime_error("Bad version string");
    Parse(t);
}

bool TVersion::Parse(const std::string& text) {
    std::size_t p = 0;
    std::string groups[4];
    for (auto& g : groups) {
        while (p < text.size() && text[p] == '.') ++p;
        std::size_t start = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
        g = text.substr(start, p - start);
    }
    bool ok = !groups[0].empty() && !groups[1].empty() && !groups[2].empty();
    if (ok) {
        Major = groups[0];
        Minor = groups[1];
        Release = groups[2];
        Build = groups[3];
        EditionText = Trim(std::string_view(text).substr(p));
        Professional = EditionText.size() >= 3 && (EditionText[0] | 0x20) == 'p' &&
                       (EditionText[1] | 0x20) == 'r' && (EditionText[2] | 0x20) == 'o';
    }
    // 1.1.2 was published under the number of 1.0.0 and is still compared as such.
    if (Major == "1" && Minor == "1" && Release == "2") Minor = Release = "0";
    return ok;
}

// The build is joined only when present, giving 2.3.1 or 2.3.1.45.
std::string TVersion::NumberString() const {
    std::string s = Major + "." + Minor + "." + Release;
    if (!Build.empty()) s += "." + Build;
    return s;
}

std::string TVersion::EditionName() const {
    return Professional ? "Professional Edition" : "Standard Edition";
}

// This text is compared between the installed and the new version and written to the record, so
// 2.3.1 Standard Edition and 2.3.1 Professional Edition count as different.
std::string TVersion::ToString() const { return NumberString() + " " + EditionName(); }

// The install root override counts only when it is absolute. When a shell lookup throws, the
// fields of that block not yet set stay empty, and the TInstallData constructor later reports the
// missing install root. The registry folder is looked up in a try of its own, so it can be found
// even when the others fail.
InstallEnvironment InstallEnvironment::FromEnvironment() {
    InstallEnvironment env;
    env.packageDir = shell::OwnProgramDir();
    try {
        if (const char* r = std::getenv("TESSALY_INSTALL_ROOT"); r && r[0] == '/')
            env.installRoot = r;
        else
            env.installRoot = shell::DataHome();
        env.programsPath = shell::ApplicationsDir();
        env.logDir = shell::StateHome() / "tessaly";
    } catch (const std::exception&) {
        // Without HOME there is no menu folder; install root and log then need the override.
    }
    try {
        env.registryDir = registry::Registry::DefaultDir();
    } catch (const std::exception&) {
    }
    return env;
}

// The registry is read before the default start folder is applied, so a recorded folder wins; the
// recorded install folder is likewise replaced by the default only when empty. Mode is 0 when
// nothing is installed, 1 when the installed version text differs from the package's, and 2 when
// the two match.
TInstallData::TInstallData(InstallEnvironment env, const std::vector<std::string>& args)
    : env_(std::move(env)), registry_(env_.registryDir) {
    if (env_.registryDir.empty())
        throw std::runtime_error("No registry folder: set TESSALY_REGISTRY_DIR or HOME.");
    ProgramsPath = env_.programsPath.string();
    if (!ProgramsPath.empty()) ProgramFolders = shell::ListFolders(env_.programsPath);
    LoadFromRegistry();
    if (StartFolder.empty()) StartFolder = kDefaultStartFolder;

    std::filesystem::path versionFile = env_.packageDir / "version";
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = kMaxVersionFileBytes;
    const tessaly::fs::ReadResult read = tessaly::fs::ReadRegularFile(versionFile, text, options);
    if (!read)
        throw std::runtime_error("Cannot open file \"" + versionFile.string() + "\": it " +
                                 read.Cause + ".");
    NewVersion = TVersion(Trim(text));

    if (InstallDir.empty()) {
        if (env_.installRoot.empty())
            throw std::runtime_error("No install root: set TESSALY_INSTALL_ROOT or HOME.");
        InstallDir = (env_.installRoot / "Dorvane" / "Tessaly ActiveX").string();
    }
    Options.Parse(args);
    if (!Installed)
        Mode = 0;
    else
        Mode = InstalledVersion->ToString() != NewVersion.ToString() ? 1 : 2;
}

// Values that are missing or are not strings read as empty. A record without an install folder
// counts as not installed, and both fields are cleared so the constructor fills in the default
// folder.
void TInstallData::LoadFromRegistry() {
    registry::Hive hive = registry_.Read(registry::Root::LocalMachine);
    if (!hive.KeyExists(kRegistryKey)) {
        Installed = false;
        return;
    }
    auto read = [&](const char* name) {
        auto v = hive.GetValue(kRegistryKey, name);
        return v && v->type == registry::ValueType::String ? v->text : std::string();
    };
    StartFolder = read("StartFolder");
    InstallDir = read("InstallDir");
    InstalledVersion = TVersion(Trim(read("InstalledVersion")));
    Installed = !InstallDir.empty() && !InstalledVersion->ToString().empty();
    if (!Installed) {
        InstallDir.clear();
        InstalledVersion.reset();
    }
}

// madeParents is passed on to DeleteInstallRecord. When installed, the package's version is
// written as the installed one.
void TInstallData::SaveToRegistry(const std::vector<std::string>& madeParents) {
    if (!Installed)
        DeleteInstallRecord(registry_, madeParents);
    else
        WriteInstallRecord(registry_, InstallDir, StartFolder, NewVersion.ToString());
}

// Checks each prefix of the key that ends before a backslash, outermost first: for A\B\C it checks
// A and A\B, never the full key itself.
std::vector<std::string> TInstallData::MissingRegistryParents() {
    registry::Hive hive = registry_.Read(registry::Root::LocalMachine);
    std::vector<std::string> missing;
    std::string key = kRegistryKey;
    for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
        if (!hive.KeyExists(key.substr(0, at))) missing.push_back(key.substr(0, at));
    return missing;
}

void WriteInstallRecord(registry::Registry& reg, const std::string& installDir,
                        const std::string& startFolder, const std::string& version) {
    // All three values in one change: a record is never seen half-written.
    reg.Update(registry::Root::LocalMachine, [&](registry::Hive& h) {
        h.SetString(kRegistryKey, "InstallDir", installDir);
        h.SetString(kRegistryKey, "StartFolder", startFolder);
        h.SetString(kRegistryKey, "InstalledVersion", version);
    });
}

// Removes the whole record, then each given parent key that is left with no subkeys and no values;
// a parent that holds anything else stays.
void DeleteInstallRecord(registry::Registry& reg, const std::vector<std::string>& madeParents) {
    reg.Update(registry::Root::LocalMachine, [&](registry::Hive& h) {
        h.DeleteTree(kRegistryKey);
        std::vector<std::string> parents = madeParents;
        // Innermost first, so an outer key is empty once its made children went.
        std::sort(parents.begin(), parents.end(), [](const std::string& a, const std::string& b) {
            return a.size() > b.size();
        });
        for (const std::string& key : parents)
            if (h.KeyExists(key) && h.SubKeys(key).empty() && h.ValueNames(key).empty())
                h.DeleteKey(key);
    });
}

// Adds a slash unless the folder already ends in one: /opt/t gives /opt/t/TessalyXControls.ocx,
// and an empty folder gives /TessalyXControls.ocx.
std::string TInstallData::OcxPath() const {
    std::string p = InstallDir;
    if (p.empty() || p.back() != '/') p += '/';
    return p + kOcxName;
}

// The command line is handled first, and when it ends the run, its exit code is returned before
// any state is read. Otherwise argv from index 1 becomes the option list, with a null entry taken
// as an empty string. Any error from TInstallData's construction becomes exit code 1, with its
// message in error and data left empty.
SetupStart StartSetup(int argc, const char* const* argv, std::ostream& out, std::istream& in,
                      const InstallEnvironment& env) {
    SetupStart start;
    CmdLineOutcome cl = HandleCommandLine(argc, argv, out, in);
    if (cl.exitNow) {
        start.exitNow = true;
        start.exitCode = cl.exitCode;
        return start;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    try {
        start.data = std::make_unique<TInstallData>(env, args);
    } catch (const std::exception& e) {
        start.exitNow = true;
        start.exitCode = 1;
        start.error = e.what();
    }
    return start;
}

// Compares major, minor, release, then build, and returns -1 or 1 at the first group that differs,
// otherwise 0; the edition is ignored.
int CompareVersionNumbers(const TVersion& a, const TVersion& b) {
    // Digit strings of any length: fewer digits (leading zeros dropped) is the smaller number.
    auto cmp = [](std::string x, std::string y) {
        // For a string of only zeros, find_first_not_of gives npos and min turns that into the
        // length, so 000 becomes empty and equals an empty build: 2.3.1 equals 2.3.1.0. After
        // stripping, 10 beats 9 by length, and 007 equals 7.
        x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
        y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        return x < y ? -1 : x > y ? 1 : 0;
    };
    for (auto group : {&TVersion::Major, &TVersion::Minor, &TVersion::Release, &TVersion::Build})
        if (int c = cmp(a.*group, b.*group); c != 0) return c;
    return 0;
}

}  // namespace tessaly::setup
