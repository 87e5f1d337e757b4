// The about box of the designer: product name, version, the second text line, the project's
// addresses as links that open themselves through the URL opener, a logo drawn in code and a
// Close button. The addresses live here, in one place.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The version the about box shows and the line under it.
extern const char* const TessalyVersionText;
extern const char* const TessalyEditionText;
// The project's home, support and purchase pages.
extern const char* const TessalyHomeUrl;
extern const char* const TessalySupportUrl;
extern const char* const TessalyPurchaseUrl;

class TfZnQBAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TfZnQBAboutForm(QWidget* owner = nullptr);

    QLabel* GetVersionLabel() const { return lVersion; }
    QLabel* GetEditionLabel() const { return lEditioin; }
    QLabel* GetPurchaseLabel() const { return lPurchase; }
    QLabel* GetPurchaseLink() const { return lPurchaseLink; }
    QLabel* GetHomeLink() const { return lHomeLink; }
    QLabel* GetSupportLink() const { return lSupportLink; }
    QLabel* GetLogo() const { return Image1; }
    QPushButton* GetCloseButton() const { return bClose; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void LinkClick(QLabel* link);

    QLabel* Image1;
    QLabel* lVersion;
    QLabel* lEditioin;
    QLabel* lHomeLink;
    QLabel* lSupportLink;
    QLabel* lPurchase;
    QLabel* lPurchaseLink;
    QPushButton* bClose;
};

// Shows the about box modally with no owner and frees it, also when showing fails.
void ShowAboutForm();
