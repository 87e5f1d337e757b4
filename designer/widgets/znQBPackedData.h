// The designer's packed data, made at build time by tools/znPackImages: each value is a run of
// (repeat count - 1, byte) pairs to be unpacked with the model's run-length decoder.
#pragma once

#include <cstddef>
#include <string_view>

// The packed BMP file of a background, by darkness (0 white, 1 light, 2 dark); empty for
// another index.
std::string_view PackedBackground(int index);
// The design area's link label: its text and the address it opens.
std::string_view PackedLinkLabelText();
std::string_view PackedLinkLabelTarget();
