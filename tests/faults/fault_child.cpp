// The other program of the fault suite.
//
//   fault_child save DIR FIRST   adds entries through the entry editor, one
//                                after another from sequence number FIRST,
//                                and prints "SAVED seq pid" once each is
//                                committed; it runs until it is killed.
//   fault_child open DIR         starts the main window on the books of DIR
//                                and prints every message it was shown.
//   fault_child hold DIR         starts the main window, prints READY, and
//                                then obeys "copy" and "quit" on its input.
//   fault_child restore DIR ZIP [AT]
//                                starts the main window and restores ZIP
//                                through File > Restore, printing "P n" for
//                                each step of the progress bar; with AT, it
//                                prints "AT n" at the first step >= AT and
//                                waits there (to be killed).
//   fault_child edit DIR [cheque]
//                                runs as the program does, signals included,
//                                with the entry editor open and filled in;
//                                with "cheque" its Save is pressed and its
//                                "save anyway?" question stays open. Prints
//                                "READY <the open window's text>" and waits
//                                for a signal; exits with the program's code.

#include "FaultEntry.h"

#include "plData.h"
#include "plDateEdit.h"
#include "plIniConfig.h"
#include "plMessages.h"
#include "plProgramFolder.h"
#include "plDataGrid.h"
#include "plMain.h"
#include "plMoneyEdit.h"
#include "plMsgBox.h"
#include "plPurselogEdit.h"
#include "plSignals.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    // Straight to the pipe: what is said must be out before a kill can land.
    ssize_t off = 0;
    while (off < b.size()) {
        const ssize_t w = ::write(STDOUT_FILENO, b.constData() + off, size_t(b.size() - off));
        if (w <= 0)
            break;
        off += w;
    }
}

QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Every message box is answered at once and written out.
void answerMessages()
{
    setShowMsgHandler([](const ShowMsgCall &c) {
        say(QStringLiteral("MSG %1|%2|%3")
                    .arg(c.isError ? QStringLiteral("error") : QStringLiteral("box"), c.caption,
                         oneLine(c.msg)));
        if (c.buttons & mbOK)
            return int(mrOk);
        return int((c.buttons & mbYes) ? mrYes : mrCancel);
    });
    setBeepHandler([] {});
}

int saveLoop(qint64 first)
{
    TData dm; // connects; a failure throws
    dm.qryPurselog.setSQL(
            QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    dm.qryPurselog.Open();
    dm.qryAccounts.setSQL(QStringLiteral("select * from Accounts order by accountcode;"));
    dm.qryAccounts.Open();
    say(QStringLiteral("READY"));
    TIBOQuery pidOf(&dm.IBODatabase);
    pidOf.setSQL(QStringLiteral("select max(pid) as pid from purselog where payee = :payee"));
    for (qint64 seq = first;; ++seq) {
        const Faults::FaultEntry e = Faults::faultEntry(seq);
        TEditPurselog dlg;
        dlg.dmItem = &dm;
        dlg.iPid = 0;
        dlg.show(); // the first activation sets the dialog up
        dlg.findChild<QComboBox *>(QStringLiteral("cxComboBoxJRNLTYPE"))->setEditText(e.type);
        dlg.findChild<DateEdit *>(QStringLiteral("cxDateEditJRNLDATE"))->setDate(e.date);
        dlg.findChild<QComboBox *>(QStringLiteral("cxComboBoxPAYMETHOD"))->setEditText(e.method);
        dlg.findChild<QLineEdit *>(QStringLiteral("cxTextEditPAYEE"))->setText(e.payee);
        dlg.findChild<QLineEdit *>(QStringLiteral("cxTextEditDESCRIPTION"))->setText(e.description);
        dlg.findChild<QLineEdit *>(QStringLiteral("cxTextEditREFERENCE"))->setText(e.reference);
        dlg.findChild<QComboBox *>(QStringLiteral("cxComboBoxACCOUNTCODE"))->setEditText(e.account);
        dlg.findChild<MoneyEdit *>(QStringLiteral("cxCurrencyEditAMOUNT"))->setText(e.amountText);
        dlg.findChild<QCheckBox *>(QStringLiteral("cxCheckBoxINCLUDESGST"))
                ->setChecked(e.includesGst);
        dlg.findChild<QCheckBox *>(QStringLiteral("cxCheckBoxOVERRIDEGST"))
                ->setChecked(e.overrideGst);
        if (e.overrideGst)
            dlg.findChild<MoneyEdit *>(QStringLiteral("cxCurrencyEditGST"))->setText(e.gstText);
        dlg.findChild<QPushButton *>(QStringLiteral("cxButtonSAVE"))->click();
        if (dlg.result() != QDialog::Accepted) {
            say(QStringLiteral("NOT SAVED %1").arg(seq));
            return 3;
        }
        pidOf.ParamByName(QStringLiteral("payee")).setAsString(e.payee);
        pidOf.Open();
        const int pid = pidOf.FieldByName(QStringLiteral("PID")).AsInteger();
        pidOf.Close();
        say(QStringLiteral("SAVED %1 %2").arg(seq).arg(pid));
    }
}

int openMain(bool hold)
{
    Tmain w;
    say(QStringLiteral("STARTED %1 %2|%3")
                .arg(w.startupCompleted() ? 1 : 0)
                .arg(w.cxGrid->rowCount())
                .arg(w.windowTitle()));
    if (!hold)
        return 0;
    say(QStringLiteral("READY"));
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "copy") {
            w.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
            say(QStringLiteral("ROWS %1").arg(w.cxGrid->rowCount()));
        } else if (line == "quit") {
            break;
        }
    }
    return 0;
}

