// The control's form: construction in resource order, the connection road with its deferred
// connect, SQL text in and out, and the form's Qt events turned into the host's events.
#include "activex/TessalyImpl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <utility>
#include <QPalette>

#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQBLinkPainters.h"
#include "designer/widgets/znQBResources.h"

#include "activex/TessalyXDataLink.h"
#include "activex/TessalyXRanges.h"
#include "platform/com/ComError.h"
#include "platform/com/ComString.h"

std::string ConnectionStringForDisplay(std::string_view text) {
    TADOConnectionString parsed;
    try {
        parsed = TADOConnectionString::Parse(text);
    } catch (const EADOError&) {
        return {};
    }
    std::string persist = parsed.Get("Persist Security Info");
    for (char& c : persist) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (persist == "true") return std::string(text);
    std::vector<TADOConnectionStringItem> kept;
    for (TADOConnectionStringItem& item : parsed.Items)
        if (!TADOConnectionString::IsPasswordKey(item.Key)) kept.push_back(std::move(item));
    parsed.Items = std::move(kept);
    return parsed.ToString();
}

TTessalyX::TTessalyX(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("TessalyX"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    QFont f = QApplication::font();
    f.setFamily(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    setFont(f);
    resize(657, 428);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splVertical = new QSplitter(Qt::Horizontal, this);
    splVertical->setObjectName(QStringLiteral("splVertical"));
    splVertical->setHandleWidth(5);
    splVertical->setChildrenCollapsible(false);
    QueryBuilder = new TznQueryBuilder(splVertical);
    QueryBuilder->setObjectName(QStringLiteral("QueryBuilder"));
    treeObjects = new QTreeWidget(splVertical);
    treeObjects->setObjectName(QStringLiteral("treeObjects"));
    treeObjects->setHeaderHidden(true);
    treeObjects->setIndentation(19);
    treeObjects->setIconSize(QSize(16, 16));
    ObjectTree = std::make_unique<TTessalyXObjectTree>(treeObjects, QueryBuilder,
                                                       [this] { return GetConnected(); });
    splVertical->addWidget(QueryBuilder);
    splVertical->addWidget(treeObjects);
    splVertical->setStretchFactor(0, 1);
    splVertical->setStretchFactor(1, 0);
    splVertical->setSizes({657 - TreeWidth - 5, TreeWidth});
    layout->addWidget(splVertical);
    // A width the user drags to is the tree's width from then on.
    connect(splVertical, &QSplitter::splitterMoved, this, [this] {
        if (!treeObjects->isHidden()) TreeWidth = treeObjects->width();
    });

    QueryBuilder->SetMetadataProvider(&znMetadataProvider);
    QueryBuilder->SetLinkPainterClass(&TznQueryBuilderLinkPainterAccess::Class());
    QueryBuilder->SetTableFont(f);
    QueryBuilder->SetBkImagePos(bkipTopLeft);
    QueryBuilder->SetBkImageDarkness(bgidWhite);
    QueryBuilder->GetTreeOptions().SetDefaultNodeTexts("Union", "Expressions", "Object");
    TznAddObjectFormOptions& add = QueryBuilder->GetAddObjectFormOptions();
    add.SetImageListSmall(&ObjectImages16());
    add.SetImageListLarge(&ObjectImages32());
    add.SetImageIndexTables(oiTable);
    add.SetImageIndexViews(oiView);
    add.SetImageIndexProcs(oiProcedure);
    add.SetImageIndexQueries(oiDerivedQuery);
    add.GetConstraints().SetMinWidth(430);
    add.GetConstraints().SetMinHeight(430);
    add.SetListViewStyle(vsIcon);

    ADOConnection.LoginPrompt = false;
    // A database that keeps the user waiting shows the busy cursor until it answers or the
    // wait's bound ends the call.
    ADOConnection.OnLongWait = [](bool waiting) { waiting ? BusyCursorOn() : BusyCursorOff(); };
    // The login dialog's answer is used for this open only; a cancel is the silent abort.
    ADOConnection.OnLogin = [this](std::string& user, std::string& password) {
        TznModalRun modal(QueryBuilder);
        if (!PromptLogin(user, password)) throw EAbort();
        return true;
    };
    DataLinkDialog = [this](const std::string& text) {
        TznModalRun modal(QueryBuilder);
        return PromptDataLink(text);
    };
    znMetadataProvider.SetConnection(&ADOConnection);
    znSQLBuilderPlainText.ExpressionsSubQueryFormat().SetMainPartsFromNewLine(false);
    znSQLBuilderPlainText.ExpressionsSubQueryFormat().FromClauseFormat().SetNewLineAfterJoin(false);
    // The property page shows a condition's new-line setting as two boxes, which have no state
    // for "after the topmost Or" (the layout's own default): it shows it as, and applies it as,
    // "after the topmost logical operators". The control's formats start there, so the text,
    // the page and automation read the same setting from the first statement on.
    for (TSQLBuilderSelectFormat* format :
         {&znSQLBuilderPlainText.MainQueryFormat(), &znSQLBuilderPlainText.FromSubQueryFormat(),
          &znSQLBuilderPlainText.ExpressionsSubQueryFormat()}) {
        format->WhereFormat().SetNewLineAfter(nlTopmostLogical);
        format->HavingFormat().SetNewLineAfter(nlTopmostLogical);
    }
    znSQLBuilderPlainText.SetQueryBuilder(QueryBuilder);
    znSQLBuilderPlainText.OnSQLUpdated = [this](TznBaseSQLBuilder*) {
        TznBusyScope busy(*this);  // the model is notifying: nothing may be freed under it
        Fire(DISPID_OnSQLChanged);
    };

    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(200);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

    // Steps 3 and 4: the wrappers over the option objects, made directly.
    TreeOptionsWrapper = TtsyxTreeOptions::Create(&QueryBuilder->GetTreeOptions());
    MainFormatWrapper = TtsyxSelectFormat::Create(&znSQLBuilderPlainText.MainQueryFormat());
    FromFormatWrapper = TtsyxSelectFormat::Create(&znSQLBuilderPlainText.FromSubQueryFormat());
    ExpressionFormatWrapper =
        TtsyxSelectFormat::Create(&znSQLBuilderPlainText.ExpressionsSubQueryFormat());

    QueryBuilder->SetSyntaxProvider(&OwnSyntaxProvider);
    QueryBuilder->OnDragOver = [this](TznQueryBuilderControlOwner* sender, QObject* source,
                                      int x, int y, bool& accept) {
        accept = ObjectTree->QueryBuilderDragOver(sender, source, x, y);
    };
    QueryBuilder->OnDragDrop = [this](TznQueryBuilderControlOwner* sender, QObject* source,
                                      int x, int y) {
        ObjectTree->QueryBuilderDragDrop(sender, source, x, y);
    };

    // The routing table: the query builder's filter events go to the host.
    TznMetadataObjectLists& lists = QueryBuilder->GetMetadataLists();
    lists.OnFilterTable = [this](const std::string& n, bool& v) {
        FilterEvent(DISPID_OnFilterTable, n, v);
    };
    lists.OnFilderView = [this](const std::string& n, bool& v) {
        FilterEvent(DISPID_OnFilterView, n, v);
    };
    lists.OnFilterProcedure = [this](const std::string& n, bool& v) {
        FilterEvent(DISPID_OnFilterProcedure, n, v);
    };
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
}

TTessalyX::~TTessalyX() {
    // Deleted with a parent, not through the owner: only the parts that must not outlive us.
    // A shown top-level form closes its window in QWidget's destructor, which moves the focus:
    // the handler must not run on what is left of this object by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    Timer->stop();
    Destroyed = true;
    DetachWrappers();
    HostEventSink.Reset();
    QueryBuilder->OnDragOver = nullptr;
    QueryBuilder->OnDragDrop = nullptr;
    ObjectTree.reset();
    znSQLBuilderPlainText.OnSQLUpdated = nullptr;
    znSQLBuilderPlainText.SetQueryBuilder(nullptr);
    // The builder leaves both providers as it goes. Setting them to nothing here would empty
    // its query first, which builds a new union part's widgets: under a host widget that Qt
    // is deleting (the usual way a window closes), that is a crash.
    TznMetadataObjectLists& lists = QueryBuilder->GetMetadataLists();
    lists.OnFilterTable = nullptr;
    lists.OnFilderView = nullptr;
    lists.OnFilterProcedure = nullptr;
    delete QueryBuilder;
    QueryBuilder = nullptr;
}

void TTessalyX::BeforeDestruction() {
    if (Destroyed) return;
    Destroyed = true;
    Timer->stop();
    ComPtr<IDispatch> sink = HostEventSink;
    if (sink) {
        try {
            Fire(DISPID_OnDestroy);
        } catch (...) {
            // The host is going away with us; nothing can take the error now.
        }
    }
    HostEventSink.Reset();
    DetachWrappers();
}

void TTessalyX::DetachWrappers() {
    // A host may keep a wrapper: it must answer "disconnected", not reach freed options.
    if (TreeOptionsWrapper) TreeOptionsWrapper->Detach();
    for (ComPtr<TtsyxSelectFormat>* w :
         {&MainFormatWrapper, &FromFormatWrapper, &ExpressionFormatWrapper})
        if (*w) (*w)->Detach();
    TreeOptionsWrapper.Reset();
    MainFormatWrapper.Reset();
    FromFormatWrapper.Reset();
    ExpressionFormatWrapper.Reset();
}

void TTessalyX::CheckNotBusy(const char* member) const {
    if (BusyDepth > 0)
        throw EOleSysError(E_UNEXPECTED, std::string("The control is busy: ") + member +
                                             " cannot run while it loads or notifies");
}

void TTessalyX::AttachEventSink(IDispatch* sink) {
    HostEventSink = ComPtr<IDispatch>(sink);
    if (!sink || FormCreated || Destroyed) return;
    FormCreated = true;
    Fire(DISPID_OnCreate);
    // The host may have closed the control, or deleted its window, while it handled the event.
    if (Destroyed || WindowGone) return;
    Timer->start();
}

bool TTessalyX::InUse() const {
    return UseDepth > 0 || BusyDepth > 0 || (QueryBuilder && QueryBuilder->GetModalCount() > 0);
}

bool TTessalyX::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        disconnect(ParentWatch);
        // The parent emits destroyed before it deletes its children: the form can still leave.
        if (QWidget* parent = parentWidget())
            ParentWatch = connect(parent, &QObject::destroyed, parent,
                                  [form = QPointer<TTessalyX>(this)] {
                                      if (form) form->EmbeddingDestroyed();
                                  });
    }
    return QWidget::event(event);
}

