// The small dialog in which the user types the parameters of a procedure before the
// add-objects dialog adds the call to the query: the procedure's name and "(" in bold, the
// parameter edit right after it and ")" after the edit.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TznQueryBuilder;

class TznProcedureParams : public QDialog {
    Q_OBJECT
public:
    // control (may be nullptr) counts the modal run and gives the window to centre on.
    explicit TznProcedureParams(QWidget* parent = nullptr, TznQueryBuilder* control = nullptr);

    QLabel* Label1;
    QLabel* lProcName;
    QLineEdit* eParams;
    QLabel* lProcBracket;
    QPushButton* bOK;
    QPushButton* bCancel;

    // Shows name followed by "(", clears the edit, places the edit 4 pixels after the name and
    // ")" 4 pixels after the edit, then runs the dialog modally; QDialog::Accepted on OK.
    int EditParameters(const std::string& name);
    // The name, "(", the typed parameters and ")".
    std::string GetCallText() const;

private:
    TznQueryBuilder* Control;
};
