/*
 * Drives the program's dialogs from tests. FileResponder stands in for the file chooser, and
 * WhenModal polls for the next modal window and hands it to a callback. CloseModalsAbove and
 * CancelPendingWhenModal tidy up afterwards, so a failed check neither hangs exec() nor leaves a
 * waiting callback to act in the next test.
 */
#include "TestSupport.h"

#include "plMessages.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

FileResponder::FileResponder()
{
    // The chooser captures this, which is why the destructor clears it; each request is kept, and
    // an empty queue answers with an empty string.
    SetFileChooser([this](const FileDialogRequest &r) {
        requests << r;
        return answers.isEmpty() ? QString() : answers.dequeue();
    });
}

FileResponder::~FileResponder()
{
    SetFileChooser({});
}

// ---------------------------------------------------------------------------

void WhenModal(std::function<void(QWidget *)> fn, int timeoutMs)
{
    // The modal window that is already open at the time of the call is remembered, so only a newer
    // one triggers fn.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto *timer = new QTimer(qApp);
    // The name lets CancelPendingWhenModal find these timers among qApp's direct children.
    timer->setObjectName(QStringLiteral("whenModalTimer"));
    timer->setInterval(10);
    // The lambda is copied into the connection and cannot change its own captures, so the elapsed
    // time lives in shared storage; at 10 ms a tick, the default 10000 ms allows about 1000 ticks.
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn, before, waited, timeoutMs] {
        QWidget *m = QApplication::activeModalWidget();
        *waited += 10;
        if (m && m != before && m->isVisible()) {
            // The timer is stopped before fn runs, so a dialog that fn opens with its own event
            // loop cannot make the timer fire again.
            timer->stop();
            timer->deleteLater();
            fn(m);
            if (QTest::currentTestFailed())
                CloseModalsAbove(before);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("WhenModal: no modal window appeared");
        }
    });
    timer->start();
}

void CancelPendingWhenModal()
{
    const auto timers = qApp->findChildren<QTimer *>(QStringLiteral("whenModalTimer"),
                                                     Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers) {
        t->stop();
        // The name is cleared so that a second call made before deleteLater takes effect does not
        // find this timer again.
        t->setObjectName(QString());
        t->deleteLater();
    }
}

void CloseModalsAbove(QWidget *keep)
{
    // A dialog's reject() may open another box (a question on leaving); a
    // bounded number of rounds closes those too.
    for (int round = 0; round < 20; ++round) {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || m == keep)
            return;
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
        // A window that is still the active modal after closing (its close was refused) is hidden,
        // so the next round sees the window beneath it.
        if (QApplication::activeModalWidget() == m)
            m->hide();
    }
}

void EndTermination()
{
    resetApplicationTerminated();
    // The zero-delay exit is queued before exec(), so the application's own loop runs once and
    // then returns at once.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