void TTessalyX::EmbeddingDestroyed() {
    // Unused, the form goes with its parent, as any child does.
    if (!InUse()) return;
    // In use, code of ours is on the stack below the host's: the form leaves the dying parent
    // and is freed once that code has unwound. Nothing reaches the host from it any more.
    WindowGone = true;
    Timer->stop();
    disconnect(ParentWatch);
    setParent(nullptr);
    DeleteWhenUnused();
}

void TTessalyX::DeleteWhenUnused() {
    QTimer::singleShot(InUse() ? 50 : 0, this, [this] {
        if (InUse())
            DeleteWhenUnused();
        else
            delete this;
    });
}

void TTessalyX::TimerTimer() {
    if (WindowGone) return;
    GuardQt([&] {
        if (!ADOConnection.GetConnectionString().empty()) SetConnected(true);
    });
}

std::string TTessalyX::GetConnectionString() const {
    return ConnectionStringForDisplay(ADOConnection.GetConnectionString());
}

void TTessalyX::SetConnectionString(const std::string& value) {
    CheckNotBusy("ConnectionString");
    // Refused when it is set, not when it is opened: a host saving the state would otherwise
    // write back a value that never connects.
    if (!value.empty()) (void)TADOConnectionString::Parse(value);
    Timer->stop();
    ADOConnection.Close();
    StoreConnectionString(value);
}

