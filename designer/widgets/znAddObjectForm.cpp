// The add-objects dialog: filling the schema filter and the object lists from the control's
// metadata lists, applying the options, and adding the selected objects to the active union
// part.
#include "designer/widgets/znAddObjectForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znProcedureParams.h"
#include "designer/widgets/znQBObjectOrder.h"
#include "designer/widgets/znQBResources.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znQBStrings.h"

namespace {

// Tables and views allow extended selection (Shift and Ctrl ranges), and all their selected items
// are added. Procedures allow a single selection, since AddSelected uses only the first selected
// procedure.
QListWidget* MakeList(QWidget* parent, const char* name, bool multiple) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setResizeMode(QListView::Adjust);
    // Long lists are laid out a batch at a time, so the dialog paints before the whole list
    // is measured.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(500);
    return list;
}

// This text is always item 0 of the schema combo. SchemaMatches and FillList treat index 0 as "no
// filter", whatever the text says.
std::string AllObjectsText() { return LoadQBString(qbsAllObjects); }

}  // namespace

// Every widget is built before ApplyFormOptions runs, because that call styles the three lists.
// The lists stay empty until ShowModal fills them.
TznAddObjectForm::TznAddObjectForm(TznQueryBuilder* control)
    : QDialog(control), Control(control), Options(control->GetAddObjectFormOptions()) {
    setObjectName(QStringLiteral("TznAddObjectForm"));
    setWindowTitle(QStringLiteral("Add new object"));
    // System menu and maximize box only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* top = new QWidget(this);
    top->setMinimumHeight(57);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(8, 6, 8, 4);
    topLayout->setSpacing(4);
    lHint = new QLabel(QStringLiteral("Select an object and press the \"Add Object\" button to "
                                      "add new object to the query"),
                       top);
    lHint->setWordWrap(true);
    lHint->setAlignment(Qt::AlignCenter);
    auto* filter = new QHBoxLayout();
    lSchemas = new QLabel(QStringLiteral("Filter objects by Schema name:"), top);
    cbSchemas = new QComboBox(top);
    cbSchemas->setObjectName(QStringLiteral("cbSchemas"));
    cbSchemas->setEditable(false);
    cbSchemas->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbSchemas->setMinimumWidth(120);
    lSchemas->setBuddy(cbSchemas);
    filter->addWidget(lSchemas);
    filter->addWidget(cbSchemas, 1);
    topLayout->addWidget(lHint);
    topLayout->addLayout(filter);

    pcObjects = new QTabWidget(this);
    pcObjects->setObjectName(QStringLiteral("pcObjects"));
    tsTables = new QWidget();
    auto* tablesLayout = new QVBoxLayout(tsTables);
    tablesLayout->setContentsMargins(4, 4, 4, 4);
    lTables = MakeList(tsTables, "lTables", true);
    cbAddFK = new QCheckBox(QStringLiteral("Create Links From Foreign Keys"), tsTables);
    cbAddFK->setObjectName(QStringLiteral("cbAddFK"));
    // The box is read only when the Tables tab is active. On Views, AddSelected never asks for
    // links.
    cbAddFK->setChecked(true);
    tablesLayout->addWidget(lTables, 1);
    tablesLayout->addWidget(cbAddFK);
    tsViews = new QWidget();
    auto* viewsLayout = new QVBoxLayout(tsViews);
    viewsLayout->setContentsMargins(4, 4, 4, 4);
    lViews = MakeList(tsViews, "lViews", true);
    viewsLayout->addWidget(lViews);
    tsProcedures = new QWidget();
    auto* procsLayout = new QVBoxLayout(tsProcedures);
    procsLayout->setContentsMargins(4, 4, 4, 4);
    lProcedures = MakeList(tsProcedures, "lProcedures", false);
    procsLayout->addWidget(lProcedures);
    pcObjects->addTab(tsTables, QStringLiteral("Tables"));
    pcObjects->addTab(tsViews, QStringLiteral("Views"));
    pcObjects->addTab(tsProcedures, QStringLiteral("Procedures"));

    auto* bottom = new QWidget(this);
    bottom->setMinimumHeight(32);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 3, 8, 5);
    bAdd = new QPushButton(QStringLiteral("&Add Object"), bottom);
    bAdd->setObjectName(QStringLiteral("bAdd"));
    // UpdateAddButton enables the button once the active tab's list has a selection.
    bAdd->setEnabled(false);
    // With auto-default off, Add does not become the default button when it gets focus, so Return
    // keeps going to Close.
    bAdd->setAutoDefault(false);
    bClose = new QPushButton(QStringLiteral("Close"), bottom);
    bClose->setObjectName(QStringLiteral("bClose"));
    // Default and cancel: Return and Escape both close (Escape is QDialog's reject).
    bClose->setDefault(true);
    pbAdding = new QProgressBar(bottom);
    pbAdding->setObjectName(QStringLiteral("pbAdding"));
    pbAdding->setTextVisible(true);
    // %v and %m are the bar's value and maximum, filled from the range and value set in the
    // progress callback.
    pbAdding->setFormat(QStringLiteral("Adding %v of %m"));
    // Room for its text at any count the lists hold.
    pbAdding->setMinimumWidth(pbAdding->fontMetrics().horizontalAdvance(
                                  QStringLiteral("Adding 000000 of 000000")) +
                              24);
    // The bar stays hidden until an add has run for 300 ms (see the progress lambda in
    // AddSelected), and it is hidden again when the add ends.
    pbAdding->hide();
    buttons->addWidget(pbAdding, 1);
    buttons->addStretch(1);
    buttons->addWidget(bAdd);
    buttons->addWidget(bClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(pcObjects, 1);
    layout->addWidget(bottom);

    connect(bAdd, &QPushButton::clicked, this, [this] { bAddClick(); });
    connect(bClose, &QPushButton::clicked, this, [this] { bCloseClick(); });
    // Each tab keeps its own selection, so a tab change can turn Add on or off.
    connect(pcObjects, &QTabWidget::currentChanged, this, [this] { UpdateAddButton(); });
    // A new schema choice refills all three lists under the new filter, run through the control's
    // Guard. FillSchemas blocks this signal while it rebuilds the combo.
    connect(cbSchemas, &QComboBox::currentIndexChanged, this, [this] {
        Control->Guard([this] { FillLists(); });
    });
    // Mouse events reach a list's viewport, not the list itself. The filter therefore watches the
    // viewports, to turn a double-click into Add.
    for (QListWidget* list : {lTables, lViews, lProcedures}) list->viewport()->installEventFilter(this);

    ApplyFormOptions();
    pcObjects->setCurrentWidget(tsTables);
}

