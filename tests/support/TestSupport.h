#pragma once
// Test support for the windows: file dialogs answered, and helpers that act on
// the next modal window; the books and the message responder come with it.

#include "TestBooks.h"
#include "plMsgBox.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <functional>

class QWidget;

// Answers file dialogs while it lives.
class FileResponder
{
public:
    FileResponder();
    ~FileResponder();
    QQueue<QString> answers; // empty string: cancel
    QList<FileDialogRequest> requests;
};

// Runs fn on the next modal window that opens (polling the event loop), e.g.
// to drive a dialog that a command shows with exec(). When a check inside fn
// failed, every modal window it left open is closed, so the exec() that
// showed it returns and the test ends instead of hanging.
void WhenModal(std::function<void(QWidget *)> fn, int timeoutMs = 10000);
// The terminate request (a refused login) stops every event loop started after
// it until the application's own loop has run once; a test that ended the
// program calls this so later tests get working loops again.
void EndTermination();
// Stops every WhenModal still waiting, so that none outlives its test and
// acts on the next one's windows with the old test's variables.
void CancelPendingWhenModal();
// Closes the modal windows above the given one (none: all of them), newest first.
void CloseModalsAbove(QWidget *keep = nullptr);

// The modal window a WhenModal callback got, as a T; when it is something
// else, records the failure and closes every modal window first (so the
// test ends instead of hanging) and gives nullptr: the callback returns.
template<typename T>
T *modalAs(QWidget *m);

// Finds a child by objectName or fails the test.
template<typename T>
T *child(QWidget *w, const char *name);

#include <QTest>
#include <QWidget>
template<typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w ? w->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!c)
        qWarning("no child %s of type %s", name, T::staticMetaObject.className());
    return c;
}

template<typename T>
T *modalAs(QWidget *m)
{
    if (auto *t = qobject_cast<T *>(m))
        return t;
    const QByteArray what = QByteArray("expected a ") + T::staticMetaObject.className() + ", got "
            + (m ? m->metaObject()->className() : "nothing");
    CloseModalsAbove();
    QTest::qFail(what.constData(), __FILE__, __LINE__);
    return nullptr;
}
