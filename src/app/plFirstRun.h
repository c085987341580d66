#pragma once
// The first start in the user's data folder: the business name, then empty
// embedded books there.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class FirstRunDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstRunDialog(const QString &folder, QWidget *parent = nullptr);

    QString company() const; // as typed, blanks at both ends removed

    QLineEdit *editCompany = nullptr;
    QPushButton *buttonOk = nullptr;
    QPushButton *buttonCancel = nullptr;
};

enum class FirstRunResult { Ready, Cancelled, Failed };

// Before the main window: when the program folder holds no purselog.ini,
// asks for the business name and makes the books there (books left without
// their INI are kept and get it back without asking). Cancelled: nothing was
// made. Failed: the reason has been shown and nothing new is left behind.
FirstRunResult PrepareUserBooks();

// What `purselog --help` says about the program and where its books are.
QString ProgramDescription();