TznAddObjectForm::~TznAddObjectForm() = default;

// ---- options ----

void TznAddObjectForm::ApplyListOptions(QListWidget* list, int imageIndex) {
    // Only vsIcon uses icon mode and the large images. vsSmallIcon, vsList and vsReport all use
    // list mode with the small images.
    const bool icons = Options.GetListViewStyle() == vsIcon;
    TznImageList* images = icons ? Options.GetImageListLarge() : Options.GetImageListSmall();
    list->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    list->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
    // Wrapping is always on. In list mode it makes the top-to-bottom flow continue in new columns
    // instead of one long column.
    list->setWrapping(true);
    list->setMovement(QListView::Static);
    if (images) list->setIconSize(images->GetSize());
    // Icons stand in a grid with their names wrapped under them.
    list->setWordWrap(icons);
    const QSize iconSize = list->iconSize();
    // Example: 32 by 32 icons give a 96 by 72 cell (the width is held at 96 or more); 64 by 64
    // icons give 112 by 104. An empty size removes the grid in list mode.
    list->setGridSize(icons ? QSize(std::max(96, iconSize.width() + 48), iconSize.height() + 40)
                            : QSize());
    const QIcon icon = images ? images->Icon(imageIndex) : QIcon();
    // The icon is reset on the items already listed, so a style change applies without refilling
    // the lists.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setIcon(icon);
}

void TznAddObjectForm::ApplyFormOptions() {
    // Limits are set before the resize, so the stored size is clamped to them.
    Options.GetConstraints().ApplyTo(*this);
    // The limits clamp the size: the first 294 by 342 opens at the 430 by 430 minimum.
    resize(Options.GetWidth(), Options.GetHeight());
    ApplyListOptions(lTables, Options.GetImageIndexTables());
    // A tab that SetTab has removed for the dialect is skipped.
    if (pcObjects->indexOf(tsViews) >= 0) ApplyListOptions(lViews, Options.GetImageIndexViews());
    if (pcObjects->indexOf(tsProcedures) >= 0)
        ApplyListOptions(lProcedures, Options.GetImageIndexProcs());
}

