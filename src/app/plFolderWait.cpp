/*
 * A modal window that the start-up uses while it waits for the program folder to come free. It
 * implements stillWaiting for FolderBusyWait. Each call shows the window the first time, then runs
 * a local event loop for at most 250 ms so the window stays painted and Stop can be clicked. Stop,
 * or any other rejection, sets m_stopped for good. The program ending also makes every later call
 * return false.
 */
#include "plFolderWait.h"

#include "plMessages.h"
#include "plSignals.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

FolderWaitDialog::FolderWaitDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("folderWaitDialog"));
    setWindowTitle(QStringLiteral("Purselog"));
    setModal(true);
    auto *lay = new QVBoxLayout(this);
    labelWait = new QLabel(this);
    labelWait->setObjectName(QStringLiteral("labelWait"));
    labelWait->setWordWrap(true);
    labelWait->setMinimumWidth(380);
    lay->addWidget(labelWait);
    buttonStop = new QPushButton(QStringLiteral("&Stop waiting"), this);
    buttonStop->setObjectName(QStringLiteral("buttonStop"));
    lay->addWidget(buttonStop, 0, Qt::AlignRight);
    connect(buttonStop, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { m_stopped = true; });
}

bool FolderWaitDialog::stillWaiting(const QString &message)
{
    // Checked before the window is shown, so a wait that is already stopped or ending never opens
    // it.
    if (m_stopped || applicationTerminated() || pendingTerminationSignal())
        return false;
    if (!isVisible()) {
        labelWait->setText(message
                           + QStringLiteral("\n\nPurselog starts as soon as it has finished."));
        show();
    }
    QEventLoop loop;
    // The timer and the rejected signal both end the loop, so Stop takes effect at once instead of
    // after the 250 ms.
    QTimer::singleShot(250, &loop, &QEventLoop::quit);
    connect(this, &QDialog::rejected, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked again after the loop, because Stop or a termination may have arrived while it ran.
    return !m_stopped && !applicationTerminated() && !pendingTerminationSignal();
}
