// A burst of saves through the entry editor's save routine, headless, on the
// books of a program folder: N new entries, then N changes of existing ones
// (each save commits, as the editor's does). Prints the milliseconds spent
// in the save routine alone; making and filling the dialogs is not counted.
//
//   bench_saves PROGRAM_FOLDER [N]

#include "plData.h"
#include "plDateEdit.h"
#include "plIniConfig.h"
#include "plMessages.h"
#include "plMoneyEdit.h"
#include "plProgramFolder.h"
#include "plPurselogEdit.h"
#include "plSql.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: bench_saves PROGRAM_FOLDER [N]\n");
        return 2;
    }
    setStartDirOverride(QString::fromLocal8Bit(argv[1]));
    const int n = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    setShowMsgHandler([](const ShowMsgCall &c) {
        fprintf(stderr, "message: %s\n", qPrintable(c.msg));
        return int(mrOk);
    });
    try {
        LoadIniConfig();
        TData dm(nullptr, true);
        dm.qryAccounts.setSQL(Sql::AccountsForEntries);
        dm.qryAccounts.Open();
        const QString code = dm.qryAccounts.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString();

        qint64 addNs = 0;
        {
            TEditPurselog dlg;
            dlg.dmItem = &dm;
            dlg.show(); // fills its defaults
            dlg.cxTextEditPAYEE->setText(QStringLiteral("BURST PAYEE"));
            dlg.cxTextEditDESCRIPTION->setText(QStringLiteral("ONE OF A BURST OF SAVES"));
            dlg.cxComboBoxACCOUNTCODE->setEditText(code);
            dlg.cxCurrencyEditAMOUNT->setValue(Money::fromUnits(110));
            dlg.CalcGSTAmount();
            QElapsedTimer t;
            for (int i = 0; i < n; ++i) {
                t.start();
                dlg.SavePurselogItem();
                addNs += t.nsecsElapsed();
            }
            dlg.hide();
        }

        dm.qryPurselog.setSQL(Sql::JournalList);
        dm.qryPurselog.Open();
        qint64 editNs = 0;
        int edits = 0;
        for (; edits < n && edits < dm.qryPurselog.RecordCount(); ++edits) {
            dm.qryPurselog.MoveTo(edits);
            TEditPurselog dlg;
            dlg.dmItem = &dm;
            dlg.iPid = dm.qryPurselog.FieldByName(QStringLiteral("PID")).AsInteger();
            dlg.show(); // reads the entry
            dlg.cxCurrencyEditAMOUNT->setValue(Money::fromUnits(120 + edits % 50));
            dlg.CalcGSTAmount();
            QElapsedTimer t;
            t.start();
            dlg.SavePurselogItem();
            editNs += t.nsecsElapsed();
            dlg.hide();
        }
        printf("adds %d adds_ms %.1f edits %d edits_ms %.1f\n", n, addNs / 1e6, edits,
               editNs / 1e6);
    } catch (const std::exception &e) {
        fprintf(stderr, "bench_saves: %s\n", qPrintable(errorMessage(e)));
        return 1;
    }
    return 0;
}
