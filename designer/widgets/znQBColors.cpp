// Resolution of the control's colour values into Qt colours through a palette.
#include "designer/widgets/znQBColors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {

// The palette entry that plays each system role on this platform.
bool RoleOf(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
    group = QPalette::Active;
    switch (index) {
        case 0x00:
            role = QPalette::Mid;
            return true;  // scroll bar
        case 0x01:
            role = QPalette::Dark;
            return true;  // desktop
        case 0x02:
            role = QPalette::Highlight;
            return true;  // active caption
        case 0x03:
            role = QPalette::Mid;
            return true;  // inactive caption
        case 0x04:
            role = QPalette::Window;
            return true;  // menu
        case 0x05:
            role = QPalette::Base;
            return true;  // window
        case 0x06:
            role = QPalette::Shadow;
            return true;  // window frame
        case 0x07:
            role = QPalette::WindowText;
            return true;  // menu text
        case 0x08:
            role = QPalette::Text;
            return true;  // window text
        case 0x09:
            role = QPalette::HighlightedText;
            return true;  // caption text
        case 0x0A:
            role = QPalette::Button;
            return true;  // active border
        case 0x0B:
            role = QPalette::Button;
            return true;  // inactive border
        case 0x0C:
            role = QPalette::Mid;
            return true;  // application workspace
        case 0x0D:
            role = QPalette::Highlight;
            return true;
        case 0x0E:
            role = QPalette::HighlightedText;
            return true;
        case 0x0F:
            role = QPalette::Button;
            return true;  // button face
        case 0x10:
            role = QPalette::Dark;
            return true;  // button shadow
        case 0x11:        // grey text
            group = QPalette::Disabled;
            role = QPalette::Text;
            return true;
        case 0x12:
            role = QPalette::ButtonText;
            return true;
        case 0x13:  // inactive caption text
            group = QPalette::Inactive;
            role = QPalette::WindowText;
            return true;
        case 0x14:
            role = QPalette::Light;
            return true;  // button highlight
        case 0x15:
            role = QPalette::Shadow;
            return true;  // 3D dark shadow
        case 0x16:
            role = QPalette::Midlight;
            return true;  // 3D light
        case 0x17:
            role = QPalette::ToolTipText;
            return true;
        case 0x18:
            role = QPalette::ToolTipBase;
            return true;
        default:
            return false;
    }
}

QColor RGBColor(TColor color) {
    if (color.Value & 0xFF000000u) return QColor(Qt::black);  // not a colour we know
    return QColor(static_cast<int>(color.Value & 0xFF), static_cast<int>((color.Value >> 8) & 0xFF),
                  static_cast<int>((color.Value >> 16) & 0xFF));
}

}  // namespace

QColor ResolveColor(TColor color, const QPalette& palette) {
    if (!color.IsSystem()) return RGBColor(color);
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    if (!RoleOf(color.SystemIndex(), group, role)) return QColor(Qt::black);
    return palette.color(group, role);
}

QColor ResolveColor(TColor color) {
    if (!color.IsSystem()) return RGBColor(color);
    return ResolveColor(color, qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                   ? QGuiApplication::palette()
                                   : QPalette());
}

namespace {

double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Of two text colours the one that stands out more on a colour; when neither reaches the
// 4.5 to 1 of legible text, black or white.
QColor LegibleOn(const QColor& back, const QColor& first, const QColor& second) {
    const QColor best = ContrastRatio(first, back) >= ContrastRatio(second, back) ? first : second;
    if (ContrastRatio(best, back) >= 4.5) return best;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, back) >= ContrastRatio(white, back) ? black : white;
}

// The colour moved away from the text until the text stands out on it.
QColor StandOut(QColor back, const QColor& text) {
    const QColor away = Luminance(text) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int i = 0; i < 12 && ContrastRatio(text, back) < 4.5; ++i) back = Mix(back, away, 0.15);
    return back;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TznCaptionColors CaptionColors(const QPalette& palette, bool active) {
    auto role = [&](QPalette::ColorRole r) { return palette.color(QPalette::Active, r); };
    const QColor window = role(QPalette::Window);
    TznCaptionColors c;
    c.Band = active ? role(QPalette::Highlight) : role(QPalette::Mid);
    c.Text = active ? LegibleOn(c.Band, role(QPalette::HighlightedText), role(QPalette::WindowText))
                    : LegibleOn(c.Band, role(QPalette::WindowText), window);
    c.Band = StandOut(c.Band, c.Text);
    // The gradient runs a third of the way to the window colour, or away from the text where
    // that would leave the text too faint.
    c.BandEnd = Mix(c.Band, window, 1.0 / 3);
    if (ContrastRatio(c.Text, c.BandEnd) < 4.5)
        c.BandEnd = StandOut(Mix(c.Band, window, 1.0 / 6), c.Text);
    c.Frame = active ? Mix(role(QPalette::Highlight), window, 0.8) : window;
    c.FrameEdge = active ? role(QPalette::Highlight) : role(QPalette::Dark);
    c.FrameLight = role(QPalette::Light);
    const QColor button = role(QPalette::Button);
    c.ButtonFace = active ? Mix(button, role(QPalette::Highlight), 0.1) : button;
    c.ButtonHot = role(QPalette::Light);
    c.ButtonPushed = role(QPalette::Mid);
    c.ButtonEdge = active ? role(QPalette::Highlight) : role(QPalette::Dark);
    c.ButtonInk = LegibleOn(c.ButtonFace, role(QPalette::ButtonText), role(QPalette::WindowText));
    return c;
}
