/*
 * Shows the message box behind ShowMsg and the program's file dialogs. showBox turns a
 * ShowMsgCall's type, caption, text, button flags and default into a QMessageBox and runs it
 * modally. It then maps the clicked button back to the mr result stored in that button's
 * "mrResult" property. InstallMessageBoxHandler registers showBox and a beep handler. ChooseFile
 * and ChooseFiles ask the FileChooser in g_chooser when one is set, and otherwise run a
 * QFileDialog.
 */
#include "plMsgBox.h"

#include "plMessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Empty until SetFileChooser is called; while empty, the real dialogs run.
FileChooser g_chooser;

struct Btn
{
    unsigned flag;
    QMessageBox::StandardButton sb;
    int result;
};

// Each entry ties a button flag to a Qt button and a result, and buttons are added in table order.
const Btn kButtons[] = {
    { mbYes, QMessageBox::Yes, mrYes },
    { mbNo, QMessageBox::No, mrNo },
    { mbOK, QMessageBox::Ok, mrOk },
    { mbCancel, QMessageBox::Cancel, mrCancel },
    { mbAbort, QMessageBox::Abort, mrAbort },
    { mbRetry, QMessageBox::Retry, mrRetry },
    { mbIgnore, QMessageBox::Ignore, mrIgnore },
    { mbAll, QMessageBox::YesToAll, mrAll },
    { mbNoToAll, QMessageBox::NoToAll, mrNoToAll },
    { mbYesToAll, QMessageBox::YesToAll, mrYesToAll },
    { mbHelp, QMessageBox::Help, mrHelp },
    { mbClose, QMessageBox::Close, mrClose },
};

// Knows whether it was closed by its frame, which answers "no button" (2)
// rather than the Escape button.
class MsgBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;
    bool closedByFrame = false;

protected:
    // Closing by the frame or Alt+F4 arrives here, but a button click does not. showBox reads the
    // flag to answer Cancel.
    void closeEvent(QCloseEvent *e) override
    {
        closedByFrame = true;
        QMessageBox::closeEvent(e);
    }
};

int showBox(const ShowMsgCall &c)
{
    // The active window is the parent, so the box is modal to that window and centred over it.
    MsgBox box(QApplication::activeWindow());
    switch (c.dlgType) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(QApplication::applicationDisplayName());
        break;
    }
    // A non-empty caption replaces the title chosen by the type.
    if (!c.caption.isEmpty())
        box.setWindowTitle(c.caption);
    // CR LF is one line break, as is a lone CR or LF.
    QString text = c.msg;
    // CR LF is replaced first; otherwise each pair would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    QPushButton *focus = nullptr;
    QPushButton *escape = nullptr;
    for (const Btn &b : kButtons) {
        if (!(c.buttons & b.flag))
            continue;
        QPushButton *pb = box.addButton(b.sb);
        pb->setProperty("mrResult", b.result);
        pb->setObjectName(QStringLiteral("msgButton%1").arg(b.result));
        // defButton is compared with mr results, not with button flags.
        if (b.result == c.defButton) {
            box.setDefaultButton(pb);
            focus = pb;
        }
    }
    // Initial focus: OK when there is one, else Yes; Escape answers Cancel,
    // else No, else OK.
    auto find = [&box](int result) -> QPushButton * {
        for (QAbstractButton *ab : box.buttons())
            if (ab->property("mrResult").toInt() == result)
                return qobject_cast<QPushButton *>(ab);
        return nullptr;
    };
    if (!focus)
        focus = find(mrOk) ? find(mrOk) : find(mrYes);
    // For a Yes|No box, focus goes to Yes and Escape answers No. A box with only OK gets OK for
    // both.
    escape = find(mrCancel) ? find(mrCancel) : find(mrNo) ? find(mrNo) : find(mrOk);
    // Auto-default buttons make Enter press whichever button has the focus.
    if (c.defButton == 0) {
        // No default button: Enter still answers the focused button.
        for (QAbstractButton *ab : box.buttons())
            if (auto pb = qobject_cast<QPushButton *>(ab))
                pb->setAutoDefault(true);
    }
    if (escape)
        box.setEscapeButton(escape);
    if (focus)
        focus->setFocus();
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // A box closed without any clicked button answers mrCancel.
    if (!clicked)
        return mrCancel; // closed without a button
    // Qt reports the escape button as clicked after a frame close, so the flag is checked to
    // answer mrCancel instead of that button's result.
    if (box.closedByFrame)
        return mrCancel;
    return clicked->property("mrResult").toInt();
}
} // namespace

int ShowMessageBox(const ShowMsgCall &c)
{
    return showBox(c);
}

void InstallMessageBoxHandler()
{
    // From here on every ShowMsg call goes through showBox.
    setShowMsgHandler(showBox);
    setBeepHandler([] { QApplication::beep(); });
}

QString ChooseFile(const FileDialogRequest &r, QWidget *parent)
{
    // A chooser set by tests answers instead of a dialog.
    if (g_chooser)
        return g_chooser(r);
    QFileDialog dlg(parent, r.title, r.folder, r.filter);
    // Save accepts any file name; Open and OpenMany accept only existing files.
    dlg.setAcceptMode(r.mode == FileDialogRequest::Save ? QFileDialog::AcceptSave
                                                        : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.mode == FileDialogRequest::Save ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    // Overwrite confirmation stays on unless the request turns it off.
    if (!r.confirmOverwrite)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

QStringList ChooseFiles(const FileDialogRequest &r, QWidget *parent)
{
    if (g_chooser) {
        const QString answer = g_chooser(r);
        // The paths are split at NUL characters, and an empty answer means none chosen.
        return answer.isEmpty() ? QStringList() : answer.split(QChar(0), Qt::SkipEmptyParts);
    }
    QFileDialog dlg(parent, r.title, r.folder, r.filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

void SetFileChooser(FileChooser chooser)
{
    g_chooser = std::move(chooser);
}
