// The procedure-parameters dialog: fixed placement of the name, the edit and the closing
// bracket on one line, as the user reads the call being written.
#include "designer/widgets/znProcedureParams.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "designer/widgets/znQueryBuilder.h"

TznProcedureParams::TznProcedureParams(QWidget* parent, TznQueryBuilder* control)
    : QDialog(parent), Control(control) {
    setObjectName(QStringLiteral("TznProcedureParams"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Label1 = new QLabel(QStringLiteral("Edit parameters for selected procedure:"), this);
    Label1->move(16, 12);
    Label1->adjustSize();
    QFont bold = font();
    bold.setBold(true);
    lProcName = new QLabel(this);
    lProcName->setObjectName(QStringLiteral("lProcName"));
    lProcName->setFont(bold);
    lProcName->move(8, 44);
    eParams = new QLineEdit(this);
    eParams->setObjectName(QStringLiteral("eParams"));
    eParams->resize(209, eParams->sizeHint().height());
    lProcBracket = new QLabel(QStringLiteral(")"), this);
    lProcBracket->setObjectName(QStringLiteral("lProcBracket"));
    lProcBracket->setFont(bold);
    lProcBracket->adjustSize();
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The edit's line sits at 40; the labels are centred on it whatever the font.
    const int lineTop = 40;
    const int lineHeight = eParams->height();
    lProcName->move(8, lineTop + (lineHeight - lProcName->sizeHint().height()) / 2);
    const QSize button(std::max(75, bOK->sizeHint().width()), std::max(25, bOK->sizeHint().height()));
    bOK->resize(button);
    bCancel->resize(button);
    // The client area is at least 297 by 99 and fits the caption and the buttons.
    const int width = std::max(297, Label1->x() + Label1->width() + 16);
    const int height = std::max(99, lineTop + lineHeight + 8 + button.height() + 8);
    setFixedSize(width, height);
    bCancel->move(width - 8 - button.width(), height - 8 - button.height());
    bOK->move(bCancel->x() - 6 - button.width(), bCancel->y());
}

int TznProcedureParams::EditParameters(const std::string& name) {
    lProcName->setText(QString::fromStdString(name) + QStringLiteral("("));
    lProcName->adjustSize();
    eParams->clear();
    eParams->move(lProcName->x() + lProcName->width() + 4, 40);
    lProcBracket->move(eParams->x() + eParams->width() + 4,
                       40 + (eParams->height() - lProcBracket->height()) / 2);
    eParams->setFocus();
    if (Control) {
        // Centred on the control's window, as the other dialogs of the control.
        QRect frame = frameGeometry();
        frame.moveCenter(Control->window()->geometry().center());
        move(frame.topLeft());
    }
    TznModalRun run(Control);
    return exec();
}

std::string TznProcedureParams::GetCallText() const {
    return (lProcName->text() + eParams->text() + lProcBracket->text()).toStdString();
}
