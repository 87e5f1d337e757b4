// The appearance and remembered size of the add-objects dialog, as the query builder control
// publishes them: view style, image lists and image indexes of the object lists, where the
// dialog opens, its size limits and its size. The control holds one options object for its
// whole life; while the dialog exists its live size is what the options read back, and every
// change of an option is applied to the dialog at once.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "designer/model/znQBServices.h"
#include "sqlengine/znUpdatable.h"

class QWidget;
class TznQueryBuilder;

// A small list of icons of one size, shared by the lists that show it. Deleting it clears
// every reference the options hold to it.
class TznImageList : public QObject {
    Q_OBJECT
public:
    explicit TznImageList(QSize size, QObject* parent = nullptr) : QObject(parent), Size(size) {}
    QSize GetSize() const { return Size; }
    int Count() const { return int(Icons.size()); }
    void Add(const QIcon& icon) { Icons.push_back(icon); }
    // An empty icon for an index outside the list.
    QIcon Icon(int index) const {
        return index >= 0 && index < Count() ? Icons[size_t(index)] : QIcon();
    }

private:
    QSize Size;
    std::vector<QIcon> Icons;
};

// How the object lists show their items: icon mode with large images (vsIcon) or list mode
// with small images (the others).
enum TViewStyle : std::uint8_t { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };

// Names of published values, as a stream writes them.
const char* ViewStyleName(TViewStyle style);
const char* FormPositionName(TznFormPosition position);

// Published property name and value, for the properties that differ from their defaults.
using TznStoredProperties = std::vector<std::pair<std::string, std::string>>;

// Size limits of the dialog; 0 means no limit. Only the minimums are published.
class TznAddObjectSizeConstraints : public TznUpdatablePersistent {
public:
    static constexpr int DefaultMinHeight = 342;
    static constexpr int DefaultMinWidth = 294;

    explicit TznAddObjectSizeConstraints(TznUpdatablePersistent* owner = nullptr);

    int GetMaxHeight() const { return MaxHeight; }
    int GetMaxWidth() const { return MaxWidth; }
    int GetMinHeight() const { return MinHeight; }
    int GetMinWidth() const { return MinWidth; }
    void SetMaxHeight(int value);
    void SetMaxWidth(int value);
    void SetMinHeight(int value);
    void SetMinWidth(int value);
    // All four limits in one change.
    void Assign(const TznAddObjectSizeConstraints& source);
    // MinHeight and MinWidth when they differ from their defaults.
    void WriteProperties(const std::string& prefix, TznStoredProperties& out) const;
    // Applies the limits to a widget.
    void ApplyTo(QWidget& widget) const;

private:
    int MaxHeight = 0, MaxWidth = 0;
    int MinHeight = DefaultMinHeight, MinWidth = DefaultMinWidth;
};

class TznAddObjectFormOptions : public TznUpdatablePersistent {
public:
    static constexpr int DefaultWidth = 294;
    static constexpr int DefaultHeight = 342;

    // owner is the control whose dialog the options describe (may be nullptr: no dialog).
    explicit TznAddObjectFormOptions(TznQueryBuilder* owner = nullptr);
    ~TznAddObjectFormOptions() override;

    TznQueryBuilder* GetOwnerControl() const { return OwnerControl; }

    TznFormPosition GetPosition() const { return Position; }
    void SetPosition(TznFormPosition value) { SetField(Position, value); }
    TViewStyle GetListViewStyle() const { return ListViewStyle; }
    void SetListViewStyle(TViewStyle value) { SetField(ListViewStyle, value); }
    TznImageList* GetImageListSmall() const { return ImageListSmall.data(); }
    void SetImageListSmall(TznImageList* value);
    TznImageList* GetImageListLarge() const { return ImageListLarge.data(); }
    void SetImageListLarge(TznImageList* value);
    int GetImageIndexTables() const { return ImageIndexTables; }
    void SetImageIndexTables(int value) { SetField(ImageIndexTables, value); }
    int GetImageIndexViews() const { return ImageIndexViews; }
    void SetImageIndexViews(int value) { SetField(ImageIndexViews, value); }
    int GetImageIndexProcs() const { return ImageIndexProcs; }
    void SetImageIndexProcs(int value) { SetField(ImageIndexProcs, value); }
    // Published for the host; the dialog does not read it.
    int GetImageIndexQueries() const { return ImageIndexQueries; }
    void SetImageIndexQueries(int value) { SetField(ImageIndexQueries, value); }
    TznAddObjectSizeConstraints& GetConstraints() { return Constraints; }
    const TznAddObjectSizeConstraints& GetConstraints() const { return Constraints; }
    // Copies the limits into the owned object, then signals a change.
    void SetConstraints(const TznAddObjectSizeConstraints& value);
    // The dialog's live size while it exists, else the stored one.
    int GetWidth() const;
    int GetHeight() const;
    // Stored when different (a change); while the dialog exists its live size is kept.
    void SetWidth(int value);
    void SetHeight(int value);
    int GetStoredWidth() const { return StoredWidth; }
    int GetStoredHeight() const { return StoredHeight; }

    // The dialog has filled its schema filter and lists since the last metadata refresh.
    bool ListsLoaded = false;

    // Every published property through its setter, in one change.
    void Assign(const TznAddObjectFormOptions& source);
    // The published properties that differ from their defaults, as a stream writes them.
    TznStoredProperties StoredProperties() const;

private:
    QWidget* Dialog() const;
    void SetImageList(QPointer<TznImageList>& slot, TznImageList* value);

    TznQueryBuilder* OwnerControl;
    TznFormPosition Position = TznFormPosition::poMainFormCenter;
    TViewStyle ListViewStyle = vsList;
    QPointer<TznImageList> ImageListSmall;
    QPointer<TznImageList> ImageListLarge;
    int ImageIndexTables = -1;
    int ImageIndexViews = -1;
    int ImageIndexProcs = -1;
    TznAddObjectSizeConstraints Constraints;
    int StoredWidth = DefaultWidth;
    int StoredHeight = DefaultHeight;
    int ImageIndexQueries = -1;
};
