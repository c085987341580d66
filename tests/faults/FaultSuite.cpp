#include "FaultSuite.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace Faults {

namespace {
int g_full = -1;
}

bool fullSize()
{
    if (g_full < 0) {
        const QByteArray v = qgetenv("PURSELOG_FAULTS_FULL");
        g_full = !v.isEmpty() && v != "0" ? 1 : 0;
    }
    return g_full == 1;
}

void setFullSize(bool on)
{
    g_full = on ? 1 : 0;
}

int scaled(int ci, int full)
{
    return fullSize() ? full : ci;
}

quint32 seed()
{
    static const quint32 s = [] {
        bool ok = false;
        const quint32 v = qEnvironmentVariable("PURSELOG_FAULTS_SEED").toUInt(&ok);
        return ok ? v : quint32(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff);
    }();
    return s;
}

Figures &figures()
{
    static Figures f;
    return f;
}

QString figuresLine()
{
    const Figures &f = figures();
    return QStringLiteral("FAULTS %1 seed=%2: iterations=%3 saves=%4 entries lost=%5 validation "
                          "errors=%6 escapes=%7 "
                          "(bad inputs=%8 archives=%9 dates=%10) restore kills=%11 mixed=%12 "
                          "statements=%13")
            .arg(fullSize() ? QStringLiteral("full") : QStringLiteral("ci"))
            .arg(seed())
            .arg(f.iterations)
            .arg(f.saves)
            .arg(f.entriesLost)
            .arg(f.validationErrors)
            .arg(f.escapes)
            .arg(f.badInputs)
            .arg(f.archives)
            .arg(f.dates)
            .arg(f.restoreKills)
            .arg(f.restoresMixed)
            .arg(f.statements);
}

void escape(const QString &what)
{
    ++figures().escapes;
    qWarning("ESCAPE: %s", qPrintable(what));
}

Run run(const QString &program, const QStringList &args, int timeoutMs)
{
    RunOptions o;
    o.timeoutMs = timeoutMs;
    return runProgram(program, args, o);
}

int validate(const QString &dbFile, QString *report, Validation kind)
{
    if (kind == Validation::AfterKill) {
        // Rows the killed transaction had written may lack their index entries
        // until the engine collects them as garbage; a sweep does that first,
        // so what remains is about committed rows and the pages.
        const Run sweep = run(QStringLiteral(GFIX),
                              { QStringLiteral("-sweep"), QStringLiteral("-user"),
                                QStringLiteral("SYSDBA"), dbFile });
        if (sweep.code != 0) {
            *report = QStringLiteral("gfix -sweep: ") + sweep.out + sweep.err;
            return qMax(1, sweep.code);
        }
    }
    const Run r = run(QStringLiteral(GFIX),
                      { QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                        QStringLiteral("SYSDBA"), dbFile });
    *report = r.out + r.err;
    if (r.code != 0)
        return qMax(1, r.code); // gfix could not validate: count it as a failure
    // A clean database gives no output at all; damage gives a summary with
    // one count per kind of error.
    // Pointer page warnings say that the bits a pointer page keeps about its
    // data pages (full, swept) lag behind them after a hard kill: they only
    // steer where new rows go and hold no data.
    // A kill between taking a page and linking it leaves that page an orphan
    // (database, index or blob page warnings): wasted space, never committed
    // data, which the kill tests check row by row anyway. Only they allow it.
    auto tolerated = [kind](const QString &what) {
        return what == QLatin1String("pointer page warnings")
                || (kind == Validation::AfterKill && what.endsWith(QLatin1String(" warnings")));
    };
    int errors = 0;
    bool warned = false;
    const QRegularExpression count(QStringLiteral("Number of ([^:\\n]*):\\s*(\\d+)"));
    for (auto it = count.globalMatch(*report); it.hasNext();) {
        const auto m = it.next();
        if (tolerated(m.captured(1).trimmed()))
            warned = true;
        else
            errors += m.captured(2).toInt();
    }
    if (errors == 0 && !warned && !report->trimmed().isEmpty())
        errors = 1; // anything else gfix says is a problem too
    return errors;
}

bool forcedWrites(const QString &dbFile, QString *report)
{
    const Run r = run(QStringLiteral(FBSTAT), { QStringLiteral("-h"), dbFile });
    if (report)
        *report = r.out + r.err;
    return r.code == 0
            && QRegularExpression(QStringLiteral("Attributes\\s+[^\\n]*force write"))
                       .match(r.out)
                       .hasMatch();
}

QString childProgram()
{
    return QStringLiteral(FAULT_CHILD);
}

QString adminProgram()
{
    return QStringLiteral(PURSELOG_ADMIN);
}

} // namespace Faults
