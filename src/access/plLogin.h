#pragma once
// The login dialog shown at start-up when a password is stored. The only
// ways out are the right password, Close, or the third wrong password; the
// last two end the program.

#include <QDialog>

class TData;
class QLabel;
class QLineEdit;
class QPushButton;

// The start-up asks for the password only when one is stored (not empty or blank).
bool LoginRequired();

class TLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TLogin(QWidget *owner = nullptr);

    TData *dmUser = nullptr; // replaces a scrambled stored password by its hash

    QLabel *cxLabelHEADER = nullptr;
    QLabel *ImageMONEY = nullptr;
    QLabel *cxLabelPASSWORD = nullptr;
    QLineEdit *cxTextEditPASSWORD = nullptr;
    QPushButton *cxButtonLOGIN = nullptr;
    QPushButton *cxButtonCLOSE = nullptr;

    bool loggedIn() const { return bLogin; }
    int tries() const { return iTries; }

    void FormActivate();
    bool FormCloseQuery() const { return bLogin; }
    void cxButtonLOGINClick();
    void cxButtonCLOSEClick();
    void Login();

public slots:
    void reject() override; // Escape and the window frame

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void RehashPassword(const QString &typed);

    bool bLogin = false;
    bool bFirst = true;
    int iTries = 0;
};
