// The run-length decoder of the data the designer keeps packed inside the library (the
// built-in background images of the design areas, the link label's text and target).
//
// Packed data is a byte string of pairs: the first byte of a pair is the repeat count minus one
// (0 to 255), the second the value. Input is checked in full before anything is written, so a
// malformed string leaves the destination exactly as it was and nothing is written out of bounds.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Malformed packed data: a pair cut off by the end of the input, or runs that do not fit the
// destination buffer.
class EznRunLengthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number of bytes the packed data unpacks to: the sum of the counts plus one per pair.
// An odd length raises EznRunLengthError "Bad encoded string length".
std::size_t RunLengthDecodedSize(std::string_view source);

// Replaces dest with the unpacked bytes. On error dest stays as it was.
void RunLengthDecode(std::string_view source, std::string& dest);

// Unpacks into a buffer of fixed size (an image's pixels) and returns the number of bytes
// written. Raises EznRunLengthError when the runs would go past the end of the buffer; the
// buffer is then left untouched.
std::size_t RunLengthDecodeInto(std::string_view source, std::span<unsigned char> dest);
