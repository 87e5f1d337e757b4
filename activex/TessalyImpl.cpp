// The control's form: construction in resource order, the connection road with its deferred
// connect, SQL text in and out, and the form's Qt events turned into the host's events.
#include "activex/TessalyImpl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPalette>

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
    splVertical->setSizes({657 - 173 - 5, 173});
    layout->addWidget(splVertical);

    QueryBuilder->SetMetadataProvider(&znMetadataProvider);
    QueryBuilder->SetTableFont(f);
    QueryBuilder->SetBkImagePos(bkipTopLeft);
    QueryBuilder->SetBkImageDarkness(bgidWhite);
    TznTreeOptions& tree = QueryBuilder->GetTreeOptions();
    tree.SetUnionsNodeText("Union");
    tree.SetFieldsNodeText("Expressions");
    tree.SetFromNodeText("Object");

    ADOConnection.LoginPrompt = false;
    znMetadataProvider.SetConnection(&ADOConnection);
    znSQLBuilderPlainText.ExpressionsSubQueryFormat().SetMainPartsFromNewLine(false);
    znSQLBuilderPlainText.FromSubQueryFormat().FromClauseFormat().SetNewLineAfterJoin(false);
    znSQLBuilderPlainText.SetQueryBuilder(QueryBuilder);
    znSQLBuilderPlainText.OnSQLUpdated = [this](TznBaseSQLBuilder*) { Fire(DISPID_OnSQLChanged); };

    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(200);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

    QueryBuilder->SetSyntaxProvider(&OwnSyntaxProvider);
    QueryBuilder->OnDragOver = [this](TznQueryBuilderControlOwner* sender, QObject* source,
                                      int x, int y, bool& accept) {
        accept = ObjectTree->QueryBuilderDragOver(sender, source, x, y);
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
    Timer->stop();
    Destroyed = true;
    HostEventSink.Reset();
    QueryBuilder->OnDragOver = nullptr;
    QueryBuilder->OnDragDrop = nullptr;
    ObjectTree.reset();
    znSQLBuilderPlainText.OnSQLUpdated = nullptr;
    znSQLBuilderPlainText.SetQueryBuilder(nullptr);
    QueryBuilder->SetMetadataProvider(nullptr);
    QueryBuilder->SetSyntaxProvider(nullptr);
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
}

void TTessalyX::AttachEventSink(IDispatch* sink) {
    HostEventSink = ComPtr<IDispatch>(sink);
    if (!sink || FormCreated || Destroyed) return;
    FormCreated = true;
    Fire(DISPID_OnCreate);
    Timer->start();
}

void TTessalyX::TimerTimer() {
    GuardQt([&] {
        if (!ADOConnection.GetConnectionString().empty()) SetConnected(true);
    });
}

std::string TTessalyX::GetConnectionString() const {
    return ConnectionStringForDisplay(ADOConnection.GetConnectionString());
}

void TTessalyX::SetConnectionString(const std::string& value) {
    Timer->stop();
    ADOConnection.Close();
    ADOConnection.SetConnectionString(value);
}

void TTessalyX::SetConnected(bool value) {
    Timer->stop();
    if (!value) {
        ADOConnection.Close();
        return;
    }
    if (ADOConnection.GetConnected() || ADOConnection.GetConnectionString().empty()) return;
    ADOConnection.Open();
    RefreshMetadata();
}

void TTessalyX::RefreshMetadata() {
    QueryBuilder->GetMetadataLists().RefreshMetadata();
    RebuildObjectTree();
}

void TTessalyX::SetObjectsTreeVisible(bool value) {
    treeObjects->setVisible(value);
    if (splVertical->count() > 1) splVertical->handle(1)->setVisible(value);
}

void TTessalyX::SetObjectsTreeWidth(int value) {
    QList<int> sizes = splVertical->sizes();
    int total = sizes.value(0) + sizes.value(1);
    splVertical->setSizes({std::max(0, total - value), value});
    treeObjects->resize(value, treeObjects->height());
}

void TTessalyX::Fire(DISPID id, std::vector<VARIANT*> args) {
    if (!HostEventSink) return;
    ComPtr<IDispatch> sink = HostEventSink;  // the host may detach while it handles the event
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
    GuardQt([&] { Fire(DISPID_OnPaint); });
}

void TTessalyX::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    GuardQt([&] { Fire(DISPID_OnClick); });
}

void TTessalyX::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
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
}

void TTessalyX::FocusChanged(QWidget* old, QWidget* now) {
    bool wasIn = old && (old == this || isAncestorOf(old));
    bool isIn = now && (now == this || isAncestorOf(now));
    if (wasIn == isIn) return;
    GuardQt([&] { Fire(isIn ? DISPID_OnActivate : DISPID_OnDeactivate); });
}
