// The install manifest's text form; see Manifest.h.
#include "setup/engine/Manifest.h"

#include <sys/random.h>

#include <cstdio>
#include <random>
#include <stdexcept>

#include "platform/fs/SafeFile.h"
#include "setup/engine/SafeFs.h"

namespace tessaly::setup {

const char* const kManifestName = ".tessaly-manifest";

// Splits on '/' and '\\'. Any empty part (leading, doubled or trailing separator), "." or "..", or
// a control byte fails. Example: "a/b" passes; "a//b", "a/" and "x/../y" fail; "..x" passes.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find_first_of("/\\", start);
        std::string_view part = path.substr(start, end == path.npos ? path.npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (unsigned char c : part)
            if (c < 0x20) return false;
        if (end == path.npos) return true;
        start = end + 1;
    }
}

namespace {

// Exact length and lower-case only, so an upper-case hash is refused.
bool IsHex(std::string_view s, std::size_t length) {
    return s.size() == length && s.find_first_not_of("0123456789abcdef") == s.npos;
}

}  // namespace

std::string TContent::Text() const { return std::to_string(size) + " " + sha256; }

// The size may have at most 19 digits, which always fits in uint64_t, so stoull cannot overflow.
// Exactly one blank must be followed by exactly 64 lower-case hex digits. On false, `out` is
// untouched.
bool TContent::Parse(std::string_view text, TContent& out) {
    const std::size_t blank = text.find(' ');
    if (blank == 0 || blank == text.npos || blank > 19) return false;
    const std::string_view digits = text.substr(0, blank);
    if (digits.find_first_not_of("0123456789") != digits.npos) return false;
    if (!IsHex(text.substr(blank + 1), 64)) return false;
    out.size = std::stoull(std::string(digits));
    out.sha256 = std::string(text.substr(blank + 1));
    return true;
}

// 16 bytes give 32 hex digits. If getrandom fails or returns fewer bytes, all 16 come from
// std::random_device. hex[3] holds two digits and the terminator.
std::string NewInstallationId() {
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    std::string id;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        id += hex;
    }
    return id;
}

// The order is I, R, B, D, files, M, S, K, C. Each file keeps its list position: it is written as
// P when contents has it, e.g. "P 10 <hash> bin/a.ocx", else as F. An empty id, a zero
// createdLevels or an empty menuBase writes no line, and Parse returns the same defaults.
std::string Manifest::Serialize() const {
    std::string out = "# Tessaly install manifest: what this installation placed\n";
    if (!id.empty()) out += "I " + id + "\n";
    if (createdLevels > 0) out += "R " + std::to_string(createdLevels) + "\n";
    if (!menuBase.empty()) out += "B " + menuBase.string() + "\n";
    auto list = [&](char tag, const std::vector<std::string>& items) {
        for (const auto& i : items) out += std::string(1, tag) + " " + i + "\n";
    };
    list('D', folders);
    for (const auto& f : files) {
        auto c = contents.find(f);
        out += c == contents.end() ? "F " + f + "\n" : "P " + c->second.Text() + " " + f + "\n";
    }
    list('M', menuFolders);
    list('S', shortcuts);
    list('K', registryParents);
    list('C', classKeys);
    return out;
}

// Unlike the journal, a last line without '\n' is still read. Any bad line rejects the whole
// manifest.
Manifest Manifest::Parse(std::string_view text, const std::string& origin) {
    Manifest m;
    std::size_t lineNo = 0, pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == text.npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        auto bad = [&](const char* why) {
            return std::runtime_error("damaged install manifest " + origin + ", line " +
                                      std::to_string(lineNo) + ": " + why);
        };
        // Each entry needs a tag, a blank and at least one value character, so value is never
        // empty below.
        if (line.size() < 3 || line[1] != ' ') throw bad("unknown entry");
        std::string value(line.substr(2));
        if (line[0] == 'R') {
            // At most three digits (0 to 999), so stoi cannot overflow.
            if (value.size() > 3 || value.find_first_not_of("0123456789") != value.npos)
                throw bad("bad folder count");
            m.createdLevels = std::stoi(value);
            continue;
        }
        if (line[0] == 'I') {
            if (!IsHex(value, 32)) throw bad("bad installation id");
            m.id = value;
            continue;
        }
        if (line[0] == 'P') {
            // "<size> <sha256> <path>": the path is what follows the second blank.
            const std::size_t second = value.find(' ', value.find(' ') + 1);
            TContent content;
            if (second == value.npos || !TContent::Parse(value.substr(0, second), content))
                throw bad("bad content record");
            value.erase(0, second + 1);
            if (!IsSafeRelativePath(value)) throw bad("a path leaves its folder");
            m.files.push_back(value);
            // A path listed twice is added to files twice, and contents keeps its last record.
            m.contents[value] = content;
            continue;
        }
        if (line[0] == 'B') {
            // The value is non-empty (checked above), so front() is valid. The folder must be
            // absolute and is not checked as a relative path.
            if (value.front() != '/') throw bad("the menu folder is not absolute");
            m.menuBase = value;
            continue;
        }
        // Each remaining tag carries a relative path; I, R, P and B were handled before this.
        if (!IsSafeRelativePath(value)) throw bad("a path leaves its folder");
        switch (line[0]) {
        case 'F': m.files.push_back(value); break;
        case 'D': m.folders.push_back(value); break;
        case 'S': m.shortcuts.push_back(value); break;
        case 'M': m.menuFolders.push_back(value); break;
        case 'K': m.registryParents.push_back(value); break;
        case 'C': m.classKeys.push_back(value); break;
        default: throw bad("unknown entry");
        }
    }
    return m;
}

// Returns false both when the folder cannot be opened and when it holds no manifest.
bool Manifest::Load(const std::filesystem::path& dir, Manifest& out) {
    TFolder folder = TFolder::Open(dir);
    return folder.Valid() && Load(folder, out);
}

// Reads through the descriptor of the folder that ParentOf returns, without following a link and
// within kMaxManifestBytes. Returns false when that folder cannot be had or the file is missing;
// any other read failure throws.
bool Manifest::Load(const TFolder& dir, Manifest& out, const char* name) {
    std::string folder;
    const TFolder parent = dir.ParentOf(name, folder);
    if (!parent.Valid()) return false;
    std::string text;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = kMaxManifestBytes;
    options.FollowLink = false;
    const tessaly::fs::ReadResult read =
        tessaly::fs::ReadRegularFileAt(parent.Fd(), folder, text, options, dir.Show(name).string());
    if (read.Status == tessaly::fs::ReadStatus::Missing) return false;
    if (!read)
        throw std::runtime_error("The install manifest " + read.Message + "; it is not read.");
    // Parse errors propagate, naming the path as dir.Show gives it.
    out = Parse(text, dir.Show(name).string());
    return true;
}

// Any exception from the writer is rethrown as a runtime_error with a message for the user.
void Manifest::Save(const std::filesystem::path& file) const {
    try {
        tessaly::fs::WriteFile(file, Serialize());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Cannot write the install manifest: ") + e.what());
    }
}

}  // namespace tessaly::setup