void TTessalyX::StoreConnectionString(const std::string& value) {
    // The query stays as it is; its names are bound again to what the next connection reads.
    if (value != ADOConnection.GetConnectionString()) QueryReloadWanted = true;
    ADOConnection.SetConnectionString(value);
}

void TTessalyX::SetConnected(bool value) {
    CheckNotBusy(value ? "Connect" : "Disconnect");
    Timer->stop();
    if (!value) {
        ADOConnection.Close();
        return;
    }
    if (ADOConnection.GetConnectionString().empty()) return;
    // Connecting an open connection refreshes again: a control loaded while connected does
    // so once more when its deferred connection runs for the host's sink. The refresh is also
    // what finds a connection the server has dropped since its last use: such a connection
    // reads closed then, and is opened anew.
    bool refreshed = false;
    if (ADOConnection.GetConnected()) {
        try {
            RefreshMetadata();
            refreshed = true;
        } catch (...) {
            if (ADOConnection.GetConnected()) throw;
        }
    }
    if (!refreshed) {
        ADOConnection.Open();
        RefreshMetadata();
    }
    if (!ADOConnection.GetConnected())
        throw EOleSysError(E_FAIL, "The connection was lost while the metadata was read.");
    // The query read under another connection string binds its names, and reads its field
    // lists, from this database now.
    if (std::exchange(QueryReloadWanted, false)) QueryBuilder->ReloadSQL();
}

