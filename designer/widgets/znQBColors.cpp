// Resolution of the control's colour values into Qt colours through a palette.
#include "designer/widgets/znQBColors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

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
