// The add-objects dialog: lists the tables, views and procedures the query builder control
// knows from its metadata lists, filters them by schema, and adds the selected ones to the
// active union part (tables with links from their foreign keys, procedures as calls with the
// parameters the user types). The control makes it once and shows it modally on every request.
//
// Each list item keeps its own copy of the object's names: the control's lists are freed and
// made anew when a provider changes, so nothing here may point into them.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znMetadataLists.h"
#include "designer/widgets/znProcedureParams.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TznAddObjectFormOptions;
class TznDatasource;
class TznQueryBuilder;

// Where the dialog adds objects: the add operations of the control's active union part.
class IznAddObjectTarget {
public:
    virtual ~IznAddObjectTarget() = default;
    // A datasource for the object of the quoted dotted name; alias may be empty.
    virtual TznDatasource* AddObject(const std::string& name, const std::string& alias) = 0;
    // A datasource parsed from text (a procedure call); a text that does not parse raises
    // and adds nothing.
    virtual TznDatasource* AddObjectFromText(const std::string& text, const std::string& alias) = 0;
    // Links from the foreign keys of the datasource's object to the other datasources.
    virtual void CreateLinksFromForeignKeys(TznDatasource* datasource) = 0;
    // A datasource for each name, in order, with links from their foreign keys when asked;
    // progress(done) after each. A union part does it as one change of the query; this
    // default adds them one by one.
    virtual void AddObjects(const std::vector<std::string>& names, bool links,
                            const std::function<void(std::size_t done)>& progress) {
        std::size_t done = 0;
        for (const std::string& name : names) {
            TznDatasource* datasource = AddObject(name, std::string());
            if (links && datasource) CreateLinksFromForeignKeys(datasource);
            if (progress) progress(++done);
        }
    }
};

class TznAddObjectForm : public QDialog {
    Q_OBJECT
public:
    // Made by the control, which keeps it until the control goes.
    explicit TznAddObjectForm(TznQueryBuilder* control);
    ~TznAddObjectForm() override;

    QLabel* lHint;
    QLabel* lSchemas;
    QComboBox* cbSchemas;
    QTabWidget* pcObjects;
    QWidget* tsTables;
    QListWidget* lTables;
    QCheckBox* cbAddFK;
    QWidget* tsViews;
    QListWidget* lViews;
    QWidget* tsProcedures;
    QListWidget* lProcedures;
    QPushButton* bAdd;
    QPushButton* bClose;
    // Shown while an add of many objects runs long: how many are added.
    QProgressBar* pbAdding;

    // The data role of a list item's quoted dotted name.
    static constexpr int QuotedNameRole = Qt::UserRole;
    // The alias of a procedure added from the list: "_" and the item's caption, made a name.
    static std::string ProcedureAlias(const QString& caption);

    TznQueryBuilder* GetControl() const { return Control; }
    // The last procedure-parameters dialog made for an Add (owned by this dialog).
    TznProcedureParams* GetProcedureParams() const { return ProcedureParams.data(); }

    // Position, limits, size, view style and images from the control's options.
    void ApplyFormOptions();
    // Fills on the first show and after every metadata refresh, then runs modally with
    // nothing selected, so Add never repeats the last run's objects. A missing provider
    // raises before the dialog shows.
    int ShowModal();
    void OptionsChanged() { ApplyFormOptions(); }

    // The three lists from the control's metadata lists, tabs by the dialect's features.
    void FillLists();
    void FillList(QListWidget* list, const TznObjectNameList& names, int imageIndex);
    bool SchemaMatches(const TSQLDatabaseObject& object) const;
    void FillSchemas();
    void UpdateAddButton();

    void bAddClick();
    void bCloseClick() { reject(); }

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyListOptions(QListWidget* list, int imageIndex);
    QListWidget* ActiveList() const;
    void SetTab(QWidget* page, const QString& caption, int index, bool present);
    void BindListChanges(bool bind);
    void AddSelected();
    void Place();

    TznQueryBuilder* Control;
    TznAddObjectFormOptions& Options;
    QPointer<TznProcedureParams> ProcedureParams;
    bool ListChangesBound = false;
};