void TTessalyX::RefreshMetadata() {
    CheckNotBusy("RefreshMetadata");
    TznBusyScope busy(*this);
    QueryBuilder->GetMetadataLists().RefreshMetadata();
    RebuildObjectTree();
}

void TTessalyX::RebuildObjectTree() {
    TznBusyScope busy(*this);
    ObjectTree->RebuildObjectTree();
}

bool TTessalyX::EditConnectionString() {
    CheckNotBusy("EditConnectionString");
    if (!DataLinkDialog) throw EOleSysError(E_UNEXPECTED, "No data-link dialog is available");
    std::string current = ADOConnection.GetConnectionString();
    std::string edited = DataLinkDialog(current);
    if (edited == current) return false;
    // The dialog refuses what the database layer would not read; a replaced dialog is held
    // to the same rule.
    TADOConnection::CheckConnectionString(edited);
    SetConnected(false);
    StoreConnectionString(edited);
    return true;
}

std::string TTessalyX::SetSQL(const std::string& text) {
    std::string refused;
    znMetadataProvider.OnFieldNamesRefused = [&refused](const std::string& message) {
        if (refused.empty()) refused = message;
    };
    try {
        QueryBuilder->SetSQL(text);
    } catch (...) {
        znMetadataProvider.OnFieldNamesRefused = nullptr;
        throw;
    }
    znMetadataProvider.OnFieldNamesRefused = nullptr;
    // Read against the open connection: nothing to read again when Connect runs.
    if (ADOConnection.GetConnected()) QueryReloadWanted = false;
    return refused;
}

void TTessalyX::SetSyntaxProvider(int) {
    QueryBuilder->SetSyntaxProvider(&OwnSyntaxProvider);
    if (FormCreated && ADOConnection.GetConnected()) {
        RefreshMetadata();
        RebuildObjectTree();
    }
}

void TTessalyX::CompletePendingLoad() {
    if (!QueryBuilder->HasPendingSQL()) return;
    CheckNotBusy("Save");
    if (QueryBuilder->GetModalCount() > 0)
        throw EOleSysError(E_UNEXPECTED,
                           "The control is busy: Save cannot load the statement set last while "
                           "one of its dialogs is open");
    const std::string previous = QueryBuilder->GetSQL();
    try {
        QueryBuilder->LoadPendingSQL();
    } catch (...) {
        try {
            QueryBuilder->SetSQL(previous);
            QueryBuilder->LoadPendingSQL();
        } catch (...) {
            // The load's own error is the one to report.
        }
        throw;
    }
}

bool TTessalyX::GetTreeVisible() { return QueryBuilder->GetTreeOptions().TreeVisible(); }

void TTessalyX::SetTreeVisible(bool value) { QueryBuilder->GetTreeOptions().SetTreeVisible(value); }

void TTessalyX::SetBorderStyle(int value) {
    CheckedValue(ranges::BorderStyle, value);
    QueryBuilder->SetBorderStyle(static_cast<TznBorderStyle>(value));
}

void TTessalyX::SetBorderWidth(int value) {
    CheckedValue(ranges::BorderWidth, value);
    QueryBuilder->SetBorderWidth(value);
}

