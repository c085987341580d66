#pragma once
// The settings dialog: shows the global settings, checks them on Save, writes
// the settings row and then the globals. Load and Clear on the logo page only
// show the logo to be; the report logo file is replaced or deleted on Save,
// and Cancel leaves it as it was.

#include <QByteArray>
#include "plRowGuard.h"

#include <QDialog>

class TData;
class MoneyEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

class TSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TSettings(QWidget *owner = nullptr);

    TData *dmData = nullptr; // the UPDATE runs on its connection

    QTabWidget *cxPageControl = nullptr;
    QWidget *cxTabSheetOWNER = nullptr;
    QWidget *cxTabSheetOTHER = nullptr;
    QWidget *cxTabSheet1 = nullptr;

    QLineEdit *cxTextEditCOMPANY = nullptr;
    QLineEdit *cxTextEditPHONE = nullptr;
    QLineEdit *cxTextEditNAME = nullptr;
    QLineEdit *cxTextEditMOBILE = nullptr;
    QLineEdit *cxTextEditADDR1 = nullptr;
    QLineEdit *cxTextEditADDR2 = nullptr;
    QLineEdit *cxTextEditSUBURB = nullptr;
    QComboBox *cxComboBoxSTATE = nullptr;
    QLineEdit *cxTextEditPCODE = nullptr;
    QLineEdit *cxTextEditEMAIL = nullptr;
    QLineEdit *cxTextEditWEBSITE = nullptr;

    QLineEdit *cxTextEditINVOICENUM = nullptr;
    MoneyEdit *cxCurrencyEditGST = nullptr;
    QSpinBox *cxSpinEditGSTDIV = nullptr;
    QLineEdit *cxMaskEditABN = nullptr;

    QLabel *cxImageLOGO = nullptr;
    QPushButton *cxButtonLOAD = nullptr;
    QPushButton *cxButtonCLEAR = nullptr;

    QPushButton *cxButtonCANCEL = nullptr;
    QPushButton *cxButtonSAVE = nullptr;

    // The ABN as stored: the fourteen characters of the mask with untyped
    // positions as blanks, or empty when no digit has been typed.
    QString abnText() const;
    static QString logoFileName(); // pllogo.png in the program folder

    void FormActivate();
    void LoadSettings();
    bool ValidSettings();
    // Writes the row, then the logo file as Load or Clear left it; throws when
    // the database refuses the row (the logo file is then as it was).
    void SaveSettings();
    void cxButtonSAVEClick();
    void cxButtonCANCELClick();
    void cxButtonLOADClick();
    void cxButtonCLEARClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void showLogo();
    bool logoAfterSave() const; // whether pllogo.png exists once Save has run
    bool bFirst = true;
    enum class LogoChange { None, Replace, Remove };
    LogoChange m_logoChange = LogoChange::None;
    QByteArray m_newLogo; // the PNG chosen with Load, written on Save
    SeenRow m_seen; // the settings row as the boxes were filled from it
};
