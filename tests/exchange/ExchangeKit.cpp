/*
 * Turns the books back into comparable text, one pipe-joined line per journal entry, and runs the
 * admin program as a child process, keeping its exit code and both output streams.
 */
#include "ExchangeKit.h"

#include "TestBooks.h"

#include <QProcess>

namespace ExchangeKit {

QStringList EntryTexts(TestBooks &b)
{
    TIBOQuery q(&b.db());
    q.setSQL(QStringLiteral("select jrnltype, jrnldate, paymethod, reference, payee, description, "
                            "accountcode, amount, "
                            "includesgst, gst, overridegst from purselog order by jrnldate, pid"));
    q.Open();
    QStringList out;
    const auto rows = q.store();
    // Column 1 (the date) is written as ISO text, and columns 7 and 9 (amount and GST) as money
    // with four decimals. Every other column is the stored text. Two books therefore compare equal
    // only when their dates and money agree to that scale.
    for (int r = 0; rows && r < rows->rowCount(); ++r) {
        QStringList f;
        for (int c = 0; c < rows->fieldCount(); ++c)
            f << (c == 1                       ? rows->dateValue(r, c).toString(Qt::ISODate)
                          : (c == 7 || c == 9) ? rows->moneyValue(r, c).toString(4)
                                               : rows->textValue(r, c));
        out << f.join(QLatin1Char('|'));
    }
    return out;
}

AdminRun RunAdmin(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    AdminRun r;
    // A crash reports -1, because the exit code Qt gives after an abnormal exit carries no
    // meaning.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace ExchangeKit