void TTessalyX::SetColumnsPaneSplitterHeight(int value) {
    CheckedValue(ranges::ColumnPaneSplitterHeight, value);
    QueryBuilder->SetSplitterHeight(value);
}

void TTessalyX::SetTreePaneSplitterWidth(int value) {
    CheckedValue(ranges::TreePaneSplitterWidth, value);
    QueryBuilder->SetTreeSplitterWidth(value);
}

void TTessalyX::SetBkImageDarkness(int value) {
    CheckedValue(ranges::BkImageDarkness, value);
    QueryBuilder->SetBkImageDarkness(static_cast<TznBkImageDarkness>(value));
}

// The automation list styles and the dialog's view styles share their numbers.
int TTessalyX::GetAddObjectListStyle() const {
    return QueryBuilder->GetAddObjectFormOptions().GetListViewStyle();
}

void TTessalyX::SetAddObjectListStyle(int value) {
    CheckedValue(ranges::AddObjectListStyle, value);
    QueryBuilder->GetAddObjectFormOptions().SetListViewStyle(static_cast<TViewStyle>(value));
}

void TTessalyX::SetDefaultTableWidth(int value) {
    CheckedValue(ranges::DefaultTableWidth, value);
    QueryBuilder->SetDefaultTableWidth(value);
}

void TTessalyX::SetDefColumnsPaneHeight(int value) {
    CheckedValue(ranges::ColumnsPaneHeight, value);
    QueryBuilder->SetDefColumnsPaneHeight(value);
}

void TTessalyX::SetSQLFormatRightMargin(int value) {
    CheckedValue(ranges::SQLFormatRightMargin, value);
    znSQLBuilderPlainText.SetRightMargin(value);
}

int TTessalyX::GetQBLinkStyle() const {
    auto* access = dynamic_cast<TznQueryBuilderLinkPainterAccess*>(QueryBuilder->GetLinkPainter());
    if (!access || &access->GetClass() != &TznQueryBuilderLinkPainterAccess::Class())
        return xlsSimple;
    return access->GetMarkStyle() == msAccess ? xlsAccess : xlsMSEntMgr;
}

void TTessalyX::SetQBLinkStyle(int value) {
    if (value == xlsSimple) {
        QueryBuilder->SetLinkPainterClass(&TznQueryBuilderLinkPainterSimple::Class());
        return;
    }
    QueryBuilder->SetLinkPainterClass(&TznQueryBuilderLinkPainterAccess::Class());
    auto* access = dynamic_cast<TznQueryBuilderLinkPainterAccess*>(QueryBuilder->GetLinkPainter());
    if (!access) throw EOleSysError(E_UNEXPECTED, "The link painter could not be made");
    access->SetMarkStyle(value == xlsAccess ? msAccess : msEnterpriseManager);
}

void TTessalyX::SetQBQuoteAllIdentifiers(bool value) {
    CheckNotBusy("QuoteAllIdentifiers");
    QueryBuilder->SetQuoteAllIdentifiers(value);
    znSQLBuilderPlainText.SetQuoteAllIdentifiers(value);
}

void TTessalyX::SetObjectsTreeVisible(bool value) {
    treeObjects->setVisible(value);
    if (splVertical->count() > 1) splVertical->handle(1)->setVisible(value);
    if (value) ApplyTreeWidth();
}

void TTessalyX::SetObjectsTreeWidth(int value) {
    TreeWidth = CheckedValue(ranges::ObjectsTreeWidth, value);
    ApplyTreeWidth();
}

void TTessalyX::ApplyTreeWidth() {
    if (treeObjects->isHidden()) return;  // kept until the tree is shown
    QList<int> sizes = splVertical->sizes();
    int total = sizes.value(0) + sizes.value(1);
    if (total <= 0) total = std::max(0, splVertical->width() - splVertical->handleWidth());
    const int width = std::min(TreeWidth, total);
    splVertical->setSizes({total - width, width});
    treeObjects->resize(width, treeObjects->height());
}

void TTessalyX::SetColor(std::uint32_t value) {
    FormColor = TColor(value);
    QPalette p = palette();
    p.setColor(QPalette::Window, ResolveColor(FormColor));
    setPalette(p);
}

