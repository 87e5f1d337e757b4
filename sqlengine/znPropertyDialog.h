// Base of the designer's property dialogs (link properties, datasource properties): runs a
// dialog modally for one model object, with validation before the dialog may close.
//
// The engine knows no toolkit, so this is the dialog's contract only: the designer's Qt dialogs
// implement ShowModal and ShowError and route every close request through CloseQuery. The
// designer makes a dialog from the class the syntax provider gives for an object
// (GetPropertiesFormClass), calls Edit, and announces a change of the object when Edit returns
// true.
#pragma once

#include <exception>
#include <string>

class TznBaseSyntaxProvider;
class TznQueryBuilderControlOwner;

// How a modal dialog was closed.
enum class TznModalResult {
    None,
    OK,
    Cancel,
};

class TznQBPropertiesForm {
public:
    TznQBPropertiesForm() = default;
    virtual ~TznQBPropertiesForm() = default;
    TznQBPropertiesForm(const TznQBPropertiesForm&) = delete;
    TznQBPropertiesForm& operator=(const TznQBPropertiesForm&) = delete;

    // Fills the dialog from the object, shows it modally and, when it closed with OK, writes it
    // back to the object and returns true; otherwise the object is untouched and the result is
    // false.
    bool Edit(TznQueryBuilderControlOwner* object, TznBaseSyntaxProvider* syntaxProvider) {
        EditedObject = object;
        SyntaxProvider = syntaxProvider;
        LoadFromObject();
        if (ShowModal() != TznModalResult::OK) return false;
        SaveToObject();
        return true;
    }

    // The close-query handler: the implementation calls it for every request to close the
    // dialog (OK, Cancel, the window's close button) with the result that closing would give.
    // Runs Validate; when it raises, the message goes to ShowError and the dialog must stay
    // open with the user's entries (false). Never throws, so a toolkit event handler may call
    // it directly.
    bool CloseQuery(TznModalResult result) noexcept {
        ModalResult = result;
        try {
            Validate();
            return true;
        } catch (const std::exception& e) {
            ReportError(e.what());
        } catch (...) {
            ReportError("Unknown error");
        }
        return false;
    }

    TznQueryBuilderControlOwner* GetEditedObject() const { return EditedObject; }
    TznBaseSyntaxProvider* GetSyntaxProvider() const { return SyntaxProvider; }

protected:
    // Fill the controls from EditedObject.
    virtual void LoadFromObject() = 0;
    // Write the controls back to EditedObject; called only after the dialog closed with OK.
    virtual void SaveToObject() = 0;
    // Check the entries; raise an exception whose message the user sees to keep the dialog
    // open. Runs for every close, OK or not: an override that checks only on OK looks at
    // ModalResult. The base accepts everything.
    virtual void Validate() {}
    // Show the dialog modally until a close request that CloseQuery allows; return its result.
    virtual TznModalResult ShowModal() = 0;
    // Show a validation message to the user (a message box in the designer).
    virtual void ShowError(const std::string& message) = 0;

    TznQueryBuilderControlOwner* EditedObject = nullptr;
    TznBaseSyntaxProvider* SyntaxProvider = nullptr;
    // The result of the close request being validated.
    TznModalResult ModalResult = TznModalResult::None;

private:
    void ReportError(const std::string& message) noexcept {
        try {
            ShowError(message);
        } catch (...) {
        }
    }
};
