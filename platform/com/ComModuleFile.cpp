// Reading an ELF object's headers with plain reads (never mapped) to see that the file holds
// everything its program headers name.
#include "platform/com/ComModuleFile.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fs/SafeFile.h"

namespace {

// Owns the descriptor for one check and closes it on every return path of ModuleFileFault; copying
// is deleted so that the descriptor is closed exactly once.
class TFile {
public:
    // Opened without blocking and only as a regular file: a FIFO named as the module must not
    // hang the program in open.
    explicit TFile(const std::string& path) : Fd(tessaly::fs::OpenRegularFile(path, Result)) {}
    ~TFile() {
        if (Fd >= 0) ::close(Fd);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    // Declared before Fd, so it is constructed before Fd's initializer hands it to
    // OpenRegularFile; declaring it after Fd would pass an unconstructed object.
    tessaly::fs::ReadResult Result;
    int Fd;
};

// Reads exactly size bytes at offset. It retries when a signal interrupts pread and keeps going
// after short reads. It gives false on an error or when end of file (n == 0) comes before all
// bytes arrive. pread leaves the file position unchanged.
bool ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Whether [offset, offset + length) lies within a file of the given size, without overflow.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    // Subtracting instead of adding avoids wraparound. With offset 10 and length 2^64 - 5, the sum
    // would wrap to 5 and pass a 100-byte file; here 100 - 10 = 90 and the length fails.
    return offset <= fileSize && length <= fileSize - offset;
}

std::string CutShort(const std::string& what, std::uint64_t end, std::uint64_t fileSize) {
    return "the file is cut short: " + what + " ends at byte " + std::to_string(end) +
           " of a file of " + std::to_string(fileSize) + " bytes";
}

}  // namespace

// The checks run in order (open, size, magic, header length, class and byte order, entry size,
// table bounds, each segment), and the first failure's message is returned.
std::string ModuleFileFault(const std::string& path) {
    TFile file(path);
    if (file.Fd < 0) return "the file " + file.Result.Cause;
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0) return std::strerror(errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);

    ElfW(Ehdr) header{};
    // Reads no more than the file holds, so a short file can still be told apart as "not an ELF
    // object" or "cut short". A 10-byte file that starts with the magic gives have = 10 and
    // reaches the cut-short message.
    const auto have = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof header));
    if (!ReadAt(file.Fd, &header, have, 0)) return "the file cannot be read";
    if (have < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF object";
    if (have < sizeof header) return CutShort("the ELF header", sizeof header, size);
#if __SIZEOF_POINTER__ == 8
    constexpr unsigned char kClass = ELFCLASS64;
#else
    constexpr unsigned char kClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned char kData = ELFDATA2LSB;
#else
    constexpr unsigned char kData = ELFDATA2MSB;
#endif
    // Class and byte order must match this build, since every later field is read through this
    // machine's ElfW types.
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData)
        return "an ELF object of another kind of machine";
    // The table is read straight into a vector of this build's Phdr, so each entry must be exactly
    // that size.
    if (header.e_phentsize != sizeof(ElfW(Phdr)))
        return "the ELF header names program headers of a wrong size";

    // e_phnum is 16-bit and is widened before the multiply, so the product cannot overflow.
    const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    if (!Inside(header.e_phoff, tableSize, size))
        return CutShort("the program header table", header.e_phoff + tableSize, size);
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    // A file with no program headers reads nothing here and passes the loop.
    if (!segments.empty() && !ReadAt(file.Fd, segments.data(), tableSize, header.e_phoff))
        return "the program headers cannot be read";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ElfW(Phdr)& s = segments[i];
        // Only p_filesz bytes come from the file; a segment with none needs nothing of it.
        if (s.p_filesz == 0 || Inside(s.p_offset, s.p_filesz, size)) continue;
        // Every segment that has file bytes is checked, not only PT_LOAD. A message reads, for
        // example, "loadable segment 2 ends at byte 9000 of a file of 8192 bytes".
        const std::string kind = s.p_type == PT_LOAD ? "loadable segment" : "segment";
        return CutShort(kind + " " + std::to_string(i), std::uint64_t(s.p_offset) + s.p_filesz,
                        size);
    }
    return {};
}
