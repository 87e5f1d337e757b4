// The link property dialog: loading a link into the panels, checking an edited expression and
// writing operator, condition and join kind back to the link.
#include "designer/widgets/znLinkProps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znQBBase.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znSourceScope.h"
#include "sqlengine/znStatements.h"
#include "sqlengine/znSyntaxProvider.h"

namespace {

void MakeReadOnly(QLineEdit* edit) {
    edit->setReadOnly(true);
    // Still a stop of the Tab order: its text can be selected and copied.
    edit->setFocusPolicy(Qt::StrongFocus);
    QPalette face = edit->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    edit->setPalette(face);
}

// A panel holding a caption over an edit (and optionally a check box under it).
QWidget* CaptionedPanel(QWidget* parent, QLabel*& label, const QString& caption, QLineEdit*& edit,
                        QCheckBox** box, const QString& boxCaption, bool alignRight) {
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 6, 4, 4);
    layout->setSpacing(2);
    label = new QLabel(caption, panel);
    if (alignRight) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit = new QLineEdit(panel);
    MakeReadOnly(edit);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    if (box) {
        *box = new QCheckBox(boxCaption, panel);
        if (alignRight) {
            // The caption stands left of the box, the box at the right edge.
            (*box)->setLayoutDirection(Qt::RightToLeft);
            layout->addWidget(*box, 0, Qt::AlignRight);
        } else {
            layout->addWidget(*box);
        }
    }
    layout->addStretch(1);
    return panel;
}

// The side's FROM source as the user knows it: its alias, else the source in one line.
QString SideText(const TznDatasource* side) {
    const TSQLFromSource* source = side ? side->GetFromSource() : nullptr;
    if (!source) return {};
    const std::string alias = source->GetAliasText();
    return QString::fromStdString(alias.empty() ? source->GetSourceSQL() : alias);
}

// The condition under any number of brackets.
TSQLExpressionItem* ThroughBrackets(TSQLExpressionItem* item) {
    while (auto* brackets = dynamic_cast<TSQLExpressionBrackets*>(item)) item = brackets->Operand.get();
    return item;
}

// The column an operand references, when it is a plain column reference.
TSQLObjectColumn* ColumnOf(TSQLExpressionItem* operand) {
    auto* column = dynamic_cast<TSQLExpressionColumn*>(operand);
    return column ? column->Column.get() : nullptr;
}

// The root of the FROM tree the link belongs to.
TznDatasourceGroup* FromRoot(TznLink& link) {
    TznDatasourceGroup* root = link.GetDatasourceGroup();
    for (TznQueryBuilderControlOwner* owner = root ? root->GetOwner() : nullptr; owner;
         owner = owner->GetOwner()) {
        auto* group = dynamic_cast<TznDatasourceGroup*>(owner);
        if (!group) break;
        root = group;
    }
    return root;
}

// Why a column of the condition, outside the queries nested in it, binds to no datasource of
// the scope, or names a field its datasource's known field list lacks; empty when every
// column binds. The walk keeps its own stack: a condition may nest as deep as it was typed.
std::string UnboundColumn(TSQLExpressionItem& condition) {
    std::vector<TastExtender*> pending{&condition};
    while (!pending.empty()) {
        TastExtender* node = pending.back();
        pending.pop_back();
        // A nested query binds its names in its own scope.
        if (AstCast<TSQLSubSelectStatement>(node)) continue;
        if (auto* column = AstCast<TSQLObjectColumn>(node)) {
            const std::string text = column->GetQuotedText();
            TSQLFromSource* source = column->GetBoundSource();
            if (!source && column->GetCount() == 1)
                return "\"" + text + "\" is a field of no datasource of this query.";
            if (!source) return "\"" + text + "\" names no datasource of this query.";
            const int own = column->GetOwnPartCount();
            if (own < 1 || source->FieldNames.empty()) continue;  // no list to look in
            const std::string& field = column->GetPart(own - 1);
            bool listed = false;
            for (const std::string& name : source->FieldNames)
                listed = listed || SQLSameText(name, field);
            if (!listed) {
                const std::string alias = source->GetAliasText();
                return "\"" + text + "\": the datasource " +
                       (alias.empty() ? source->GetSourceSQL() : alias) + " has no field \"" +
                       field + "\".";
            }
            continue;
        }
        TastChildList children;
        node->GetChildren(children);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return {};
}

}  // namespace

