#pragma once
// The start waiting for a backup or restore of the program folder that
// another program (a scheduled purselog-admin backup) is making: a window
// says so until it has finished, or until the user stops waiting.

#include "plRestoreJob.h"

#include <QDialog>

class QLabel;
class QPushButton;

class FolderWaitDialog : public QDialog, public FolderBusyWait
{
    Q_OBJECT
public:
    explicit FolderWaitDialog(QWidget *parent = nullptr);

    // Shows the window the first time, then lets it run for a moment.
    // False once the user pressed Stop waiting or the program is ending.
    bool stillWaiting(const QString &message) override;

    QLabel *labelWait = nullptr;
    QPushButton *buttonStop = nullptr;

private:
    bool m_stopped = false;
};
