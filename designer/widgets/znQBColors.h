// Colours as the control's properties hold them: a 32-bit value that is either an RGB colour
// (0x00BBGGRR) or a system colour role (0x80000000 | role index). Keeping the value itself
// lets the control shell persist exactly what was set, and resolving a role through the
// application palette at drawing time follows a palette change.
#pragma once

#include <QColor>
#include <cstdint>

class QPalette;

struct TColor {
    std::uint32_t Value = 0;

    constexpr TColor() = default;
    constexpr explicit TColor(std::uint32_t value) : Value(value) {}

    static constexpr TColor FromRGB(int r, int g, int b) {
        return TColor(
            static_cast<std::uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)));
    }
    constexpr bool IsSystem() const { return (Value & 0xFF000000u) == 0x80000000u; }
    constexpr int SystemIndex() const { return static_cast<int>(Value & 0xFFu); }

    friend constexpr bool operator==(TColor a, TColor b) { return a.Value == b.Value; }
};

constexpr TColor clBlack{0x000000u};
constexpr TColor clWhite{0xFFFFFFu};
constexpr TColor clBlue{0xFF0000u};
constexpr TColor clRed{0x0000FFu};
constexpr TColor clMagenta{0xFF00FFu};

// System roles, numbered as the control's persisted colours number them.
constexpr TColor clScrollBar{0x80000000u};
constexpr TColor clBackground{0x80000001u};
constexpr TColor clActiveCaption{0x80000002u};
constexpr TColor clInactiveCaption{0x80000003u};
constexpr TColor clMenu{0x80000004u};
constexpr TColor clWindow{0x80000005u};
constexpr TColor clWindowFrame{0x80000006u};
constexpr TColor clMenuText{0x80000007u};
constexpr TColor clWindowText{0x80000008u};
constexpr TColor clCaptionText{0x80000009u};
constexpr TColor clActiveBorder{0x8000000Au};
constexpr TColor clInactiveBorder{0x8000000Bu};
constexpr TColor clAppWorkSpace{0x8000000Cu};
constexpr TColor clHighlight{0x8000000Du};
constexpr TColor clHighlightText{0x8000000Eu};
constexpr TColor clBtnFace{0x8000000Fu};
constexpr TColor clBtnShadow{0x80000010u};
constexpr TColor clGrayText{0x80000011u};
constexpr TColor clBtnText{0x80000012u};
constexpr TColor clInactiveCaptionText{0x80000013u};
constexpr TColor clBtnHighlight{0x80000014u};
constexpr TColor cl3DDkShadow{0x80000015u};
constexpr TColor cl3DLight{0x80000016u};
constexpr TColor clInfoText{0x80000017u};
constexpr TColor clInfoBk{0x80000018u};

// The colour to draw with: an RGB value as it is, a system role from the palette's active
// group. An unknown role resolves to black, as an invalid system colour index would draw.
QColor ResolveColor(TColor color, const QPalette& palette);
// The same through the application palette (the default palette without an application).
QColor ResolveColor(TColor color);

// The colours of a datasource window's frame and caption, taken from a palette as the system
// colours are: the active caption from the highlight, the inactive one from the palette's mid
// tone, each band running towards the window colour, and each caption text the palette's text
// colour that stands out on both ends of its band (black or white when neither does).
struct TznCaptionColors {
    QColor Band, BandEnd;  // the caption's gradient, left to right
    QColor Text;
    QColor Frame, FrameEdge, FrameLight;  // the sizing frame's fill, outline and inner line
    QColor ButtonFace, ButtonHot, ButtonPushed, ButtonEdge, ButtonInk;
};
TznCaptionColors CaptionColors(const QPalette& palette, bool active);
// The contrast ratio of two colours by their relative luminance: 1 (none) to 21.
double ContrastRatio(const QColor& a, const QColor& b);
