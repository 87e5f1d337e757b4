// The property dialogs' shared closing, modal run, error box and button panel.
#include "designer/widgets/znQBPropsDialog.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

#include "designer/model/znQBControlOwner.h"
#include "designer/widgets/znQueryBuilder.h"

// Every way of closing the dialog (OK, Cancel, Escape, the window's close button) ends here, so
// the result Qt asks for is turned into the form's OK or Cancel and handed to CloseQuery before
// anything closes.
void TznQBPropsDialog::done(int result) {
    const TznModalResult asked =
        result == QDialog::Accepted ? TznModalResult::OK : TznModalResult::Cancel;
    // A refusal returns without calling QDialog::done, so exec keeps running and the dialog stays
    // open on the entry that was refused.
    if (!CloseQuery(asked)) return;
    QDialog::done(result);
}

QWidget* TznQBPropsDialog::MakeButtonPanel(int okWidth, int cancelWidth) {
    pButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(pButtons);
    buttons->setContentsMargins(4, 4, 4, 4);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), pButtons);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setMinimumSize(okWidth, 25);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), pButtons);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setMinimumSize(cancelWidth, 25);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    // accept and reject both reach done above, so OK is validated there rather than in this
    // handler.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    return pButtons;
}

TznModalResult TznQBPropsDialog::ShowModal() {
    // With no edited object, or an owner that is not a TznQueryBuilder, control is null.
    auto* control =
        EditedObject ? dynamic_cast<TznQueryBuilder*>(EditedObject->GetQueryBuilder()) : nullptr;
    // run is held for the whole of exec and ends only after the dialog has closed.
    TznModalRun run(control);
    return exec() == QDialog::Accepted ? TznModalResult::OK : TznModalResult::Cancel;
}

void TznQBPropsDialog::ShowError(const std::string& message) {
    // The box takes the dialog's own title.
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(message));
}