TznLinkPropsForm::TznLinkPropsForm(QWidget* parent) : TznQBPropsDialog(parent) {
    setObjectName(QStringLiteral("TznLinkPropsForm"));
    setWindowTitle(QStringLiteral("Link Properties"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The two side panels share pObjects by FormResize, not by a layout.
    pObjects = new QWidget(this);
    // Every caption and box has its accelerator (Alt and the underlined letter).
    pLeftObj = CaptionedPanel(pObjects, Label1, QStringLiteral("&Left object"), eLeftObj,
                              &cbAllFromLeft, QStringLiteral("Select &All From Left"), false);
    pRightObj = CaptionedPanel(pObjects, Label2, QStringLiteral("&Right object"), eRightObj,
                               &cbAllFromRight, QStringLiteral("Select All &From Right"), true);
    eLeftObj->setObjectName(QStringLiteral("eLeftObj"));
    eRightObj->setObjectName(QStringLiteral("eRightObj"));
    cbAllFromLeft->setObjectName(QStringLiteral("cbAllFromLeft"));
    cbAllFromRight->setObjectName(QStringLiteral("cbAllFromRight"));
    pObjects->setFixedHeight(
        std::max({73, pLeftObj->sizeHint().height(), pRightObj->sizeHint().height()}));
    connect(cbAllFromLeft, &QCheckBox::clicked, this, [this] { cbAllFromLeftClick(); });
    connect(cbAllFromRight, &QCheckBox::clicked, this, [this] { cbAllFromRightClick(); });

    pSimple = new QWidget(this);
    pLeftCol = CaptionedPanel(pSimple, Label4, QStringLiteral("Left &column"), eLeftCol, nullptr,
                              QString(), false);
    pRightCol = CaptionedPanel(pSimple, Label5, QStringLiteral("Right colu&mn"), eRightCol, nullptr,
                               QString(), true);
    eLeftCol->setObjectName(QStringLiteral("eLeftCol"));
    eRightCol->setObjectName(QStringLiteral("eRightCol"));
    pOperator = new QWidget(pSimple);
    auto* opLayout = new QVBoxLayout(pOperator);
    opLayout->setContentsMargins(4, 6, 4, 4);
    opLayout->setSpacing(2);
    // Its caption stands where the column captions stand, and carries its accelerator.
    LabelOperator = new QLabel(QStringLiteral("&Operator"), pOperator);
    LabelOperator->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    LabelOperator->setMinimumHeight(Label4->sizeHint().height());
    opLayout->addWidget(LabelOperator);
    // Not editable: the chosen text is written into the statement.
    cbOperator = new QComboBox(pOperator);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    cbOperator->setEditable(false);
    cbOperator->setMinimumWidth(57);
    LabelOperator->setBuddy(cbOperator);
    opLayout->addWidget(cbOperator);
    opLayout->addStretch(1);
    pOperator->resize(std::max(65, pOperator->sizeHint().width()), pOperator->sizeHint().height());
    pSimple->setFixedHeight(std::max({48, pLeftCol->sizeHint().height(),
                                      pOperator->sizeHint().height()}));
    pSimple->hide();

    pExpression = new QWidget(this);
    auto* exprLayout = new QVBoxLayout(pExpression);
    exprLayout->setContentsMargins(4, 4, 4, 4);
    exprLayout->setSpacing(2);
    Label3 = new QLabel(QStringLiteral("Join &expression"), pExpression);
    eExpression = new QLineEdit(pExpression);
    eExpression->setObjectName(QStringLiteral("eExpression"));
    Label3->setBuddy(eExpression);
    exprLayout->addWidget(Label3);
    exprLayout->addWidget(eExpression);
    pExpression->setMinimumHeight(48);
    pExpression->hide();

    MakeButtonPanel(75, 75)->setMinimumHeight(34);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pObjects);
    layout->addWidget(pSimple);
    layout->addWidget(pExpression);
    layout->addStretch(1);
    layout->addWidget(pButtons);
    setMinimumSize(360, 200);
    resize(std::max(352, minimumWidth()), 271);
    // Tab follows the layout: the objects left to right, the columns and the operator, the
    // expression, then the buttons (the panels are made before the buttons, but the side
    // panels place their widgets by hand).
    QWidget* order[] = {eLeftObj,   cbAllFromLeft, eRightObj,   cbAllFromRight, eLeftCol,
                        cbOperator, eRightCol,     eExpression, BitBtn1,        BitBtn2};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    pObjects->installEventFilter(this);
    pSimple->installEventFilter(this);
}

bool TznLinkPropsForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == pObjects || watched == pSimple) && event->type() == QEvent::Resize)
        FormResize();
    return QDialog::eventFilter(watched, event);
}

