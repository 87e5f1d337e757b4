// The field list of a datasource window: one check box per field ("*" first when the dialect
// has all-columns items). A user's toggle makes the field an output column or takes it away
// through the union part's select list; a drag from a field onto a field of another window of
// the same area makes a link between them.
#pragma once

#include <QListWidget>
#include <QPoint>
#include <functional>
#include <string>

class TznDatasource;
class TznLink;
class TznQueryBuilderDataSourceControl;

// The check box of a field item's row, in the list's viewport coordinates.
QRect FieldCheckBoxRect(const QRect& row);

class TznSelectList;

// What a user's toggle of a field's box does to the select list: the field (empty for the
// all-columns item "*") of the datasource becomes an output column, or stops being one. By
// default the select list of the datasource's union part does it with its field-row
// operations; a handler set here replaces that (nullptr brings the default back).
using TznFieldCheckHandler =
    std::function<void(TznDatasource& datasource, const std::string& field, bool checked)>;
void SetFieldCheckHandler(TznFieldCheckHandler handler);
void ApplyFieldCheck(TznDatasource& datasource, const std::string& field, bool checked);
// The select list of the union part a datasource belongs to, or nullptr.
TznSelectList* SelectListOf(const TznDatasource& datasource);

// The link a field drop makes: source.sourceField = target.targetField, between the two
// datasources, as the union part's link creation does it; nullptr when there is no FROM clause.
TznLink* CreateFieldLink(TznDatasource& source, const std::string& sourceField,
                         TznDatasource& target, const std::string& targetField);

class TznQueryBuilderDatasourceFieldsList : public QListWidget {
    Q_OBJECT
public:
    explicit TznQueryBuilderDatasourceFieldsList(TznQueryBuilderDataSourceControl* window);
    ~TznQueryBuilderDatasourceFieldsList() override;

    TznQueryBuilderDataSourceControl* GetWindow() const { return Window; }
    bool HasAllColumnsItem() const { return AllColumns; }
    void SetFieldNames(const std::vector<std::string>& names, bool allColumnsItem);
    // The item's field name ("" for "*"); -1 rows give "".
    std::string FieldNameAt(int row) const;
    bool IsAllColumnsRow(int row) const { return AllColumns && row == 0; }
    // The index of a field's item ignoring ASCII case, or -1.
    int FindField(const std::string& name) const;
    // The row a press chose, or -1 when it was below the last item.
    int PressedRow() const { return PressRow; }
    void SetItemCheckedQuietly(int row, bool checked);
    int ItemHeight() const;
    // The width the widest item needs: its box, the gap and the name uncut.
    int NeededWidth() const;

    // Whether a drop of source at a point of this list makes a link.
    bool AcceptsFieldDrop(QObject* source, QPoint local) const;
    void FieldDrop(QObject* source, QPoint local);
    // What a drop does, for a field of another list and a field of this one (a drag, or the
    // keys that mark a field and then link it): the link between them, or, when they are
    // joined already, that link selected.
    void LinkFields(TznQueryBuilderDatasourceFieldsList* source, int sourceRow, int targetRow);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ClickCheck(QListWidgetItem* item);
    void RunWaitingTimers();
    bool LoadWaiting() const;

    TznQueryBuilderDataSourceControl* Window;
    QPoint PressPoint{-1, -1};
    int PressRow = -1;
    bool AllColumns = false;
    int Quiet = 0;  // raised while the model sets the boxes
};
