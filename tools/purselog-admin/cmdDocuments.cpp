// purselog-admin attach and documents: documents kept with journal entries,
// attached from files, listed, and written out for the accountant.

#include "adminArgs.h"
#include "adminCommands.h"

#include "plCsv.h"
#include "plData.h"
#include "plDocumentStore.h"
#include "plGlobals.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Reports the problem and both usage forms on standard error, and returns 2.
int documentsUsage(const QString &problem)
{
    fprintf(stderr, "purselog-admin documents: %s\n", qPrintable(problem));
    fprintf(stderr,
            "usage: purselog-admin documents [--pid N] [--ini FILE]\n"
            "       purselog-admin documents export --from YYYY-MM-DD --to YYYY-MM-DD --out DIR "
            "[--ini FILE]\n");
    return 2;
}

// The length check keeps only ten-character YYYY-MM-DD text such as "2024-07-10". Anything else,
// empty text included, gives an invalid date.
QDate isoDate(const QString &text)
{
    const QDate d = QDate::fromString(text, Qt::ISODate);
    return text.size() == 10 ? d : QDate();
}

// A part of a file name from text typed by users: no folders, no control
// characters, no leading dot, not too long.
QString namePart(const QString &text, int maxLength)
{
    // Slashes, backslashes and control characters become "_", then simplified() collapses runs of
    // whitespace. For "../a/b" this gives ".._a_b", and stripping the leading dots leaves "_a_b".
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.simplified();
    // A leading dot would make a hidden file on Unix-like systems, and "." or ".." alone would
    // name a folder.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // Cutting to maxLength can leave a trailing space, so the result is trimmed after the cut.
    return out.left(maxLength).trimmed();
}

// "2024-07-10 ECHO 226.60 - invoice.pdf": sorts by date, says what it is.
QString exportName(const DocumentInfo &d, QSet<QString> &taken)
{
    // Payee and original file name are capped at 40 and 100 characters. Each falls back to fixed
    // text when nothing usable is left.
    QString payee = namePart(d.payee, 40);
    if (payee.isEmpty())
        payee = QStringLiteral("no payee");
    QString file = namePart(d.fileName, 100);
    if (file.isEmpty())
        file = QStringLiteral("document");
    // The amount is written with two decimals, so 226.6 appears as 226.60.
    const QString base =
            QStringLiteral("%1 %2 %3 - ")
                    .arg(d.entryDate.toString(Qt::ISODate), payee, d.amount.toString(2));
    QString name = base + file;
    const QFileInfo fi(file);
    // Names are compared in lower case, so two names that differ only in case count as one. A
    // clash inserts " (2)", " (3)" and so on before the suffix, so "… - invoice.pdf" becomes "… -
    // invoice (2).pdf". completeBaseName keeps all but the last suffix, so "a.tar.gz" becomes
    // "a.tar (2).gz".
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = base + fi.completeBaseName() + QStringLiteral(" (%1)").arg(n)
                + (fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    // Records the chosen name so that later documents in the same export avoid it.
    taken.insert(name.toLower());
    return name;
}

// Connects with the parameters of the loaded configuration, so LoadConfig must run first. The
// caller owns the returned connection.
std::unique_ptr<TIBODatabase> openBooks()
{
    auto db = std::make_unique<TIBODatabase>();
    db->setParams(buildConnectionParams());
    db->Connect();
    return db;
}

// Checks the arguments and the target folder before connecting, then makes the folder and writes
// each document of the period under its export name. index.csv is written last. Both ends of the
// period are included.
int exportDocuments(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption({ QStringLiteral("from"), QStringLiteral("First day of the period."),
                  QStringLiteral("YYYY-MM-DD") });
    p.addOption({ QStringLiteral("to"), QStringLiteral("Last day of the period."),
                  QStringLiteral("YYYY-MM-DD") });
    p.addOption({ QStringLiteral("out"),
                  QStringLiteral("A new or empty folder to write the documents and index.csv "
                                 "into."),
                  QStringLiteral("DIR") });
    if (const auto done = ParseCommand(
                p, QStringLiteral("documents export"),
                QStringLiteral("Writes every document of the entries dated in the period, named "
                               "by date, payee and amount, with an index.csv, for the "
                               "accountant."),
                args))
        return *done;
    const QDate from = isoDate(p.value(QStringLiteral("from")));
    const QDate to = isoDate(p.value(QStringLiteral("to")));
    if (!from.isValid() || !to.isValid())
        return documentsUsage(QStringLiteral("--from and --to must be dates written YYYY-MM-DD"));
    // A one-day period, with from equal to to, is allowed.
    if (from > to)
        return documentsUsage(QStringLiteral("the period starts after it ends"));
    const QString out = p.value(QStringLiteral("out"));
    if (out.isEmpty())
        return documentsUsage(QStringLiteral("--out names the folder to write"));
    const QFileInfo dir(out);
    // An existing folder must be empty, hidden entries included. An existing file or a non-empty
    // folder stops the command before anything is written.
    if (dir.exists()
        && (!dir.isDir()
            || !QDir(out).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)))
        throw DocumentError(QStringLiteral("%1 exists and is not an empty folder; nothing was "
                                           "written.")
                                    .arg(QDir::toNativeSeparators(out)));
    LoadConfig(p);
    const auto db = openBooks();
    // The folder is made only after the books have opened, so a failed connection leaves no new
    // folder behind.
    if (!QDir().mkpath(out))
        throw DocumentError(QStringLiteral("The folder %1 could not be made; nothing was written.")
                                    .arg(QDir::toNativeSeparators(out)));
    DocumentStore store(*db);
    const std::vector<DocumentInfo> docs = store.allDocuments(from, to);
    // index.csv is reserved up front, so no document can be given that name.
    QSet<QString> taken{ QStringLiteral("index.csv") };
    QString index = QStringLiteral("file,date,pid,payee,amount,attached as,type,bytes,sha256,"
                                   "added\n");
    for (const DocumentInfo &d : docs) {
        const QString name = exportName(d, taken);
        store.saveAs(d.id, QDir(out).filePath(name));
        // Text fields are quoted with csvQuote. Dates, numbers and the hash are written as they
        // are.
        index += QStringList{ csvQuote(name),
                              d.entryDate.toString(Qt::ISODate),
                              QString::number(d.pid),
                              csvQuote(d.payee),
                              d.amount.toString(2),
                              csvQuote(d.fileName),
                              csvQuote(d.mimeType),
                              QString::number(d.size),
                              d.sha256,
                              d.added.toString(Qt::ISODate) }
                         .join(QLatin1Char(','))
                + QLatin1Char('\n');
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no half-written index.
    QSaveFile f(QDir(out).filePath(QStringLiteral("index.csv")));
    if (!f.open(QIODevice::WriteOnly) || f.write(index.toUtf8()) < 0 || !f.commit())
        throw DocumentError(QStringLiteral("The index %1 could not be written: %2")
                                    .arg(QDir::toNativeSeparators(f.fileName()), f.errorString()));
    printf("%lld document(s) of %s to %s written to %s\n", qint64(docs.size()),
           qPrintable(from.toString(Qt::ISODate)), qPrintable(to.toString(Qt::ISODate)),
           qPrintable(QDir(out).absolutePath()));
    return 0;
}

} // namespace

