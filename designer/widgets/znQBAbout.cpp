// The about box. Links are labels whose caption is their own address; a click (or a click on
// the logo, for the home page) goes to the URL opener, which tests replace.
#include "designer/widgets/znQBAbout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "designer/widgets/znQBResources.h"
#include "designer/widgets/znQueryBuilder.h"

// The version and the line under the title; FormShow copies them into their labels each time the
// dialog is shown.
const char* const TessalyVersionText = "1.1.5.1";
const char* const TessalyEditionText = "Visual SQL query builder control";
// Each address is both the caption of its link label and what LinkClick hands to OpenUrl, since a
// click opens the label's own text.
const char* const TessalyHomeUrl = "https://tessaly.example.org/";
const char* const TessalySupportUrl = "https://tessaly.example.org/support";
const char* const TessalyPurchaseUrl = "https://tessaly.example.org/purchase";

namespace {

// The logo: a blue rounded square with three linked table shapes.
QPixmap DrawLogo() {
    // Drawn on a transparent 64 by 64 pixmap, so the white dialog shows past the rounded corners;
    // the three white rectangles are joined by 2-pixel white lines.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(32, 80, 160));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(Qt::white);
    p.drawRect(10, 12, 18, 14);
    p.drawRect(36, 12, 18, 14);
    p.drawRect(23, 38, 18, 14);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(28, 19, 36, 19);
    p.drawLine(19, 26, 28, 38);
    p.drawLine(45, 26, 36, 38);
    return pixmap;
}

// It only looks like a link: blue WindowText, underline and a pointing cursor. Clicks do nothing
// until the dialog installs its event filter on the label.
QLabel* MakeLink(const QString& address, QWidget* parent) {
    auto* label = new QLabel(address, parent);
    label->setCursor(Qt::PointingHandCursor);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

}  // namespace

TfZnQBAboutForm::TfZnQBAboutForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("About Tessaly"));
    // Auto-fill with a white Window colour paints the whole dialog white behind the layouts.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setMinimumSize(355, 215);

    auto* outer = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    outer->addLayout(head);
    Image1 = new QLabel(this);
    Image1->setPixmap(DrawLogo());
    Image1->setCursor(Qt::PointingHandCursor);
    // The logo has no address of its own; the filter sends its clicks to the home link.
    Image1->installEventFilter(this);
    head->addWidget(Image1, 0, Qt::AlignTop);

    auto* texts = new QGridLayout();
    head->addLayout(texts, 1);
    auto* title = new QLabel(QStringLiteral("Tessaly"), this);
    QFont titleFont = NamedFont(QStringLiteral("Tahoma"), -1, true);
    titleFont.setPixelSize(16);
    title->setFont(titleFont);
    texts->addWidget(title, 0, 0, 1, 2);
    texts->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 0);
    lVersion = new QLabel(this);
    texts->addWidget(lVersion, 1, 1);
    lEditioin = new QLabel(this);
    texts->addWidget(lEditioin, 2, 0, 1, 2);
    texts->setColumnStretch(1, 1);

    outer->addWidget(new QLabel(QStringLiteral("Copyright \u00A9 the Tessaly developers."), this));
    lHomeLink = MakeLink(QString::fromLatin1(TessalyHomeUrl), this);
    outer->addWidget(lHomeLink);
    auto* links = new QGridLayout();
    outer->addLayout(links);
    links->addWidget(new QLabel(QStringLiteral("Support:"), this), 0, 0);
    lSupportLink = MakeLink(QString::fromLatin1(TessalySupportUrl), this);
    links->addWidget(lSupportLink, 0, 1);
    lPurchase = new QLabel(QStringLiteral("Purchase:"), this);
    links->addWidget(lPurchase, 1, 0);
    lPurchaseLink = MakeLink(QString::fromLatin1(TessalyPurchaseUrl), this);
    links->addWidget(lPurchaseLink, 1, 1);
    links->setColumnStretch(1, 1);
    // Hidden as designed; every show makes them visible.
    lPurchase->hide();
    lPurchaseLink->hide();
    for (QLabel* link : {lHomeLink, lSupportLink, lPurchaseLink}) link->installEventFilter(this);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    bClose = new QPushButton(QStringLiteral("Close"), this);
    bClose->setDefault(true);
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(bClose);
    outer->addLayout(buttons);
    bClose->setFocus();
}

// FormShow runs on every show, not just once, so the purchase row reappears and the texts are set
// again each time the dialog opens; focus goes back to Close after the base show.
void TfZnQBAboutForm::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
    bClose->setFocus();
}

void TfZnQBAboutForm::FormShow() {
    lPurchase->setVisible(true);
    lPurchaseLink->setVisible(true);
    lVersion->setText(QString::fromLatin1(TessalyVersionText));
    lEditioin->setText(QString::fromLatin1(TessalyEditionText));
}

// Only a left-button release acts; every other event and button goes on to the base filter.
bool TfZnQBAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The logo is tested first because it is a QLabel too: the branch below would open its own
        // text, which is empty since it holds only a pixmap.
        if (watched == Image1) {
            LinkClick(lHomeLink);
            return true;
        }
        // Any other label that carries this filter is a link; returning true stops the release
        // here.
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            LinkClick(label);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfZnQBAboutForm::LinkClick(QLabel* link) { OpenUrl(link->text()); }

void ShowAboutForm() {
    auto form = std::make_unique<TfZnQBAboutForm>(nullptr);
    form->exec();
}
