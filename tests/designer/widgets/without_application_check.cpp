// A program that loads the whole widget library without any application object, as the
// registration tool loads the control module: the library must make no image, font or cursor
// on its own, its plain parts must work, and asking for an image must fail clearly instead of
// making one too early. Any Qt message fails the program.
#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <stdexcept>

#include "designer/widgets/znQBLinkGeometry.h"
#include "designer/widgets/znQBResources.h"

namespace {

int Failures = 0;

void Fail(const char* what) {
    std::fprintf(stderr, "widgets_without_application: %s\n", what);
    ++Failures;
}

void OnQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "unexpected Qt message: %s\n", qPrintable(message));
    ++Failures;
}

}  // namespace

int main() {
    qInstallMessageHandler(OnQtMessage);
    if (QCoreApplication::instance()) Fail("an application object exists");

    // The painter registry and the fallback painter hold no Qt resources.
    if (GetLinkPainters().Count() != 3) Fail("the registry does not hold three painters");
    if (DefaultLinkPainter().GetClass().ClassName !=
        TznQueryBuilderLinkPainterAccess::Class().ClassName) {
        Fail("the default painter is not the Access style");
    }
    auto painter =
        GetLinkPainters().CreatePainterByName("TznQueryBuilderLinkPainterMSSQL", nullptr);
    if (!painter || painter->GetDisplayName() != QStringLiteral("MS SQL Style")) {
        Fail("a painter made by name is wrong");
    }
    if (RecalcBounds({0, 0, 100, 16}, {140, 0, 240, 16}).Bounds.width() != 44) {
        Fail("geometry is wrong");
    }
    if (SortTypeCaptions()[1] != QStringLiteral("Ascending")) Fail("sort captions are wrong");
    if (LinkLabelTarget().isEmpty()) Fail("the link label has no target");

    // The busy cursor counts but touches no cursor without an application.
    BusyCursorOn();
    BusyCursorOff();
    if (BusyCursorCount() != 0) Fail("the busy cursor count is off");

    try {
        (void)BackgroundImage(bgidWhite);
        Fail("a background was made without an application");
    } catch (const std::logic_error&) {
    }
    try {
        (void)CardinalityOneMark();
        Fail("a mark was made without an application");
    } catch (const std::logic_error&) {
    }

    if (QCoreApplication::instance()) Fail("the library made an application object");
    return Failures == 0 ? 0 : 1;
}