TznLinkPropsForm::~TznLinkPropsForm() = default;

bool TznLinkPropsForm::OneSidedOuterJoins() const {
    TznBaseSyntaxProvider* syntax = SyntaxProvider;
    return EditedLink && EditedLink->IsInWhere() && syntax && syntax->SupportsOuterJoinsInWhere();
}

void TznLinkPropsForm::LoadFromObject() {
    EditedLink = dynamic_cast<TznLink*>(EditedObject);
    if (!EditedLink) throw std::invalid_argument("The edited object is not a link");
    if (!SyntaxProvider && EditedLink->GetQueryBuilder())
        SyntaxProvider = EditedLink->GetQueryBuilder()->GetSyntaxProvider();
    LeftSide = EditedLink->GetLeftDatasource();
    RightSide = EditedLink->GetRightDatasource();
    EditedCondition = EditedLink->GetCondition();
    ParsedCondition.reset();
    ComparisonNode = nullptr;

    auto* binary = dynamic_cast<TSQLExpressionOperatorBinary*>(ThroughBrackets(EditedCondition));
    TSQLObjectColumn* leftColumn = binary ? ColumnOf(binary->Operand.get()) : nullptr;
    TSQLObjectColumn* rightColumn = binary ? ColumnOf(binary->RightOperand.get()) : nullptr;
    // A field dragged from the later window onto the earlier one writes the later side first.
    auto sourceOf = [](const TznDatasource* side) {
        return side ? static_cast<const TSQLFromSource*>(side->GetFromSource()) : nullptr;
    };
    Swapped = leftColumn && rightColumn && sourceOf(RightSide) &&
              leftColumn->GetBoundSource() == sourceOf(RightSide) &&
              rightColumn->GetBoundSource() != sourceOf(RightSide);
    TznDatasource* shownLeft = Swapped ? RightSide : LeftSide;
    TznDatasource* shownRight = Swapped ? LeftSide : RightSide;
    eLeftObj->setText(SideText(shownLeft));
    eRightObj->setText(SideText(shownRight));

    const bool boxes = !EditedLink->IsInWhere() ||
                       (SyntaxProvider && SyntaxProvider->SupportsOuterJoinsInWhere());
    cbAllFromLeft->setEnabled(boxes);
    cbAllFromRight->setEnabled(boxes);
    cbAllFromLeft->setChecked(Swapped ? EditedLink->RightAllRows : EditedLink->LeftAllRows);
    cbAllFromRight->setChecked(Swapped ? EditedLink->LeftAllRows : EditedLink->RightAllRows);

    TSQLStringList operators;
    if (SyntaxProvider) SyntaxProvider->GetComparisonOperators(operators);
    int operatorIndex = -1;
    if (leftColumn && rightColumn && binary->Operator) {
        for (size_t i = 0; i < operators.size(); ++i)
            if (operators[i] == binary->Operator->Text) operatorIndex = int(i);
    }
    // Only an operator of the list can be shown in the box; anything else is edited as text.
    if (operatorIndex >= 0) {
        ComparisonNode = binary;
        pExpression->hide();
        pSimple->show();
        eLeftCol->setText(QString::fromStdString(leftColumn->GetName()));
        eRightCol->setText(QString::fromStdString(rightColumn->GetName()));
        cbOperator->clear();
        for (const std::string& op : operators) cbOperator->addItem(QString::fromStdString(op));
        cbOperator->setCurrentIndex(operatorIndex);
        cbOperator->setFocus();
    } else {
        pSimple->hide();
        pExpression->show();
        eExpression->setText(
            EditedCondition ? QString::fromStdString(EditedCondition->GetSQL()) : QString());
        eExpression->setFocus();
    }
    FitHeight();
}

void TznLinkPropsForm::FitHeight() {
    QWidget* shown = pSimple->isVisibleTo(this) ? pSimple : pExpression;
    const int height = pObjects->height() + std::max(shown->height(), shown->sizeHint().height()) +
                       std::max(pButtons->height(), pButtons->sizeHint().height());
    // The dialog may already be placed: keep its centre.
    const QPoint centre = frameGeometry().center();
    resize(width(), std::max(height, minimumHeight()));
    QRect frame = frameGeometry();
    frame.moveCenter(centre);
    move(frame.topLeft());
}

