#pragma once
// The BAS worksheet preview's Lodge... and Unlock...: the dialogs that ask
// before a period is locked or unlocked, and the commands that run them.

#include <QDate>
#include <QDialog>

class DateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class BasWorksheetReport;
class ReportPreview;

// Lodge...: the day the BAS was lodged; what is about to be locked.
class LodgeDialog : public QDialog
{
    Q_OBJECT
public:
    LodgeDialog(const QString &summary, QWidget *parent = nullptr);
    QDate lodgedOn() const;

    QLabel *lodgeSummary = nullptr;
    DateEdit *cxDateEditLODGEDON = nullptr;
    QPushButton *cxButtonLODGE = nullptr;
    QPushButton *cxButtonCANCEL = nullptr;

private:
    void lodgeClicked();
};

// Unlock...: the login password (when one is set) and the reason.
class UnlockPeriodDialog : public QDialog
{
    Q_OBJECT
public:
    // storedPassword: the settings row's PASSWORD as the books have it now.
    UnlockPeriodDialog(const QString &summary, const QString &storedPassword,
                       QWidget *parent = nullptr);
    QString reason() const;

    QLabel *unlockSummary = nullptr;
    QLineEdit *cxTextEditPASSWORD = nullptr; // null when no password is set
    QLineEdit *cxTextEditREASON = nullptr;
    QPushButton *cxButtonUNLOCK = nullptr;
    QPushButton *cxButtonCANCEL = nullptr;

private:
    void unlockClicked();
    QString m_stored;
};

// Adds Lodge... and Unlock... to the preview of a BAS worksheet; each one
// generates the worksheet again afterwards, as lodged (or no longer locked).
void addLodgementCommands(ReportPreview &preview, BasWorksheetReport &report);