// Center positions are computed from the frame geometry, which includes the title bar. The
// main-form and owner-form choices both center on the control's top-level window.
void TznAddObjectForm::Place() {
    QRect frame = frameGeometry();
    switch (Options.GetPosition()) {
    case TznFormPosition::poMainFormCenter:
    case TznFormPosition::poOwnerFormCenter:
        frame.moveCenter(Control->window()->geometry().center());
        move(frame.topLeft());
        break;
    case TznFormPosition::poScreenCenter:
        // The control's screen is used, else the primary screen. When neither exists, the dialog
        // is not moved.
        if (QScreen* screen = Control->screen() ? Control->screen() : QGuiApplication::primaryScreen()) {
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        break;
    case TznFormPosition::poDesigned:
    case TznFormPosition::poDefault:
        break;
    }
}

// ---- filling ----

void TznAddObjectForm::SetTab(QWidget* page, const QString& caption, int index, bool present) {
    const int at = pcObjects->indexOf(page);
    if (present && at < 0)
        pcObjects->insertTab(std::min(index, pcObjects->count()), page, caption);
    else if (!present && at >= 0)
        pcObjects->removeTab(at);
}

// Index 0 passes every object. An empty schema entry passes only objects without a part 1. Any
// other entry needs part 1 to match it case-insensitively, which is the part FillSchemas collects.
bool TznAddObjectForm::SchemaMatches(const TSQLDatabaseObject& object) const {
    if (cbSchemas->currentIndex() <= 0) return true;
    const std::string schema = cbSchemas->currentText().toStdString();
    if (schema.empty()) return object.GetCount() < 2;
    return object.GetCount() >= 2 && SQLSameText(object.GetPart(1), schema);
}

void TznAddObjectForm::FillList(QListWidget* list, const TznObjectNameList& names,
                                int imageIndex) {
    // Selection signals are cut while the list is cleared and refilled, so UpdateAddButton does
    // not run once per item. They are restored only if they were connected before.
    const bool bound = ListChangesBound;
    if (bound) BindListChanges(false);
    // Under a schema filter the schema is already implied, so items show the bare name. Under "all
    // objects" they show the full text.
    const bool bareNames = cbSchemas->currentIndex() > 0;
    const bool icons = Options.GetListViewStyle() == vsIcon;
    TznImageList* images = icons ? Options.GetImageListLarge() : Options.GetImageListSmall();
    const QIcon icon = images ? images->Icon(imageIndex) : QIcon();
    list->setUpdatesEnabled(false);
    list->clear();
    // The object tree's order, whatever order the control's lists keep.
    for (const int index : LocaleAwareOrder(names, false)) {
        const TznObjectNameItem& entry = names[size_t(index)];
        // Entries without an object, and objects outside the schema filter, get no item.
        if (!entry.Object || !SchemaMatches(*entry.Object)) continue;
        const std::string name = entry.Object->GetName();
        auto* item = new QListWidgetItem(
            QString::fromStdString(bareNames ? name : entry.Object->GetText()));
        if (!icon.isNull()) item->setIcon(icon);
        // Copies, never pointers: the control's lists may be made anew while this item lives.
        item->setData(QuotedNameRole, QString::fromStdString(entry.Object->GetQuotedText()));
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    if (bound) BindListChanges(true);
}

// Tables are always filled. Views and Procedures tabs appear only when the dialect supports them,
// and a missing syntax provider counts as support for neither.
void TznAddObjectForm::FillLists() {
    TznMetadataObjectLists& lists = Control->GetMetadataLists();
    TznBaseSyntaxProvider* syntax = Control->GetSyntaxProvider();
    TznObjectNameList names;
    lists.GetTables(names, false);
    FillList(lTables, names, Options.GetImageIndexTables());
    const bool views = syntax && syntax->SupportsViews();
    SetTab(tsViews, QStringLiteral("Views"), 1, views);
    if (views) {
        lists.GetViews(names, false);
        FillList(lViews, names, Options.GetImageIndexViews());
    } else {
        // A list whose tab is gone is emptied, so ActiveList and the double-click filter never act
        // on stale items.
        lViews->clear();
    }
    const bool procedures = syntax && syntax->SupportsProcedures();
    SetTab(tsProcedures, QStringLiteral("Procedures"), 2, procedures);
    if (procedures) {
        lists.GetProcedures(names, false);
        FillList(lProcedures, names, Options.GetImageIndexProcs());
    } else {
        lProcedures->clear();
    }
    // ShowModal refills only while this flag is false or the control's lists are unloaded.
    Options.ListsLoaded = true;
    // The active tab may have been removed or refilled, so Add is re-evaluated.
    UpdateAddButton();
}

void TznAddObjectForm::FillSchemas() {
    // Blocking the signals keeps clear() and setCurrentIndex from triggering FillLists for each
    // step of the rebuild.
    const QSignalBlocker quiet(cbSchemas);
    // The previous choice is restored by text, and only when the combo already had items; the
    // first fill starts at "all objects".
    const bool had = cbSchemas->count() > 0;
    const QString remembered = cbSchemas->currentText();
    TznMetadataObjectLists& lists = Control->GetMetadataLists();
    TznBaseSyntaxProvider* syntax = Control->GetSyntaxProvider();
    // Schemas are deduplicated ignoring case. The first spelling seen, in the order tables, views,
    // procedures, is kept.
    std::set<std::string> seen;  // upper-cased
    std::vector<std::string> schemas;
    auto collect = [&](const TznObjectNameList& names) {
        for (const TznObjectNameItem& entry : names) {
            if (!entry.Object) continue;
            // Objects with a single part add the empty schema.
            std::string schema = entry.Object->GetCount() > 1 ? entry.Object->GetPart(1) : "";
            if (seen.insert(SQLUpperCase(schema)).second) schemas.push_back(std::move(schema));
        }
    };
    TznObjectNameList names;
    lists.GetTables(names, false);
    collect(names);
    if (syntax && syntax->SupportsViews()) {
        lists.GetViews(names, false);
        collect(names);
    }
    if (syntax && syntax->SupportsProcedures()) {
        lists.GetProcedures(names, false);
        collect(names);
    }
    // The string list's sort ignores case; the empty name comes first.
    std::stable_sort(schemas.begin(), schemas.end(), [](const std::string& a, const std::string& b) {
        return SQLUpperCase(a) < SQLUpperCase(b);
    });
    cbSchemas->setUpdatesEnabled(false);
    cbSchemas->clear();
    cbSchemas->addItem(QString::fromStdString(AllObjectsText()));
    for (const std::string& schema : schemas) cbSchemas->addItem(QString::fromStdString(schema));
    int selected = 0;
    // Example: "Sales" was chosen and the refreshed lists hold "SALES"; the case-insensitive match
    // selects it. A schema that has disappeared falls back to 0.
    if (had) {
        for (int i = 0; i < cbSchemas->count(); ++i)
            if (cbSchemas->itemText(i).compare(remembered, Qt::CaseInsensitive) == 0) {
                selected = i;
                break;
            }
    }
    cbSchemas->setCurrentIndex(selected);
    cbSchemas->setUpdatesEnabled(true);
    // A filter is offered only when every object has a schema and there is one to pick.
    cbSchemas->setEnabled(cbSchemas->count() >= 2 && !cbSchemas->itemText(1).isEmpty());
}

// Returns nullptr when the current page is none of the three tabs.
QListWidget* TznAddObjectForm::ActiveList() const {
    QWidget* page = pcObjects->currentWidget();
    if (page == tsTables) return lTables;
    if (page == tsViews) return lViews;
    if (page == tsProcedures) return lProcedures;
    return nullptr;
}

void TznAddObjectForm::UpdateAddButton() {
    QListWidget* list = ActiveList();
    bAdd->setEnabled(list && !list->selectedItems().isEmpty());
}

// The flag keeps connect from being repeated, since each repeat would add another call of
// UpdateAddButton per selection change.
void TznAddObjectForm::BindListChanges(bool bind) {
    if (bind == ListChangesBound) return;
    ListChangesBound = bind;
    for (QListWidget* list : {lTables, lViews, lProcedures}) {
        if (bind)
            connect(list, &QListWidget::itemSelectionChanged, this,
                    &TznAddObjectForm::UpdateAddButton);
        else
            disconnect(list, &QListWidget::itemSelectionChanged, this,
                       &TznAddObjectForm::UpdateAddButton);
    }
}

// ---- showing ----

int TznAddObjectForm::ShowModal() {
    ApplyFormOptions();
    // The control's lists are made anew (and unloaded) whenever a provider changes.
    if (!Options.ListsLoaded || !Control->GetMetadataLists().IsLoaded()) {
        // Cleared first, so a throw during the fill leaves the flag false and the next show fills
        // again.
        Options.ListsLoaded = false;
        FillSchemas();
        FillLists();
    }
    // Nothing selected, and the keyboard on the first object, as in a list shown the first
    // time: without a current object End and the arrows would all go to the first one.
    for (QListWidget* list : {lTables, lViews, lProcedures}) {
        list->clearSelection();
        // NoUpdate makes the first item current without selecting it. An empty list gets no
        // current item.
        list->setCurrentItem(list->count() > 0 ? list->item(0) : nullptr,
                             QItemSelectionModel::NoUpdate);
    }
    // Selection tracking is connected only for the modal run, and it is disconnected on both the
    // normal and the throwing exit.
    BindListChanges(true);
    UpdateAddButton();
    // The keyboard starts in the list, where the objects are chosen.
    if (QListWidget* list = ActiveList()) list->setFocus(Qt::ActiveWindowFocusReason);
    Place();
    int result = QDialog::Rejected;
    try {
        // The run object lives exactly as long as exec().
        TznModalRun run(Control);
        result = exec();
    } catch (...) {
        BindListChanges(false);
        throw;
    }
    BindListChanges(false);
    return result;
}

void TznAddObjectForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // The options read the live size while the dialog exists; the stored size follows it too,
    // so it is right whenever the dialog is gone.
    Options.BeginUpdate();
    // A size that already matches the stored one is not written again.
    if (Options.GetStoredWidth() != width()) Options.SetWidth(width());
    if (Options.GetStoredHeight() != height()) Options.SetHeight(height());
    Options.EndUpdate();
}

// A double-click on a list viewport is always consumed, even when nothing is selected, so the list
// itself never sees it. Every other event passes on.
bool TznAddObjectForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QListWidget* list : {lTables, lViews, lProcedures}) {
            if (watched != list->viewport()) continue;
            // The press before it has already set the selection under the pointer.
            if (!list->selectedItems().isEmpty()) bAddClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- adding ----

std::string TznAddObjectForm::ProcedureAlias(const QString& caption) {
    // "_" and the caption as listed, dotted or not; what is no name character becomes "_".
    std::string alias = "_";
    for (const char c : caption.toStdString())
        alias +=
            (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) ||
                    c == '_'
                ? c
                : '_';
    return alias;
}

void TznAddObjectForm::bAddClick() {
    // The add runs through the control's Guard, both from the button and from a double-click.
    Control->Guard([this] { AddSelected(); });
}

void TznAddObjectForm::AddSelected() {
    IznAddObjectTarget* target = Control->GetAddObjectTarget();
    // Without a target the click does nothing.
    if (!target) return;
    QWidget* page = pcObjects->currentWidget();
    if (page == tsTables || page == tsViews) {
        QListWidget* list = page == tsTables ? lTables : lViews;
        // Foreign-key links are asked for only for tables, and only with the box checked.
        const bool links = page == tsTables && cbAddFK->isChecked();
        // List order, not the order the user picked them in.
        std::vector<std::string> picked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                picked.push_back(list->item(i)->data(QuotedNameRole).toString().toStdString());
        // One add for all of them. A long one shows its progress and the busy cursor; the bar
        // is painted at once, as the event loop does not run until the add ends (a host's
        // timer must not reach the query while it changes).
        BusyCursorOn();
        QElapsedTimer clock;
        clock.start();
        qint64 shown = 0;
        auto progress = [&](std::size_t done) {
            // Example: nothing is drawn before 300 ms. After that the bar is redrawn at most once
            // per 100 ms, for instance at 320, then at 420 or later.
            if (clock.elapsed() < 300 || clock.elapsed() - shown < 100) return;
            shown = clock.elapsed();
            pbAdding->setRange(0, static_cast<int>(picked.size()));
            pbAdding->setValue(static_cast<int>(done));
            if (pbAdding->isHidden()) {
                pbAdding->show();
                // With no event loop running, the layout is activated by hand so the newly shown
                // bar gets its place before the repaint.
                layout()->activate();
            }
            pbAdding->repaint();
        };
        try {
            target->AddObjects(picked, links, progress);
        } catch (...) {
            // On failure the bar is hidden and the busy cursor is turned off before the exception
            // goes on; the normal path does the same below.
            pbAdding->hide();
            BusyCursorOff();
            throw;
        }
        pbAdding->hide();
        BusyCursorOff();
    } else if (page == tsProcedures) {
        const QList<QListWidgetItem*> selected = lProcedures->selectedItems();
        if (selected.isEmpty()) return;
        // The procedure list allows one selection, so only the first selected item is used.
        const std::string name = selected.first()->data(QuotedNameRole).toString().toStdString();
        const std::string alias = ProcedureAlias(selected.first()->text());
        // QPointer reads null when the earlier parameters dialog is already gone, and deleting
        // null does nothing. Otherwise the old dialog is freed before a new one is made.
        delete ProcedureParams.data();
        ProcedureParams = new TznProcedureParams(this, Control);
        // When the parameters dialog is not accepted, nothing is added.
        if (ProcedureParams->EditParameters(name) != QDialog::Accepted) return;
        // The target parses the call text; text that does not parse adds nothing.
        target->AddObjectFromText(ProcedureParams->GetCallText(), alias);
    }
}
