// The datasource property dialog and the control's maker of property dialogs by kind.
#include "designer/widgets/znDatasourceProps.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/widgets/znLinkProps.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"

TznDatasourcePropsForm::TznDatasourcePropsForm(QWidget* parent) : TznQBPropsDialog(parent) {
    setObjectName(QStringLiteral("TznDatasourcePropsForm"));
    setWindowTitle(QStringLiteral("Datasource Properties"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pDatasource = new QWidget(this);
    auto* grid = new QGridLayout(pDatasource);
    grid->setContentsMargins(4, 8, 4, 8);
    // Both captions carry accelerators; the object's text can be reached to copy it.
    Label1 = new QLabel(QStringLiteral("&Object"), pDatasource);
    eObj = new QLineEdit(pDatasource);
    eObj->setObjectName(QStringLiteral("eObj"));
    eObj->setReadOnly(true);
    eObj->setFocusPolicy(Qt::StrongFocus);
    Label1->setBuddy(eObj);
    QPalette face = eObj->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    eObj->setPalette(face);
    Label2 = new QLabel(QStringLiteral("&Alias"), pDatasource);
    Label2->setMinimumWidth(53);
    eAlias = new QLineEdit(pDatasource);
    eAlias->setObjectName(QStringLiteral("eAlias"));
    Label2->setBuddy(eAlias);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(eObj, 1, 0, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(eAlias, 2, 1);

    MakeButtonPanel(75, 77);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pDatasource);
    layout->addStretch(1);
    layout->addWidget(pButtons);
    setMinimumWidth(357);
    setTabOrder(eObj, eAlias);
    setTabOrder(eAlias, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    eAlias->setFocus();
}

void TznDatasourcePropsForm::LoadFromObject() {
    EditedDatasource = dynamic_cast<TznDatasource*>(EditedObject);
    if (!EditedDatasource) throw std::invalid_argument("The edited object is not a datasource");
    TSQLFromSource* source = EditedDatasource->GetFromSource();
    eObj->setText(source ? QString::fromStdString(source->GetSourceSQL()) : QString());
    eAlias->setText(QString::fromStdString(EditedDatasource->GetAlias()));
    eAlias->selectAll();
    eAlias->setFocus();
    // The height fits the two panels; the width keeps the designed minimum. The dialog may
    // already be placed, so it keeps its centre.
    const QPoint centre = frameGeometry().center();
    adjustSize();
    QRect frame = frameGeometry();
    frame.moveCenter(centre);
    move(frame.topLeft());
}

namespace {

// The name a datasource answers to in the statement: its alias, else its object's own name.
std::string AnsweringName(const TznDatasource& datasource) {
    std::string alias = datasource.GetAlias();
    if (!alias.empty()) return alias;
    const TSQLDatabaseObject* name = datasource.GetObjectName();
    return name && name->GetCount() > 0 ? name->GetPart(0) : std::string();
}

// The root of the FROM tree the datasource belongs to: its union part's FROM clause.
TznDatasourceBase* FromRoot(TznDatasource& datasource) {
    TznDatasourceBase* root = &datasource;
    for (TznQueryBuilderControlOwner* owner = datasource.GetOwner(); owner;
         owner = owner->GetOwner()) {
        auto* group = dynamic_cast<TznDatasourceBase*>(owner);
        if (!group) break;
        root = group;
    }
    return root;
}

}  // namespace

void TznDatasourcePropsForm::Validate() {
    if (ModalResult != TznModalResult::OK || !EditedDatasource) return;
    const std::string alias = eAlias->text().toStdString();
    if (alias == EditedDatasource->GetAlias()) return;
    if (!EditedDatasource->GetFromSource())
        throw std::runtime_error("This datasource can't have an alias.");
    // A NUL ends the name for every C-string reader, and a line break or another control
    // character cannot stand in a name a person reads or a statement's one line.
    for (const char c : alias)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw std::runtime_error(
                "The alias can't hold a control character (a NUL, a tab or a line break).");
    if (!alias.empty() && alias.find_first_not_of(' ') == std::string::npos)
        throw std::runtime_error("The alias can't consist of blanks only.");
    // Without an alias the datasource answers to its object's own name, which another
    // datasource may answer to as well.
    std::string answers = alias;
    if (answers.empty()) {
        const TSQLDatabaseObject* own = EditedDatasource->GetObjectName();
        if (!own || own->GetCount() == 0) return;
        answers = own->GetPart(0);
    }
    TznBaseSyntaxProvider* syntax = SyntaxProvider;
    if (!syntax && EditedDatasource->GetQueryBuilder())
        syntax = EditedDatasource->GetQueryBuilder()->GetSyntaxProvider();
    TSQLQualifiedName wanted(syntax);
    wanted.AddInnerPart(answers);
    std::vector<TznDatasource*> all;
    FromRoot(*EditedDatasource)->GetDatasources(all);
    for (TznDatasource* other : all) {
        if (other == EditedDatasource) continue;
        const std::string name = AnsweringName(*other);
        if (name.empty()) continue;
        TSQLQualifiedName used(syntax);
        used.AddInnerPart(name);
        const bool same = syntax ? syntax->SameObjectName(wanted, used) : name == answers;
        if (same && alias.empty())
            throw std::runtime_error("Without an alias this datasource answers to \"" + answers +
                                     "\", which is already used by another datasource of this "
                                     "query.");
        if (same)
            throw std::runtime_error("The alias \"" + alias +
                                     "\" is already used by another datasource of this query.");
    }
}

void TznDatasourcePropsForm::SaveToObject() {
    const std::string alias = eAlias->text().toStdString();
    if (alias != EditedDatasource->GetAlias()) EditedDatasource->SetAlias(alias);
}

std::unique_ptr<TznQBPropertiesForm> znMakePropertiesForm(TznPropertiesDialogKind kind,
                                                          TznQueryBuilderControlOwner& object,
                                                          QWidget* parent) {
    switch (kind) {
    case TznPropertiesDialogKind::DatasourceProperties:
        if (dynamic_cast<TznDatasource*>(&object))
            return std::make_unique<TznDatasourcePropsForm>(parent);
        return nullptr;
    case TznPropertiesDialogKind::LinkProperties:
        if (dynamic_cast<TznLink*>(&object)) return std::make_unique<TznLinkPropsForm>(parent);
        return nullptr;
    case TznPropertiesDialogKind::None:
        break;
    }
    return nullptr;
}
