#pragma once
// Replaces the single login password (or removes it, with an empty new one).

#include <QDialog>

class TData;
class QLabel;
class QLineEdit;
class QPushButton;

class TChangePass : public QDialog
{
    Q_OBJECT
public:
    explicit TChangePass(QWidget *owner = nullptr);

    TData *dmPass = nullptr; // the main data module: the password is written through its connection

    QLabel *Image1 = nullptr;
    QLineEdit *cxTextEditOLDPW = nullptr;
    QLineEdit *cxTextEditNEWPW = nullptr;
    QLineEdit *cxTextEditCONPW = nullptr;
    QPushButton *cxButtonSAVE = nullptr;
    QPushButton *cxButtonCANCEL = nullptr;

    void FormActivate();
    void cxButtonSAVEClick();
    void cxButtonCANCELClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void message(const QString &text);
    void retypeNew();
    bool bFirst = true;
};