void TTessalyX::Fire(DISPID id, std::vector<VARIANT*> args) {
    if (!HostEventSink || WindowGone) return;
    ComPtr<IDispatch> sink = HostEventSink;  // the host may detach while it handles the event
    struct TUse {
        TTessalyX& Form;
        explicit TUse(TTessalyX& form) : Form(form) { Form.BeginUse(); }
        ~TUse() { Form.EndUse(); }
    } use(*this);
    struct TFiring {
        std::function<void(bool)> Hook;
        explicit TFiring(std::function<void(bool)> h) : Hook(std::move(h)) {
            if (Hook) Hook(true);
        }
        ~TFiring() {
            if (Hook) Hook(false);
        }
    } firing(FiringHook);
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<std::uint32_t>(reversed.size());
    EXCEPINFO excep;
    std::uint32_t argErr = 0;
    HRESULT hr = sink->Invoke(id, IID{}, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr);
    if (SUCCEEDED(hr)) return;
    HRESULT code = hr == DISP_E_EXCEPTION && FAILED(excep.scode) ? excep.scode : hr;
    std::string message = excep.bstrDescription ? Utf8FromBstr(excep.bstrDescription)
                                                : "The host's event handler failed with " +
                                                      HResultText(code);
    ClearExcepInfo(excep);
    throw EOleSysError(code, message);
}

void TTessalyX::FilterEvent(DISPID id, const std::string& name, bool& visible) {
    if (!HostEventSink) return;
    TznBusyScope busy(*this);  // the lists are being built from what is loaded
    TVariant n = TVariant::Str(name);
    VARIANT_BOOL v = ToVariantBool(visible);
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_BOOL;
    ref.pboolVal = &v;
    Fire(id, {&n, &ref});
    visible = v != 0;
}

void TTessalyX::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!HostEventSink) return;
    QMetaObject::invokeMethod(
        this, [this] { GuardQt([&] { Fire(DISPID_OnPaint); }); }, Qt::QueuedConnection);
}

void TTessalyX::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();  // the release comes here, where the click is
    EndingDoubleClick = false;
}

void TTessalyX::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (std::exchange(EndingDoubleClick, false)) return;
    if (!rect().contains(event->position().toPoint())) return;  // dragged off: no click
    GuardQt([&] { Fire(DISPID_OnClick); });
}

void TTessalyX::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not the inherited handler: it takes the second press for another click.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    EndingDoubleClick = true;
    GuardQt([&] { Fire(DISPID_OnDblClick); });
}

void TTessalyX::keyPressEvent(QKeyEvent* event) {
    QString text = event->text();
    char16_t ch = text.size() == 1 ? text.at(0).unicode() : 0;
    if (!HostEventSink || text.size() != 1 || ch > 0xFF) {
        QWidget::keyPressEvent(event);
        return;
    }
    GuardQt([&] {
        std::int16_t key = static_cast<std::int16_t>(ch);
        VARIANT ref{};
        ref.vt = VT_BYREF | VT_I2;
        ref.piVal = &key;
        Fire(DISPID_OnKeyPress, {&ref});
        auto goesOn = static_cast<unsigned char>(key & 0xFF);
        if (goesOn == 0) return;  // the host swallowed it
        QWidget* target = parentWidget();
        if (!target) return;
        QKeyEvent forwarded(QEvent::KeyPress, goesOn == ch ? event->key() : 0,
                            event->modifiers(), QString(QChar(goesOn)));
        QApplication::sendEvent(target, &forwarded);
    });
}

void TTessalyX::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (layout()) layout()->activate();
    // A width the form was too narrow for is given again as it grows (a hidden form has no
    // real sizes yet: it is resized again as it is shown).
    if (isVisible() && !treeObjects->isHidden() && treeObjects->width() != TreeWidth)
        ApplyTreeWidth();
}

void TTessalyX::FocusChanged(QWidget* old, QWidget* now) {
    bool wasIn = old && (old == this || isAncestorOf(old));
    bool isIn = now && (now == this || isAncestorOf(now));
    if (wasIn == isIn) return;
    GuardQt([&] { Fire(isIn ? DISPID_OnActivate : DISPID_OnDeactivate); });
}
