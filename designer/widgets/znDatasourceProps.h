// The datasource property dialog: shows a datasource's FROM source and lets the user change its
// alias. A new alias is checked against the other datasources of the same union part before the
// dialog closes, so a refused entry stays in the box for the user to correct.
#pragma once

#include <memory>
#include <string>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQBPropsDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TznDatasource;
class TznQueryBuilderControlOwner;

class TznDatasourcePropsForm : public TznQBPropsDialog {
    Q_OBJECT
public:
    explicit TznDatasourcePropsForm(QWidget* parent = nullptr);

    QWidget* pDatasource;
    QLabel* Label1;
    QLineEdit* eObj;
    QLabel* Label2;
    QLineEdit* eAlias;

    TznDatasource* EditedDatasource = nullptr;

protected:
    void LoadFromObject() override;
    void SaveToObject() override;
    // On OK: refuses an alias another datasource of the union part already answers to, and
    // anything SetAlias would refuse.
    void Validate() override;
};

// The dialog of a kind for a model object, parented to parent; nullptr for kinds without one.
std::unique_ptr<TznQBPropertiesForm> znMakePropertiesForm(TznPropertiesDialogKind kind,
                                                          TznQueryBuilderControlOwner& object,
                                                          QWidget* parent);