int restoreMain(const QString &archive, int stopAt)
{
    Tmain w;
    say(QStringLiteral("STARTED %1 %2")
                .arg(w.startupCompleted() ? 1 : 0)
                .arg(w.cxGrid->rowCount()));
    SetFileChooser([archive](const FileDialogRequest &) { return archive; });
    bool stopped = false;
    QObject::connect(w.progressBar, &QProgressBar::valueChanged, [&](int v) {
        say(QStringLiteral("P %1").arg(v));
        if (stopAt >= 0 && v >= stopAt && !stopped) {
            stopped = true;
            say(QStringLiteral("AT %1").arg(v));
            std::string line;
            std::getline(std::cin, line);
        }
    });
    QAction *restore = w.findChild<QAction *>(QStringLiteral("miRestore"));
    if (!restore) {
        say(QStringLiteral("FAILED no File > Restore"));
        return 4;
    }
    restore->trigger();
    say(QStringLiteral("RESTORED"));
    return 0;
}

// Fills the open entry editor; with a cheque and no reference its Save asks
// whether to save anyway, and that question is left open.
void fillEditor(bool cheque)
{
    auto *dlg = qobject_cast<TEditPurselog *>(QApplication::activeModalWidget());
    if (!dlg) {
        say(QStringLiteral("NO EDITOR"));
        return;
    }
    dlg->findChild<QComboBox *>(QStringLiteral("cxComboBoxJRNLTYPE"))
            ->setEditText(QStringLiteral("PURCHASES"));
    dlg->findChild<QComboBox *>(QStringLiteral("cxComboBoxPAYMETHOD"))
            ->setEditText(cheque ? QStringLiteral("CHEQUE") : QStringLiteral("CASH"));
    dlg->findChild<QLineEdit *>(QStringLiteral("cxTextEditPAYEE"))
            ->setText(QStringLiteral("SIGNAL PAYEE"));
    dlg->findChild<QLineEdit *>(QStringLiteral("cxTextEditDESCRIPTION"))
            ->setText(QStringLiteral("TYPED BEFORE THE SIGNAL"));
    dlg->findChild<QComboBox *>(QStringLiteral("cxComboBoxACCOUNTCODE"))
            ->setEditText(QStringLiteral("100"));
    dlg->findChild<MoneyEdit *>(QStringLiteral("cxCurrencyEditAMOUNT"))
            ->setText(QStringLiteral("55.00"));
    // Said from inside the innermost loop, once its window is up.
    QTimer::singleShot(0, [] {
        QWidget *top = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(top);
        say(QStringLiteral("READY %1")
                    .arg(oneLine(box           ? box->text()
                                         : top ? top->windowTitle()
                                               : QString())));
    });
    if (cheque)
        dlg->findChild<QPushButton *>(QStringLiteral("cxButtonSAVE"))->click();
}

int editUntilSignal(bool cheque)
{
    // As main() does.
    installTerminationSignals();
    InstallMessageBoxHandler();
    quitOnTerminationSignal();
    int code = 0;
    {
        Tmain w;
        if (!w.startupCompleted()) {
            say(QStringLiteral("NOT STARTED"));
            return 3;
        }
        w.show();
        QTimer::singleShot(0, &w, [&w, cheque] {
            QTimer::singleShot(0, &w,
                               [cheque] { fillEditor(cheque); }); // runs in the editor's loop
            w.findChild<QToolButton *>(QStringLiteral("cxButtonADD"))->click();
        });
        code = QApplication::exec();
    }
    return terminationExitCode(code);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: fault_child save DIR FIRST | open DIR | hold DIR | restore DIR ZIP "
                     "[AT] | edit DIR [cheque]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + QLatin1Char('/');
    setStartDirOverride(dir);
    answerMessages();
    try {
        // The main window reads the INI itself, as the program does.
        if (mode == QLatin1String("save") && argc > 3) {
            LoadIniConfig();
            return saveLoop(QString::fromLocal8Bit(argv[3]).toLongLong());
        }
        if (mode == QLatin1String("open"))
            return openMain(false);
        if (mode == QLatin1String("hold"))
            return openMain(true);
        if (mode == QLatin1String("restore") && argc > 3)
            return restoreMain(QString::fromLocal8Bit(argv[3]),
                               argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : -1);
        if (mode == QLatin1String("edit"))
            return editUntilSignal(argc > 3 && QByteArray(argv[3]) == "cheque");
    } catch (const std::exception &e) {
        say(QStringLiteral("FAILED %1").arg(oneLine(QString::fromUtf8(e.what()))));
        return 4;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
