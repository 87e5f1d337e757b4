// Run-length decoding of the library's packed data; see znRunLength.h for the format.
#include "designer/model/znRunLength.h"

#include <cstring>

namespace {

const char* const BadLength = "Bad encoded string length";

// Writes the runs to out, which the caller has sized from RunLengthDecodedSize.
void Expand(std::string_view source, unsigned char* out) {
    for (std::size_t i = 0; i < source.size(); i += 2) {
        const std::size_t count = std::size_t(static_cast<unsigned char>(source[i])) + 1;
        std::memset(out, static_cast<unsigned char>(source[i + 1]), count);
        out += count;
    }
}

}  // namespace

std::size_t RunLengthDecodedSize(std::string_view source) {
    if (source.size() % 2 != 0) throw EznRunLengthError(BadLength);
    std::size_t size = 0;
    for (std::size_t i = 0; i < source.size(); i += 2)
        size += std::size_t(static_cast<unsigned char>(source[i])) + 1;
    return size;
}

void RunLengthDecode(std::string_view source, std::string& dest) {
    const std::size_t size = RunLengthDecodedSize(source);
    // Built aside and swapped in, so dest is whole either way (even when allocation fails).
    std::string out(size, '\0');
    if (size) Expand(source, reinterpret_cast<unsigned char*>(out.data()));
    dest.swap(out);
}

std::size_t RunLengthDecodeInto(std::string_view source, std::span<unsigned char> dest) {
    const std::size_t size = RunLengthDecodedSize(source);
    if (size > dest.size())
        throw EznRunLengthError("Encoded data unpacks to " + std::to_string(size) +
                                " bytes, past the end of a buffer of " +
                                std::to_string(dest.size()));
    if (size) Expand(source, dest.data());
    return size;
}
