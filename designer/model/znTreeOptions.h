// Options of the query builder's structure tree: visibility, the texts of its group nodes,
// kept image settings and the expansion defaults. Plain option data: each setter stores a
// different value and announces the change; when the options belong to a control, the
// control re-applies them after every announced change (once per update batch).
#pragma once

#include <string>

#include "sqlengine/znUpdatable.h"

// The widget layer's image list; the options only keep the reference.
class TImageList;

// What a control that owns tree options does when they change.
class IznTreeOptionsHost {
public:
    // Shows or hides the tree pane and rebuilds the tree.
    virtual void ApplyOptions() = 0;

protected:
    ~IznTreeOptionsHost() = default;
};

class TznTreeOptions : public TznUpdatablePersistent {
public:
    // control may be null: the options then belong to no control.
    explicit TznTreeOptions(IznTreeOptionsHost* control = nullptr);

    IznTreeOptionsHost* Control() const { return FControl; }

    bool TreeVisible() const { return FTreeVisible; }
    void SetTreeVisible(bool v) { SetField(FTreeVisible, v); }
    // A node caption set empty or blank falls back to its default text: an unlabelled node
    // could be neither read nor told from its neighbours.
    const std::string& UnionsNodeText() const { return FUnionsNodeText; }
    void SetUnionsNodeText(const std::string& v) {
        SetField(FUnionsNodeText, CaptionOr(v, FDefaultUnionsNodeText));
    }
    bool ShowFields() const { return FShowFields; }
    void SetShowFields(bool v) { SetField(FShowFields, v); }
    const std::string& FieldsNodeText() const { return FFieldsNodeText; }
    void SetFieldsNodeText(const std::string& v) {
        SetField(FFieldsNodeText, CaptionOr(v, FDefaultFieldsNodeText));
    }
    bool ShowFrom() const { return FShowFrom; }
    void SetShowFrom(bool v) { SetField(FShowFrom, v); }
    const std::string& FromNodeText() const { return FFromNodeText; }
    void SetFromNodeText(const std::string& v) {
        SetField(FFromNodeText, CaptionOr(v, FDefaultFromNodeText));
    }
    // Makes the three texts the defaults the captions fall back to, and sets them (an owner
    // with captions of its own calls this instead of the setters).
    void SetDefaultNodeTexts(const std::string& unions, const std::string& fields,
                             const std::string& from);
    TImageList* ImageList() const { return FImageList; }
    void SetImageList(TImageList* v) { SetField(FImageList, v); }
    int QueriesImageIndex() const { return FQueriesImageIndex; }
    void SetQueriesImageIndex(int v) { SetField(FQueriesImageIndex, v); }
    int FieldsImageIndex() const { return FFieldsImageIndex; }
    void SetFieldsImageIndex(int v) { SetField(FFieldsImageIndex, v); }
    int FieldImageIndex() const { return FFieldImageIndex; }
    void SetFieldImageIndex(int v) { SetField(FFieldImageIndex, v); }
    int FromImageIndex() const { return FFromImageIndex; }
    void SetFromImageIndex(int v) { SetField(FFromImageIndex, v); }
    int FromObjImageIndex() const { return FFromObjImageIndex; }
    void SetFromObjImageIndex(int v) { SetField(FFromObjImageIndex, v); }
    bool ExpandQueryNodes() const { return FExpandQueryNodes; }
    void SetExpandQueryNodes(bool v) { SetField(FExpandQueryNodes, v); }
    bool ExpandUnionsNodes() const { return FExpandUnionsNodes; }
    void SetExpandUnionsNodes(bool v) { SetField(FExpandUnionsNodes, v); }
    bool ExpandFieldsNodes() const { return FExpandFieldsNodes; }
    void SetExpandFieldsNodes(bool v) { SetField(FExpandFieldsNodes, v); }
    bool ExpandFromNodes() const { return FExpandFromNodes; }
    void SetExpandFromNodes(bool v) { SetField(FExpandFromNodes, v); }

    // All sixteen properties through their setters, in published order, as one batch.
    void Assign(const TznTreeOptions& src);

protected:
    // The inherited announcement, then the control's ApplyOptions.
    void Changed() override;

private:
    // The text, or the default when the text is empty or blanks only.
    static const std::string& CaptionOr(const std::string& text, const std::string& fallback);

    IznTreeOptionsHost* FControl;
    std::string FDefaultUnionsNodeText = "UNIONS";
    std::string FDefaultFieldsNodeText = "FIELDS";
    std::string FDefaultFromNodeText = "FROM";
    bool FTreeVisible = true;
    std::string FUnionsNodeText = "UNIONS";
    bool FShowFields = true;
    std::string FFieldsNodeText = "FIELDS";
    bool FShowFrom = true;
    std::string FFromNodeText = "FROM";
    TImageList* FImageList = nullptr;
    int FQueriesImageIndex = -1;
    int FFieldsImageIndex = -1;
    int FFieldImageIndex = -1;
    int FFromImageIndex = -1;
    int FFromObjImageIndex = -1;
    bool FExpandQueryNodes = true;
    bool FExpandUnionsNodes = true;
    bool FExpandFieldsNodes = true;
    bool FExpandFromNodes = true;
};
