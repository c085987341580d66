#pragma once
// File > History... and the entry editor's History: the change record,
// newest first, narrowed by a date range, a table, a row's PID and a user,
// with every changed column's old and new value of the record chosen.

#include "plAuditLog.h"

#include <QDialog>

class DateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class HistoryModel;
class TIBODatabase;

class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    // At most this many records are listed, the newest.
    static constexpr int kMostShown = 10000;

    explicit HistoryWindow(TIBODatabase *db, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // The records of one row (a journal entry), whenever they were made.
    void showRow(const QString &table, int pid);
    // Lists what the boxes ask for (the Show button).
    void showRecords();
    const AuditListing &listing() const;

    DateEdit *cxDateEditFROM = nullptr; // empty: from the first record
    DateEdit *cxDateEditTO = nullptr; // empty: to the last
    QComboBox *cxComboBoxTABLE = nullptr;
    QLineEdit *cxTextEditPID = nullptr;
    QComboBox *cxComboBoxUSER = nullptr;
    QPushButton *cxButtonSHOW = nullptr;
    QTableView *cxGridHISTORY = nullptr;
    QPlainTextEdit *historyDetail = nullptr;
    QLabel *historyCount = nullptr;
    QPushButton *cxButtonCLOSE = nullptr;

private:
    void showDetail();
    void fillUsers();

    TIBODatabase *m_db;
    HistoryModel *m_model;
};
