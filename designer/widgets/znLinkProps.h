// The link property dialog: shows the two objects a link joins, lets the user choose which
// sides keep all their rows and edit the join condition, either as one comparison of two
// columns (operator chosen from the dialect's list) or as a free expression that must parse
// before the dialog closes.
#pragma once

#include <memory>

#include "sqlengine/znConditions.h"
#include "designer/widgets/znQBPropsDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TznDatasource;
class TznLink;

class TznLinkPropsForm : public TznQBPropsDialog {
    Q_OBJECT
public:
    explicit TznLinkPropsForm(QWidget* parent = nullptr);
    ~TznLinkPropsForm() override;

    QWidget* pObjects;
    QWidget* pLeftObj;
    QLabel* Label1;
    QLineEdit* eLeftObj;
    QCheckBox* cbAllFromLeft;
    QWidget* pRightObj;
    QLabel* Label2;
    QLineEdit* eRightObj;
    QCheckBox* cbAllFromRight;
    QWidget* pSimple;
    QWidget* pLeftCol;
    QLabel* Label4;
    QLineEdit* eLeftCol;
    QWidget* pOperator;
    QLabel* LabelOperator;
    QComboBox* cbOperator;
    QWidget* pRightCol;
    QLabel* Label5;
    QLineEdit* eRightCol;
    QWidget* pExpression;
    QLabel* Label3;
    QLineEdit* eExpression;

    TznLink* EditedLink = nullptr;
    TznDatasource* LeftSide = nullptr;
    TznDatasource* RightSide = nullptr;
    TSQLExpressionItem* EditedCondition = nullptr;
    std::unique_ptr<TSQLExpressionItem> ParsedCondition;
    TSQLExpressionOperatorBinary* ComparisonNode = nullptr;
    // The comparison names the link's right side first: the panels show the sides in the
    // condition's order, each column under its own object, and the boxes follow them.
    bool Swapped = false;

    // Lays the side panels and the column panels out over the client width.
    void FormResize();
    void FormShow() { FormResize(); }
    // WHERE-style outer joins keep all rows of one side only: checking one box clears the other.
    void cbAllFromLeftClick();
    void cbAllFromRightClick();

protected:
    void LoadFromObject() override;
    void SaveToObject() override;
    // On OK with the expression panel: the text must parse as a condition of full predicates.
    void Validate() override;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OneSidedOuterJoins() const;
    // Height of the shown panels; the width stays.
    void FitHeight();
};
