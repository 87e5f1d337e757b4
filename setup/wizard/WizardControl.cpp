// The installer's wizard control: page stack, page headers and the button bar, with the rules for
// skipping disabled pages and for leaving a page that becomes disabled while on show.
#include "WizardControl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessaly::setup {

namespace {

// Plain text keeps markup-like characters in titles and subtitles literal instead of having them
// read as rich text.
QLabel* MakeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// A welcome page puts a fixed-width picture on the left and a larger bold title beside it, while
// any other page gets a white header band over a sunken line with the body below. Each child's
// object name is built from the page's name, so a page named Welcome has Welcome_title,
// Welcome_subtitle and Welcome_body.
TWizardPage::TWizardPage(const QString& name, bool welcome, QWidget* parent)
    : QWidget(parent), welcome_(welcome) {
    setObjectName(name);
    title_label_ = MakeLabel(QString(), this);
    title_label_->setObjectName(name + "_title");
    subtitle_label_ = MakeLabel(QString(), this);
    subtitle_label_->setObjectName(name + "_subtitle");
    body_ = new QWidget(this);
    body_->setObjectName(name + "_body");

    QFont title_font = title_label_->font();
    title_font.setBold(true);
    if (welcome_) {
        // The welcome title is 1.35 times the default size, so a 9 pt font becomes about 12.2 pt.
        title_font.setPointSizeF(title_font.pointSizeF() * 1.35);
        title_label_->setFont(title_font);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* picture = new TWizardPicture(this);
        picture->setObjectName(name + "_picture");
        row->addWidget(picture);
        auto* column = new QVBoxLayout;
        column->setContentsMargins(16, 16, 16, 8);
        column->setSpacing(10);
        column->addWidget(title_label_);
        column->addWidget(subtitle_label_);
        column->addWidget(body_, 1);
        row->addLayout(column, 1);
    } else {
        title_label_->setFont(title_font);
        auto* header = new QWidget(this);
        header->setObjectName(name + "_header");
        header->setAutoFillBackground(true);
        QPalette pal = header->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        header->setPalette(pal);
        auto* head = new QVBoxLayout(header);
        head->setContentsMargins(14, 8, 14, 8);
        head->setSpacing(3);
        title_label_->setParent(header);
        subtitle_label_->setParent(header);
        // The header's 14 px margin plus this 14 px indent set the subtitle 28 px from the left
        // edge, below a title that sits at 14 px.
        subtitle_label_->setContentsMargins(14, 0, 0, 0);
        head->addWidget(title_label_);
        head->addWidget(subtitle_label_);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(header);
        column->addWidget(line);
        auto* inner = new QVBoxLayout;
        inner->setContentsMargins(20, 12, 20, 8);
        inner->addWidget(body_, 1);
        column->addLayout(inner, 1);
    }
}

QString TWizardPage::Title() const { return title_label_->text(); }
void TWizardPage::SetTitle(const QString& text) { title_label_->setText(text); }
QString TWizardPage::Subtitle() const { return subtitle_label_->text(); }
void TWizardPage::SetSubtitle(const QString& text) { subtitle_label_->setText(text); }

// An unchanged state returns early so the wizard is not asked to move pages. Before AddPage sets
// wizard_, only the flag changes.
void TWizardPage::SetPageEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (wizard_) wizard_->PageEnabledChanged(this);
}

// The bar is refreshed only when this page is active, because UpdateButtons reads nothing but the
// active page's masks.
void TWizardPage::SetVisibleButtons(TWizardButtons buttons) {
    visible_ = buttons;
    if (wizard_ && wizard_->ActivePage() == this) wizard_->UpdateButtons();
}

void TWizardPage::SetButtonEnabled(TWizardButton button, bool enabled) {
    // Sets or clears one bit of the mask: clearing wbBack from wbBack|wbNext leaves wbNext.
    enabled_buttons_ = enabled ? (enabled_buttons_ | button) : (enabled_buttons_ & ~button);
    if (wizard_ && wizard_->ActivePage() == this) wizard_->UpdateButtons();
}

