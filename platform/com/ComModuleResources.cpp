// Section reading for module resources: a bounds-checked walk over the ELF section headers.
#include "platform/com/ComModuleResources.h"

#include <elf.h>

#include <charconv>
#include <cstring>
#include <fstream>

namespace {
// Reads size bytes at offset, only when they lie inside the file.
bool ReadAt(std::ifstream& in, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t size,
            std::string& out) {
    // Rejects the range before resizing, so a huge size claimed by the file never triggers an
    // allocation.
    if (offset > fileSize || size > fileSize - offset) return false;
    out.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(size)));
}
}  // namespace

std::optional<std::string> ReadModuleSection(const std::string& path, std::string_view section) {
    // Reads only the headers and the one section: a debug module is large.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // The stream was opened at its end (ios::ate), so tellg gives the file size.
    const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
    std::string bytes;
    if (!ReadAt(in, fileSize, 0, sizeof(Elf64_Ehdr), bytes)) return std::nullopt;
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    // Only 64-bit files pass. A file with no section headers also fails here, because any
    // e_shstrndx is >= 0 = e_shnum. A matching e_shentsize makes the memcpy in header() line up
    // with real entries.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    std::string headers;
    // e_shnum is 16-bit, so the widened product cannot overflow before the bounds check.
    if (!ReadAt(in, fileSize, eh.e_shoff, std::uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr),
                headers))
        return std::nullopt;
    // Copies each header out with memcpy because the string's bytes carry no alignment guarantee
    // for Elf64_Shdr.
    auto header = [&](std::size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, headers.data() + i * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    Elf64_Shdr names = header(eh.e_shstrndx);
    std::string nameTable;
    if (!ReadAt(in, fileSize, names.sh_offset, names.sh_size, nameTable)) return std::nullopt;
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh = header(i);
        // A name offset outside the table skips that section instead of failing the whole read.
        if (sh.sh_name >= nameTable.size()) continue;
        std::string_view name = std::string_view(nameTable).substr(sh.sh_name);
        // The name ends at its first NUL. Without one, find gives npos and the rest of the table
        // is kept.
        name = name.substr(0, name.find('\0'));
        if (name != section) continue;
        std::string content;
        // The first section with the name decides, and later duplicates are never looked at.
        // SHT_NOBITS has no bytes in the file, so it gives nullopt.
        if (sh.sh_type == SHT_NOBITS || !ReadAt(in, fileSize, sh.sh_offset, sh.sh_size, content))
            return std::nullopt;
        return content;
    }
    return std::nullopt;
}

std::optional<std::string> ReadModuleResource(const std::string& path, std::string_view kind,
                                              int id) {
    // Kind "bitmap" and id 1 give the section ".tessaly_bitmap_1".
    return ReadModuleSection(path, ".tessaly_" + std::string(kind) + "_" + std::to_string(id));
}

std::optional<TResourceEntry> ParseResourceEntry(std::string_view text) {
    std::size_t comma = text.rfind(',');
    // Splitting at the last comma keeps commas inside the path: "/opt/a,b/x.so,3" gives Path
    // "/opt/a,b/x.so" and Id 3. A leading comma means an empty path and is refused.
    if (comma == std::string_view::npos || comma == 0) return std::nullopt;
    std::string_view number = text.substr(comma + 1);
    int id = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), id);
    // Requires the whole tail to be digits that fit an int: "x,3a", "x, 3", "x," and a value out
    // of range all give nullopt.
    if (ec != std::errc() || end != number.data() + number.size() || number.empty())
        return std::nullopt;
    return TResourceEntry{std::string(text.substr(0, comma)), id};
}
