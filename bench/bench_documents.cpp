// Attaches documents to the books of a program folder the way the entry
// editor does (one transaction per entry), and reports the time, the bytes
// and the peak memory; bench/documents.sh drives it.
//
//   bench_documents INI LIST     LIST: lines "PID<TAB>PATH"

#include "plData.h"
#include "plDocumentStore.h"
#include "plEmbeddedEngine.h"
#include "plIniConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: bench_documents INI LIST\n");
        return 2;
    }
    prepareEmbeddedEngine();
    const QString ini = QString::fromLocal8Bit(argv[1]);
    TIBODatabase db;
    db.setParams(buildConnectionParams(readIniConfig(ini), QFileInfo(ini).absolutePath() + '/'));
    db.Connect();

    QFile list(QString::fromLocal8Bit(argv[2]));
    if (!list.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    QMap<int, QStringList> byEntry;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            byEntry[line.left(tab).toInt()] << line.mid(tab + 1);
    }
    DocumentStore store(db);
    qint64 bytes = 0;
    int docs = 0;
    QElapsedTimer t;
    t.start();
    for (auto it = byEntry.cbegin(); it != byEntry.cend(); ++it)
        for (const DocumentInfo &d : store.attach(it.key(), it.value())) {
            bytes += d.size;
            ++docs;
        }
    const qint64 ms = t.elapsed();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    printf("attached %d documents, %lld bytes, in %lld ms; peak memory %ld KiB\n", docs, bytes, ms,
           ru.ru_maxrss);
    return 0;
}
