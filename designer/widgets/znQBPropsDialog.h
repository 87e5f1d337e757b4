// The common frame of the designer's property dialogs (link, datasource): a Qt dialog that is
// the engine's property form. Every close (OK, Cancel, Escape, the window's close button) asks
// the form's CloseQuery first, so OK validates and a refused entry keeps the dialog open; the
// dialog runs modally over its control and shows refusals in a message box. It also makes the
// OK / Cancel panel both dialogs end with.
#pragma once

#include <QDialog>
#include <string>

#include "sqlengine/znPropertyDialog.h"

class QPushButton;
class QWidget;

class TznQBPropsDialog : public QDialog, public TznQBPropertiesForm {
    Q_OBJECT
public:
    explicit TznQBPropsDialog(QWidget* parent = nullptr) : QDialog(parent) {}

    QWidget* pButtons = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel

    void done(int result) override;

protected:
    // Makes pButtons: OK (the default button) and Cancel at the right, at least 25 pixels high
    // and of the given widths, accepting and rejecting the dialog.
    QWidget* MakeButtonPanel(int okWidth, int cancelWidth);
    // Modal over the edited object's control, which counts the dialog as its modal run.
    TznModalResult ShowModal() override;
    void ShowError(const std::string& message) override;
};
