// The viewer: a window with the query builder control on the demo database through the
// database layer's metadata provider, a box to set SQL, the control's current SQL refreshed on
// every change with a counter of change notifications, and a menu of the main options. With
// no display it runs offscreen, saves a screenshot and exits.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "activex/znADOMetaProvider.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQueryBuilder.h"

namespace {

// Follows the query: shows its text and counts the notifications.
class TTextFollower : public IznQueryBuilderSQLBuilder {
public:
    // None of the pointers are owned; the widgets belong to the window.
    TTextFollower(TznQueryBuilder* control, QPlainTextEdit* text, QLabel* counter)
        : Control(control), Text(text), Counter(counter) {}
    void Refresh() override {
        // Counted before the label is updated, so the label includes this notification.
        ++Changes;
        Text->setPlainText(QString::fromStdString(Control->GetSQL()));
        Counter->setText(QStringLiteral("Changes: %1").arg(Changes));
    }

private:
    TznQueryBuilder* Control;
    QPlainTextEdit* Text;
    QLabel* Counter;
    int Changes = 0;
};

const char* const SampleSQL =
    "select c.name, o.order_id from customers c, orders o where o.customer_id = c.customer_id "
    "and o.order_id in (select order_id from order_lines)";

}  // namespace

int main(int argc, char** argv) {
    // Counts as headless only when no display variable is set and no platform was chosen by the
    // user.
    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                          qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    // Must be set before QApplication is constructed, because Qt picks its platform plugin in that
    // constructor.
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TADOConnection connection;
    connection.SetConnectionString(std::string("Data Source=") + TESSALY_DEMO_DATABASE);
    TznADOMetadataProvider metadata;
    // The provider keeps a pointer to the connection, which is declared first and so is destroyed
    // after it.
    metadata.SetConnection(&connection);
    TznSQL92SyntaxProvider syntax;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessaly viewer"));
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    layout->addWidget(splitter);
    // The control is a child of the window, which is declared after the syntax and metadata
    // providers, so it is destroyed before them.
    auto* control = new TznQueryBuilder(splitter);
    control->SetSyntaxProvider(&syntax);
    control->SetMetadataProvider(&metadata);
    auto* input = new QPlainTextEdit(splitter);
    input->setPlaceholderText(QStringLiteral("SQL to load"));
    auto* setButton = new QPushButton(QStringLiteral("Set SQL"), central);
    layout->addWidget(setButton);
    auto* current = new QPlainTextEdit(splitter);
    current->setReadOnly(true);
    auto* counter = new QLabel(QStringLiteral("Changes: 0"), central);
    layout->addWidget(counter);
    window.setCentralWidget(central);
    // The sizes apply in the order the children were added: control, input box, current SQL.
    splitter->setSizes({420, 80, 80});

    TTextFollower follower(control, current, counter);
    control->AddSQLBuilder(&follower);
    QObject::connect(setButton, &QPushButton::clicked, control, [&] {
        control->Guard([&] { control->SetSQL(input->toPlainText().toStdString()); });
    });

    QMenu* options = window.menuBar()->addMenu(QStringLiteral("Options"));
    auto addToggle = [&](const QString& caption, bool on, std::function<void(bool)> set) {
        QAction* a = options->addAction(caption);
        a->setCheckable(true);
        a->setChecked(on);
        // set is copied into the handler because the parameter ends when addToggle returns; the
        // inner lambda's reference captures live only during the call.
        QObject::connect(a, &QAction::toggled, control, [control, set](bool v) {
            control->Guard([&] { set(v); });
        });
    };
    addToggle(QStringLiteral("Tree visible"), true,
              [control](bool v) { control->GetTreeOptions().SetTreeVisible(v); });
    addToggle(QStringLiteral("Columns pane visible"), true,
              [control](bool v) { control->SetColumnsPaneVisible(v); });
    addToggle(QStringLiteral("Quote all identifiers"), false,
              [control](bool v) { control->SetQuoteAllIdentifiers(v); });
    QMenu* borders = options->addMenu(QStringLiteral("Border style"));
    const std::pair<const char*, TznBorderStyle> styles[] = {
        {"3D", qbbs3D}, {"Flat", qbbsFlat}, {"Ultra flat", qbbsUltraFlat}, {"None", qbbsNone}};
    for (const auto& [name, style] : styles) {
        // The binding is copied into a plain variable because structured bindings cannot be
        // captured by a lambda before C++20.
        const TznBorderStyle s = style;
        QObject::connect(borders->addAction(QString::fromLatin1(name)), &QAction::triggered, control,
                         [control, s] { control->SetBorderStyle(s); });
    }
    QMenu* darkness = options->addMenu(QStringLiteral("Background"));
    const std::pair<const char*, TznBkImageDarkness> shades[] = {
        {"White", bgidWhite}, {"Light", bgidLight}, {"Dark", bgidDark}};
    for (const auto& [name, shade] : shades) {
        const TznBkImageDarkness d = shade;
        QObject::connect(darkness->addAction(QString::fromLatin1(name)), &QAction::triggered,
                         control, [control, d] { control->SetBkImageDarkness(d); });
    }

    window.resize(900, 700);
    window.show();
    input->setPlainText(QString::fromLatin1(SampleSQL));
    // Loaded after the follower is registered, so any change notification from this load reaches
    // it.
    control->Guard([&] { control->SetSQL(SampleSQL); });

    if (headless) {
        // The delay lets the window lay out and paint before the grab; the file is written to the
        // working directory.
        QTimer::singleShot(200, &window, [&] {
            const QString path = QStringLiteral("tessaly_viewer.png");
            window.grab().save(path, "PNG");
            std::printf("screenshot saved to %s\n", qPrintable(path));
            app.quit();
        });
    }
    const int result = app.exec();
    // Unregistered before the follower goes out of scope, so the control keeps no pointer to a
    // destroyed object.
    control->RemoveSQLBuilder(&follower);
    return result;
}