void TznLinkPropsForm::Validate() {
    if (ModalResult != TznModalResult::OK || !EditedLink) return;
    if (ComparisonNode) {
        // The list is the only source of operators; a text from elsewhere is refused.
        TSQLStringList operators;
        if (SyntaxProvider) SyntaxProvider->GetComparisonOperators(operators);
        const std::string chosen = cbOperator->currentText().toStdString();
        if (std::find(operators.begin(), operators.end(), chosen) == operators.end())
            throw std::runtime_error("\"" + chosen + "\" is not a comparison operator.");
        return;
    }
    if (!SyntaxProvider) throw std::runtime_error("No syntax provider!");
    std::unique_ptr<TSQLExpressionItem> parsed =
        SyntaxProvider->ParseLogicalExpression(eExpression->text().toStdString(), true);
    // Bound here, to the sources of the link's FROM tree as they are now: a name that binds
    // to none would only fail on the database, after the dialog had closed.
    TznQueryBuilderBase* control = EditedLink->GetQueryBuilder();
    if (control && control->GetMetadataProvider())
        parsed->LoadMetadata(control->GetMetadataProvider());
    TSQLSourceScope scope;
    if (TznDatasourceGroup* root = FromRoot(*EditedLink)) {
        std::vector<TSQLFromSource*> sources;
        root->GetFromSources(sources);
        scope.assign(sources.begin(), sources.end());
    }
    parsed->BindReferences(scope);
    if (const std::string unbound = UnboundColumn(*parsed); !unbound.empty())
        throw std::runtime_error(unbound);
    ParsedCondition = std::move(parsed);
}

void TznLinkPropsForm::SaveToObject() {
    EditedLink->BeginUpdate();
    try {
        if (ComparisonNode) {
            const std::string chosen = cbOperator->currentText().toStdString();
            if (ComparisonNode->Operator->Text != chosen) {
                ComparisonNode->Operator->Text = chosen;
                EditedLink->Changed();
            }
        } else if (ParsedCondition) {
            // Loaded and bound by Validate, which ran as the dialog closed.
            EditedLink->SetCondition(std::move(ParsedCondition));
        }
        // The link's own sides, whichever order the panels show them in.
        const bool left = Swapped ? cbAllFromRight->isChecked() : cbAllFromLeft->isChecked();
        const bool right = Swapped ? cbAllFromLeft->isChecked() : cbAllFromRight->isChecked();
        const TastClass& kind = left && right ? TSQLJoinKindFull::StaticClass()
                                : left        ? TSQLJoinKindLeft::StaticClass()
                                : right       ? TSQLJoinKindRight::StaticClass()
                                              : TSQLJoinKindInner::StaticClass();
        // Boxes the dialect leaves disabled say nothing about the link.
        if (cbAllFromLeft->isEnabled() || cbAllFromRight->isEnabled())
            EditedLink->SetJoinKind(kind);
    } catch (...) {
        EditedLink->EndUpdate();
        throw;
    }
    EditedLink->EndUpdate();
}

void TznLinkPropsForm::cbAllFromLeftClick() {
    if (cbAllFromLeft->isChecked() && OneSidedOuterJoins()) cbAllFromRight->setChecked(false);
}

void TznLinkPropsForm::cbAllFromRightClick() {
    if (cbAllFromRight->isChecked() && OneSidedOuterJoins()) cbAllFromLeft->setChecked(false);
}

void TznLinkPropsForm::FormResize() {
    const int width = pObjects->width();
    const int height = pObjects->height();
    pLeftObj->setGeometry(0, 0, width / 2, height);
    pRightObj->setGeometry(width / 2, 0, width - width / 2, height);
    const int simple = pSimple->width();
    if (simple > 0) {
        const int op = pOperator->width();
        const int left = simple / 2 - op / 2;
        pLeftCol->setGeometry(0, 0, left, pSimple->height());
        pOperator->setGeometry(left, 0, op, pSimple->height());
        pRightCol->setGeometry(left + op, 0, simple - left - op, pSimple->height());
    }
}

void TznLinkPropsForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The layout has sized the panels by now.
    FormResize();
}

void TznLinkPropsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}