TWizardPicture::TWizardPicture(QWidget* parent) : QWidget(parent) {
    // The width is fixed and the height follows the page, but the drawing uses fixed coordinates,
    // so the third box (bottom at y 254) is clipped on a shorter page.
    setFixedWidth(164);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void TWizardPicture::paintEvent(QPaintEvent*) {
    // A deep blue band with a few linked "table" boxes: what the component lets users draw.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(22, 58, 112));
    sky.setColorAt(1, QColor(64, 128, 196));
    p.fillRect(rect(), sky);
    const QRectF boxes[] = {{22, 60, 62, 74}, {90, 128, 56, 64}, {30, 196, 66, 58}};
    p.setPen(QPen(QColor(255, 214, 90), 2));
    p.drawLine(QPointF(84, 90), QPointF(90, 150));
    p.drawLine(QPointF(96, 220), QPointF(118, 192));
    for (const QRectF& box : boxes) {
        p.setPen(QPen(QColor(230, 238, 250), 1.5));
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(box, 4, 4);
        p.fillRect(QRectF(box.left(), box.top(), box.width(), 12), QColor(230, 238, 250, 180));
        // Row lines start 20 px below a box's top and stop before its bottom minus 4. The first
        // box (top 60, bottom 134) gets lines at 80, 90, 100, 110 and 120.
        for (qreal y = box.top() + 20; y < box.bottom() - 4; y += 10)
            p.drawLine(QPointF(box.left() + 6, y), QPointF(box.right() - 10, y));
    }
}

TWizard::TWizard(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedWidget(this);
    stack_->setObjectName("wizardPages");
    bar_ = new QFrame(this);
    bar_->setObjectName("wizardButtonBar");
    bar_->setFixedHeight(kButtonBarHeight);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* bar = new QHBoxLayout(bar_);
    bar->setContentsMargins(8, 6, 8, 6);
    bar->setSpacing(6);
    struct ButtonInfo {
        TWizardButton id;
        const char* caption;
        const char* name;
    };
    const ButtonInfo infos[] = {
        {wbHelp, "&Help", "wizardHelp"},         {wbStart, "To &Start Page", "wizardStart"},
        {wbLast, "To &Last Page", "wizardLast"}, {wbBack, "< &Back", "wizardBack"},
        {wbNext, "&Next >", "wizardNext"},       {wbFinish, "&Finish", "wizardFinish"},
        {wbCancel, "Cancel", "wizardCancel"},
    };
    // The table's order is the bar's left-to-right order: Help alone at the left before the
    // stretch, then the navigation buttons, with Cancel set 6 px further apart. Auto-default is
    // off so focus never makes a button the default; UpdateButtons chooses the default.
    for (const ButtonInfo& info : infos) {
        auto* button = new QPushButton(QString::fromUtf8(info.caption), bar_);
        button->setObjectName(info.name);
        button->setAutoDefault(false);
        button->setMinimumWidth(75);
        buttons_.emplace_back(info.id, button);
        if (info.id == wbCancel) bar->addSpacing(6);
        bar->addWidget(button);
        if (info.id == wbHelp) bar->addStretch(1);
    }
    connect(Button(wbStart), &QPushButton::clicked, this, [this] { SelectFirstPage(); });
    connect(Button(wbLast), &QPushButton::clicked, this, [this] { SelectLastPage(); });
    connect(Button(wbBack), &QPushButton::clicked, this, [this] { SelectPriorPage(); });
    connect(Button(wbNext), &QPushButton::clicked, this, [this] { NextClicked(); });
    connect(Button(wbFinish), &QPushButton::clicked, this, [this] { FinishClicked(); });
    // Cancel and Help only call their callbacks, so with none set a click does nothing.
    connect(Button(wbCancel), &QPushButton::clicked, this, [this] {
        if (OnCancelButtonClick) OnCancelButtonClick();
    });
    connect(Button(wbHelp), &QPushButton::clicked, this, [this] {
        if (OnHelpButtonClick) OnHelpButtonClick();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(stack_, 1);
    column->addWidget(line);
    column->addWidget(bar_);
    // No page is active yet, so the visible mask is 0 and every button starts hidden.
    UpdateButtons();
}

// Pages are navigated in the order they are added. The first enabled page added becomes active;
// later additions leave the active page alone.
TWizardPage* TWizard::AddPage(TWizardPage* page) {
    page->wizard_ = this;
    stack_->addWidget(page);
    pages_.push_back(page);
    if (!active_ && page->PageEnabled()) ShowPage(page);
    UpdateButtons();
    return page;
}

// Returns -1 for null or for a page that was never added.
int TWizard::PageIndex(const TWizardPage* page) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page) return static_cast<int>(i);
    return -1;
}

// An unknown or null start gives index -1, so the search begins at page 0; SelectNextPage with no
// active page therefore shows the first enabled page.
TWizardPage* TWizard::FindNextPage(const TWizardPage* from) const {
    for (int i = PageIndex(from) + 1; i < PageCount(); ++i)
        if (pages_[static_cast<size_t>(i)]->PageEnabled()) return pages_[static_cast<size_t>(i)];
    return nullptr;
}

// A null start searches back from the last page, which is how SelectLastPage finds the last
// enabled page.
TWizardPage* TWizard::FindPriorPage(const TWizardPage* from) const {
    const int start = from ? PageIndex(from) - 1 : PageCount() - 1;
    for (int i = start; i >= 0; --i)
        if (pages_[static_cast<size_t>(i)]->PageEnabled()) return pages_[static_cast<size_t>(i)];
    return nullptr;
}

// A disabled target resolves to the next enabled page after it, or else the nearest enabled page
// before it. With pages A, B and C where B is disabled, asking for B shows C; if C is disabled
// too, A is shown. With no enabled page nothing changes.
void TWizard::SetActivePage(TWizardPage* page) {
    if (!page) return;
    if (!page->PageEnabled()) {
        TWizardPage* next = FindNextPage(page);
        page = next ? next : FindPriorPage(page);
        if (!page) return;
    }
    ShowPage(page);
}

// active_ is set and the buttons are updated before OnEnterPage, so the handler sees its own page
// as active and may navigate elsewhere.
void TWizard::ShowPage(TWizardPage* page) {
    active_ = page;
    stack_->setCurrentWidget(page);
    UpdateButtons();
    if (page->OnEnterPage) page->OnEnterPage(*page);
    // The handler may have moved on to another page, which took the focus then.
    if (active_ == page) FocusFirstInput(page);
}

// Focus goes to the page's first input, else to the forward button. Failing both, the page takes
// the focus, but only if the focus was inside the wizard.
void TWizard::FocusFirstInput(TWizardPage* page) {
    // A page's first input, never a button that a Space would press by surprise (Cancel, where
    // the button that had the focus became hidden or disabled).
    // The focus is shown from the first page on, not only after a Tab: a keyboard user sees
    // where keys go.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget* first = page->FirstFocus();
    if (first && first->isEnabled() && first->isVisibleTo(page)) {
        first->setFocus(Qt::TabFocusReason);
    } else if (QPushButton* forward = ForwardButton()) {
        forward->setFocus(Qt::TabFocusReason);
    } else if (QWidget* focus = window()->focusWidget(); focus && isAncestorOf(focus)) {
        // Nothing to give it to: the focus leaves the buttons, so nothing is pressed unseen.
        page->setFocus(Qt::OtherFocusReason);
    }
}

// Next is preferred over Finish. isHidden is checked rather than isVisible so this also works
// before the window is first shown.
QPushButton* TWizard::ForwardButton() const {
    for (TWizardButton id : {wbNext, wbFinish}) {
        QPushButton* button = Button(id);
        if (button && !button->isHidden() && button->isEnabled()) return button;
    }
    return nullptr;
}

void TWizard::showEvent(QShowEvent* event) {
    // Showing the window forgets that the focus is to be shown: it is set again.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget::showEvent(event);
}

void TWizard::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is dropped so that the keypad's Enter counts as an unmodified Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A held key does not race through the pages.
    if ((enter || event->key() == Qt::Key_Escape) && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (mods == Qt::NoModifier && enter) {
        // What the focused control left: a push button that has the focus is pressed (as in a
        // dialog), anything else (a field, a box, a list) presses the page's forward button.
        auto* focused = qobject_cast<QPushButton*>(window()->focusWidget());
        // The focused button must belong to this wizard, be enabled and be visible, so a button in
        // another window is never clicked.
        if (focused && isAncestorOf(focused) && focused->isEnabled() && focused->isVisible()) {
            focused->click();
        } else if (QPushButton* forward = ForwardButton()) {
            forward->click();
        }
        event->accept();
        return;
    }
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        QPushButton* cancel = Button(wbCancel);
        if (cancel && !cancel->isHidden() && cancel->isEnabled()) cancel->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// When the active page is disabled the wizard moves forward, else back; with nowhere to go it
// stays on the page. When no page is active, a newly enabled page is shown. Buttons are refreshed
// every time, since enabling any page can give Back or Next a target.
void TWizard::PageEnabledChanged(TWizardPage* page) {
    if (page == active_ && !page->PageEnabled()) {
        TWizardPage* next = FindNextPage(page);
        if (!next) next = FindPriorPage(page);
        if (next) ShowPage(next);
    } else if (!active_ && page->PageEnabled()) {
        ShowPage(page);
    }
    UpdateButtons();
}

void TWizard::SelectNextPage() {
    if (TWizardPage* next = FindNextPage(active_)) ShowPage(next);
}

void TWizard::SelectPriorPage() {
    if (TWizardPage* prior = FindPriorPage(active_)) ShowPage(prior);
}

// Clicking Start while already on the first enabled page does nothing, so OnEnterPage is not run
// again.
void TWizard::SelectFirstPage() {
    for (TWizardPage* page : pages_)
        if (page->PageEnabled()) {
            if (page != active_) ShowPage(page);
            return;
        }
}

void TWizard::SelectLastPage() {
    if (TWizardPage* last = FindPriorPage(nullptr); last && last != active_) ShowPage(last);
}

QPushButton* TWizard::Button(TWizardButton button) const {
    for (auto& [id, widget] : buttons_)
        if (id == button) return widget;
    return nullptr;
}

// A button shows when its bit is in the page's visible mask and is enabled when its bit is in the
// enabled mask. Back and Start also need an earlier enabled page, and Next and Last a later one.
// On the last enabled page, a mask of wbBack|wbNext leaves Next disabled.
void TWizard::UpdateButtons() {
    // The focus is read before any button changes, so a focused button that gets hidden or
    // disabled can be detected afterwards.
    QWidget* had = window()->focusWidget();
    const TWizardButtons visible = active_ ? active_->VisibleButtons() : 0;
    const TWizardButtons enabled = active_ ? active_->EnabledButtons() : 0;
    for (auto& [id, button] : buttons_) {
        bool on = (enabled & id) != 0;
        // Moving needs somewhere to move to.
        if (id == wbBack || id == wbStart) on = on && FindPriorPage(active_) != nullptr;
        if (id == wbNext || id == wbLast) on = on && FindNextPage(active_) != nullptr;
        button->setVisible((visible & id) != 0);
        button->setEnabled(on);
    }
    // The button Enter presses looks it.
    QPushButton* forward = ForwardButton();
    for (auto& [id, button] : buttons_) button->setDefault(button == forward);
    // A button that had the focus and went away leaves it to the page's first input, not to
    // whichever button comes next (Cancel, which a Space would press).
    for (auto& [id, button] : buttons_)
        if (had == button && active_ && (button->isHidden() || !button->isEnabled()))
            FocusFirstInput(active_);
}

// The handler can veto the move by setting stop. If it has already changed the page itself, the
// wizard does not advance a second time.
void TWizard::NextClicked() {
    if (!active_) return;
    TWizardPage* page = active_;
    bool stop = false;
    if (page->OnNextButtonClick) page->OnNextButtonClick(*page, stop);
    if (!stop && active_ == page) SelectNextPage();
}

// Finish only calls the active page's handler; the wizard takes no further step itself.
void TWizard::FinishClicked() {
    if (!active_) return;
    bool stop = false;
    if (active_->OnFinishButtonClick) active_->OnFinishButtonClick(*active_, stop);
}

}  // namespace tessaly::setup
