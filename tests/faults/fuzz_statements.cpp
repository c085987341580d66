// libFuzzer over the statement readers: any bytes as an OFX, QIF or CSV
// statement (the first byte chooses the reader, the rest is the file). Each
// must end in a statement or an ImportError with a message, within a budget
// of work in proportion to its size; nothing may crash (AddressSanitizer
// watches the rest).
//
// Build with clang in a build folder of its own:
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPURSELOG_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_statements
// Seed a corpus with statements of each format, then run:
//   build-fuzz/bin/fuzz_statements --make-seeds corpus
//   build-fuzz/bin/fuzz_statements corpus -max_total_time=600 -timeout=10

#include "StatementFiles.h"

#include "plStatementReaders.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_statements: %s\n", what);
    std::abort();
}

void writeSeed(const QString &dir, const char *name, char reader, const QByteArray &bytes)
{
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write(QByteArray(1, reader) + bytes);
}

int makeSeeds(const char *dir)
{
    using namespace StatementFiles;
    const QString d = QString::fromLocal8Bit(dir);
    QDir().mkpath(d);
    writeSeed(d, "ofx102", 'o', Ofx102(SampleTransactions()));
    writeSeed(d, "ofx211", 'o', Ofx211(SampleTransactions()));
    writeSeed(d, "qfx", 'o', Ofx102(SampleTransactions(), "USASCII", "1252", true));
    writeSeed(d, "qif", 'q',
              "!Account\nNCheque\nTBank\n^\n!Type:Bank\nD15/08/2024\nT-1,234.56\nPSHOP\n^\n"
              "!Type:CCard\nD8/16'24\nT5\nPREFUND\n^\n");
    writeSeed(d, "csv", 'c',
              "Date,Amount,Payee,Type\nPending,4.50,CAFE,debit\n12-Dec-2019,\"$1,045.00\",A,DR\n");
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i + 1 < *argc; ++i)
        if (std::strcmp((*argv)[i], "--make-seeds") == 0)
            std::exit(makeSeeds((*argv)[i + 1]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    StatementReadControl ctl;
    ctl.setStepLimit(16 * qint64(size) + 100000);
    try {
        switch (data[0] % 3) {
        case 0:
            (void)readOfxStatement(bytes, &ctl);
            break;
        case 1:
            (void)readQifStatement(bytes, DateOrder::Auto, &ctl);
            break;
        default: {
            CsvMapping m;
            m.dateCol = 1;
            m.amountCol = 2;
            m.payeeCol = 3;
            m.directionCol = 4;
            (void)readCsvStatement(bytes, m, &ctl);
            break;
        }
        }
    } catch (const StatementWorkExceeded &) {
        fail("more work than the file's size allows");
    } catch (const ImportError &e) {
        if (e.message().isEmpty())
            fail("refused without a message");
    }
    return 0;
}