// The first positional word must be a PID above 0, and at least one file must follow it. Each path
// is made absolute against the current folder before the configuration is loaded.
int cmdAttach(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    if (const auto done = ParseCommand(
                p, QStringLiteral("attach PID FILE..."),
                QStringLiteral("Attaches the files to the journal entry PID, all of them or "
                               "none. A document may be at most %1.")
                        .arg(maxDocumentSizeText()),
                args, std::numeric_limits<int>::max()))
        return *done;
    QStringList positional = p.positionalArguments();
    bool ok = false;
    // With no words, pid stays 0 and ok stays false. A PID that is not a number also leaves ok
    // false. Both cases end in the usage error below.
    const int pid = positional.isEmpty() ? 0 : positional.takeFirst().toInt(&ok);
    if (!ok || pid <= 0 || positional.isEmpty()) {
        fprintf(stderr,
                "purselog-admin attach: name an entry's PID and at least one file\n"
                "usage: purselog-admin attach PID FILE... [--ini FILE]\n");
        return 2;
    }
    QStringList paths;
    for (const QString &f : std::as_const(positional))
        paths << QFileInfo(f).absoluteFilePath();
    LoadConfig(p);
    const auto db = openBooks();
    const std::vector<DocumentInfo> added = DocumentStore(*db).attach(pid, paths);
    // Prints one tab-separated line per added document: id, file name, type, bytes and SHA-256.
    for (const DocumentInfo &d : added)
        printf("%d\t%s\t%s\t%lld\t%s\n", d.id, qPrintable(d.fileName), qPrintable(d.mimeType),
               d.size, qPrintable(d.sha256));
    return 0;
}

int cmdDocuments(const QStringList &args)
{
    // "export" is checked before parsing, so that subcommand gets its own options and help from
    // exportDocuments.
    if (!args.isEmpty() && args.first() == QLatin1String("export"))
        return exportDocuments(args.mid(1));
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption({ QStringLiteral("pid"), QStringLiteral("Only the documents of this entry."),
                  QStringLiteral("N") });
    if (const auto done = ParseCommand(
                p, QStringLiteral("documents"),
                QStringLiteral("Lists the documents kept with the journal entries: document id, "
                               "entry PID, entry date, payee, amount, file name, type, bytes, "
                               "SHA-256 and when it was added, separated by tabs."),
                args))
        return *done;
    // A pid of 0 means no filter, so every document is listed.
    int pid = 0;
    if (p.isSet(QStringLiteral("pid"))) {
        bool ok = false;
        pid = p.value(QStringLiteral("pid")).toInt(&ok);
        if (!ok || pid <= 0)
            return documentsUsage(QStringLiteral("--pid must be an entry's PID"));
    }
    LoadConfig(p);
    const auto db = openBooks();
    DocumentStore store(*db);
    const std::vector<DocumentInfo> docs = pid ? store.documents(pid) : store.allDocuments();
    for (const DocumentInfo &d : docs)
        printf("%d\t%d\t%s\t%s\t%s\t%s\t%s\t%lld\t%s\t%s\n", d.id, d.pid,
               qPrintable(d.entryDate.toString(Qt::ISODate)), qPrintable(d.payee),
               qPrintable(d.amount.toString(2)), qPrintable(d.fileName), qPrintable(d.mimeType),
               d.size, qPrintable(d.sha256), qPrintable(d.added.toString(Qt::ISODate)));
    return 0;
}
