// The command lines of both programs: --help and --version without a display
// or books, mistakes answered with the usage, and the admin tool's commands
// each with its own options.

#include "plIniConfig.h"
#include "TestOracles.h"
#include "TestPrograms.h"
#include "TestBooks.h"

#include "plCrypt.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Run = ProgramRun;

// Runs one of the programs with a home of its own, so nothing it might do can
// reach the user's books, and with no display at all unless it is to have
// the off-screen one.
Run run(const QString &program, const QStringList &args, const QString &home,
        bool offscreen = false, bool runtimeDir = true)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With XDG_DATA_HOME gone, the child's data folder falls back to one under the HOME set below;
    // with no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, any attempt to open a window fails
    // instead of reaching the user's screen.
    for (const char *name :
         { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_RUNTIME_DIR" })
        env.remove(QLatin1String(name));
    // Only the cases that need the toolkit to parse its own options get the off-screen platform;
    // every other run stays without any display.
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    // Being static, this one folder is made on the first call, shared by every run in the process,
    // and removed when the test program exits.
    static QTemporaryDir runtime; // private to the user, as the toolkit wants it
    // Without one, as under cron, a service or su: where no one has logged in.
    if (runtimeDir)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Only the environment is set here; the other RunOptions keep their defaults.
    RunOptions o;
    o.env = env;
    return runProgram(program, args, o);
}

QString programPath(const QString &name)
{
    // Any name other than "purselog" selects the admin tool, so the data rows must spell the main
    // program exactly.
    return name == QLatin1String("purselog") ? QStringLiteral(PURSELOG_PROGRAM)
                                             : QStringLiteral(PURSELOG_ADMIN);
}

} // namespace

// Each slot starts the built programs as child processes and judges them only by exit code,
// standard output, standard error and the files they leave behind.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Each row of answers_data names a program, its arguments, the exit code expected and the
    // wanted standard output and error.
    void answers_data();
    void answers();
    void scrambleTakesADashedText();
    void adminCommandsOnBooks();
    void threeCreatesAtOnce();
    void sharedProgramFolderRefused();
    void reportMoneyInTheUsersLocale_data();
    void reportMoneyInTheUsersLocale();
    void adminSaysOnlyItsOwn_data();
    void adminSaysOnlyItsOwn();
    void manPagesListEveryCommandAndOption();

private:
    // One home folder is shared by every slot, so each run that checks it afterwards expects no
    // other slot to have written there either.
    QTemporaryDir m_home;
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>(
            "out"); // "=text": exactly; otherwise every line of it is in the output
    QTest::addColumn<QString>("err"); // every line of it is in the error output; "=": none

    // The version text is fixed when the test is built, so a --version answer must match the build
    // exactly, newline included.
    const QString version = QStringLiteral(PURSELOG_VERSION);
    QTest::newRow("purselog --version")
            << "purselog" << QStringList{ "--version" } << 0 << "=purselog " + version + "\n"
            << "=";
    QTest::newRow("purselog -v") << "purselog" << QStringList{ "-v" } << 0
                                 << "=purselog " + version + "\n"
                                 << "=";
    QTest::newRow("purselog --help")
            << "purselog" << QStringList{ "--help" } << 0
            << "Usage: \n[options]\n--version\n--help\n~/.local/share/purselog\nasks for the "
               "business name"
            << "=";
    QTest::newRow("purselog -h") << "purselog" << QStringList{ "-h" } << 0 << "--version"
                                 << "=";
    // The toolkit's own "-platform none" beside --version must not stop the version answer from
    // being printed alone.
    QTest::newRow("purselog --version beside other words")
            << "purselog" << QStringList{ "-platform", "none", "--version" } << 0
            << "=purselog " + version + "\n"
            << "=";
    QTest::newRow("admin --version") << "purselog-admin" << QStringList{ "--version" } << 0
                                     << "=purselog-admin " + version + "\n"
                                     << "=";
    QTest::newRow("admin --help") << "purselog-admin" << QStringList{ "--help" } << 0
                                  << "COMMAND\ncreate [--ini FILE]\nscramble TEXT\ngenerate "
                                     "--entries N\nreport KIND\nbackup --out FILE\n"
                                     "restore FILE\n~/.local/share/purselog"
                                  << "=";
    QTest::newRow("admin report --help")
            << "purselog-admin" << QStringList{ "report", "--help" } << 0
            << "report KIND\n--format <FORMAT>\n--out <FILE>\n--from <YYYY-MM-DD>\n--filter "
               "<TEXT>\n--ini <FILE>\naccount-list"
            << "=";
    QTest::newRow("admin create -h")
            << "purselog-admin" << QStringList{ "create", "-h" } << 0
            << "--company <TEXT>\n--data-version <TEXT>\n--demo\n--ini <FILE>"
            << "=";
    QTest::newRow("admin restore --help") << "purselog-admin" << QStringList{ "restore", "--help" }
                                          << 0 << "restore FILE\n--ini <FILE>"
                                          << "=";
    QTest::newRow("admin backup --help") << "purselog-admin" << QStringList{ "backup", "--help" }
                                         << 0 << "--out <FILE>\n--ini <FILE>"
                                         << "=";
    QTest::newRow("admin generate --help")
            << "purselog-admin" << QStringList{ "generate", "--help" } << 0
            << "--entries <N>\n--accounts <M>\n--seed <S>"
            << "=";
    QTest::newRow("admin scramble --help")
            << "purselog-admin" << QStringList{ "scramble", "--help" } << 0 << "scramble TEXT"
            << "=";
    QTest::newRow("admin import --help")
            << "purselog-admin" << QStringList{ "import", "--help" } << 0
            << "import FILE\n--format <ofx|qif|csv>\n--profile <NAME>\n--account <CODE>\n--method "
               "<TEXT>\n--dry-run\n"
               "--ini <FILE>\n--delimiter <C>\n--skip <N>\n--date-col <N>\n--date-order "
               "<dmy|mdy|ymd>\n--amount-col <N>\n"
               "--debit-col <N>\n--credit-col <N>\n--payee-col <N>\n--desc-col <N>\n--ref-col <N>\n"
               "--direction-col <N>\n--balance-col <N>\n--decimal-comma\n--negate\n"
               "--skip-refused\n--statement-account <ID>\n--all-accounts"
            << "=";
    QTest::newRow("admin export -h")
            << "purselog-admin" << QStringList{ "export", "-h" } << 0
            << "--format <csv|xlsx>\n--out <FILE>\n--from <YYYY-MM-DD>\n--to <YYYY-MM-DD>\n"
               "--type <TEXT>\n--filter <TEXT>\n--ini <FILE>"
            << "=";

    // Mistakes: the problem and the usage on the error output, nothing done.
    // The program sees them once the toolkit has taken its own options, which
    // needs a display: the off-screen one.
    QTest::newRow("purselog unknown option") << "purselog" << QStringList{ "--bogus" } << 2 << "="
                                             << "Unknown option 'bogus'\nUsage:";
    QTest::newRow("purselog stray word") << "purselog" << QStringList{ "books.fdb" } << 2 << "="
                                         << "unexpected argument \"books.fdb\"\nUsage:";
    QTest::newRow("admin without a command") << "purselog-admin" << QStringList{} << 2 << "="
                                             << "usage: purselog-admin";
    QTest::newRow("admin unknown command")
            << "purselog-admin" << QStringList{ "frobnicate" } << 2 << "="
            << "unknown command \"frobnicate\"";
    // Options belong to each command, so an option written before the command is refused as
    // unknown.
    QTest::newRow("admin option before the command")
            << "purselog-admin" << QStringList{ "--ini", "x.ini", "create" } << 2 << "="
            << "Unknown option 'ini'";
    // The error for a misspelt option also lists that command's own options, such as --company for
    // create.
    QTest::newRow("create unknown option")
            << "purselog-admin" << QStringList{ "create", "--compnay", "X" } << 2 << "="
            << "Unknown option 'compnay'\n--company <TEXT>";
    QTest::newRow("create stray word")
            << "purselog-admin" << QStringList{ "create", "X CO" } << 2 << "="
            << "unexpected argument \"X CO\"";
    QTest::newRow("backup without --out") << "purselog-admin" << QStringList{ "backup" } << 2 << "="
                                          << "usage: purselog-admin backup --out FILE";
    QTest::newRow("backup --out without its value")
            << "purselog-admin" << QStringList{ "backup", "--out" } << 2 << "="
            << "Missing value after '--out'";
    QTest::newRow("restore of two archives")
            << "purselog-admin" << QStringList{ "restore", "a.zip", "b.zip" } << 2 << "="
            << "unexpected argument \"b.zip\"";
    // A report needs --out even when its kind and format are valid.
    QTest::newRow("report without --out")
            << "purselog-admin" << QStringList{ "report", "journal", "--format", "pdf" } << 2 << "="
            << "--out names the file to write";
    QTest::newRow("report of an unknown kind")
            << "purselog-admin"
            << QStringList{ "report", "ledger", "--format", "pdf", "--out", "x.pdf" } << 2 << "="
            << "unknown report kind ledger";
    QTest::newRow("report with a bad date")
            << "purselog-admin" << QStringList{ "report", "gst",   "--format", "pdf",
                                                "--out",  "x.pdf", "--from",   "1/2/2024" }
            << 2 << "="
            << "--from must be a date written YYYY-MM-DD";
    QTest::newRow("import without a file")
            << "purselog-admin" << QStringList{ "import" } << 2 << "="
            << "name one statement file\nusage: purselog-admin import FILE";
    QTest::newRow("import of two files")
            << "purselog-admin" << QStringList{ "import", "a.ofx", "b.ofx" } << 2 << "="
            << "unexpected argument \"b.ofx\"";
    QTest::newRow("import unknown option")
            << "purselog-admin" << QStringList{ "import", "a.ofx", "--colour" } << 2 << "="
            << "Unknown option 'colour'\n--date-col <N>";
    QTest::newRow("export stray word")
            << "purselog-admin" << QStringList{ "export", "journal" } << 2 << "="
            << "unexpected argument \"journal\"";
    QTest::newRow("export --out without its value")
            << "purselog-admin" << QStringList{ "export", "--format", "csv", "--out" } << 2 << "="
            << "Missing value after '--out'";
    // A count that is not a number gets the general usage rather than a message naming the option.
    QTest::newRow("generate without a count")
            << "purselog-admin" << QStringList{ "generate", "--entries", "many" } << 2 << "="
            << "usage: purselog-admin";
}

// answers() runs one row, checks the exit code first (printing both outputs on failure), then
// checks standard output and standard error by the same rules.
void TestCommandLine::answers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QVERIFY(m_home.isValid());
    // Only the main program's mistake rows (code 2) get the off-screen display, because those
    // errors appear only after the toolkit has taken its options.
    const bool offscreen = program == QLatin1String("purselog") && code == 2;
    const Run r = run(programPath(program), args, m_home.path(), offscreen);
    QVERIFY2(r.code == code,
             qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(r.code).arg(r.out, r.err)));
    // The pairs are built by value, so each loop compares the expected text of one stream with
    // what that stream printed.
    for (const auto &[expected, got] : { std::pair{ out, r.out }, std::pair{ err, r.err } }) {
        // A leading '=' asks for an exact match of the rest, so "=" alone demands an empty stream.
        if (expected.startsWith(QLatin1Char('='))) {
            QCOMPARE(got, expected.mid(1));
            continue;
        }
        // Without '=', each line of the expected text must appear somewhere in the output, in any
        // order; an empty line matches anything.
        for (const QString &line : expected.split(QLatin1Char('\n')))
            QVERIFY2(got.contains(line),
                     qPrintable(QStringLiteral("\"%1\" not in:\n%2").arg(line, got)));
    }
    // Nothing was made in the home of the run.
    QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// Three runs of scramble: "-secret" as it is, "-secret" after "--", and "secret" without the dash.
void TestCommandLine::scrambleTakesADashedText()
{
    // A password may start with a dash: it is scrambled, not taken for an option.
    const Run dashed =
            run(QStringLiteral(PURSELOG_ADMIN),
                { QStringLiteral("scramble"), QStringLiteral("-secret") }, m_home.path());
    const Run separated =
            run(QStringLiteral(PURSELOG_ADMIN),
                { QStringLiteral("scramble"), QStringLiteral("--"), QStringLiteral("-secret") },
                m_home.path());
    const Run plain = run(QStringLiteral(PURSELOG_ADMIN),
                          { QStringLiteral("scramble"), QStringLiteral("secret") }, m_home.path());
    // All three must succeed; a dashed argument taken for an option would fail with exit code 2
    // instead.
    QCOMPARE(dashed.code, 0);
    QCOMPARE(separated.code, 0);
    QCOMPARE(plain.code, 0);
    QVERIFY(!dashed.out.trimmed().isEmpty());
    // The same text with and without "--" must give the same output, and it must differ from the
    // output for the undashed word, which shows the dash was kept in the text.
    QCOMPARE(dashed.out, separated.out);
    QVERIFY(dashed.out != plain.out);
}

void TestCommandLine::adminCommandsOnBooks()
{
    // create --demo, generate, report and scramble on real books of their own.
    GlobalsSnapshot keep;
    // Each slot that makes books writes its own INI into a fresh temporary folder, so those books
    // never touch the shared home.
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/purselog.ini");
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[FIREBIRD]\nFBPath=./\nFBData=books.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
    }
    const QString admin = QStringLiteral(PURSELOG_ADMIN);
    // Reading the date before and after the create brackets the run, so the date checks hold even
    // if the run crosses midnight.
    const QDate before = QDate::currentDate();
    Run r = run(admin,
                { QStringLiteral("create"), QStringLiteral("--ini"), ini,
                  QStringLiteral("--company"), QStringLiteral("HARBOUR TEST CO"),
                  QStringLiteral("--demo") },
                m_home.path());
    const QDate after = QDate::currentDate();
    QVERIFY2(r.code == 0, qPrintable(r.err));

    loadIniConfigFrom(ini);
    // Each call opens its own connection from the loaded INI settings and returns the first column
    // of the first row as text, or an empty string when there is no row.
    auto scalar = [](const QString &sql) {
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        TIBOQuery q(&db);
        q.setSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.store()->textValue(0, 0);
    };
    // The demo books must hold the given company together with the demo owner's name and state in
    // the settings row with pid 1.
    QCOMPARE(scalar(QStringLiteral(
                     "select company || '|' || name || '|' || state from settings where pid = 1")),
             QStringLiteral("HARBOUR TEST CO|SAM CITIZEN|NSW"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from accounts")), QStringLiteral("13"));
    const int demo = scalar(QStringLiteral("select count(*) from purselog")).toInt();
    // A year of weekdays up to the day it ran: some entries on most of them.
    QVERIFY2(demo > 50 && demo < 2 * 261, qPrintable(QString::number(demo)));
    // Firebird's weekday counts Sunday as 0 and Saturday as 6, so this count of weekend entries
    // must be zero.
    QCOMPARE(scalar(QStringLiteral("select count(*) from purselog where extract(weekday from "
                                   "jrnldate) in (0, 6)")),
             QStringLiteral("0"));
    const QDate last = QDate::fromString(
            scalar(QStringLiteral("select max(jrnldate) from purselog")), Qt::ISODate);
    const QDate first = QDate::fromString(
            scalar(QStringLiteral("select min(jrnldate) from purselog")), Qt::ISODate);
    // Counting today, 364 days back spans a year of 365 days; the last entry may not fall after
    // the day the create ended.
    QVERIFY2(last <= after && first >= before.addDays(-364),
             qPrintable(first.toString() + last.toString()));
    // Every journal entry must name an account that exists.
    QCOMPARE(scalar(QStringLiteral(
                     "select count(*) from purselog p where not exists "
                     "(select 1 from accounts a where a.accountcode = p.accountcode)")),
             QStringLiteral("0"));
    // Every calculated GST is the worked-out eleventh.
    {
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        TIBOQuery q(&db);
        q.setSQL(QStringLiteral("select amount, gst, includesgst from purselog"));
        q.Open();
        int checked = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            // For each entry, the stored GST must equal what gstOfInclusive gives for the amount
            // when INCLUDESGST is non-zero, and zero otherwise, compared at four decimal places.
            const Money amount = q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency();
            const Money gst = q.FieldByName(QStringLiteral("GST")).AsCurrency();
            const Money want = q.FieldByName(QStringLiteral("INCLUDESGST")).AsInteger()
                    ? gstOfInclusive(amount.raw())
                    : Money();
            QCOMPARE(gst.toString(4), want.toString(4));
            ++checked;
        }
        // Matching the count of rows checked with the demo count shows the loop visited every
        // entry.
        QCOMPARE(checked, demo);
    }

    // generate runs on the same books with a fixed seed; it adds 25 entries, and the account count
    // goes from 13 to 15, so --accounts gives the total wanted rather than a number to add.
    r = run(admin,
            { QStringLiteral("generate"), QStringLiteral("--entries"), QStringLiteral("25"),
              QStringLiteral("--accounts"), QStringLiteral("15"), QStringLiteral("--seed"),
              QStringLiteral("7"), QStringLiteral("--ini"), ini },
            m_home.path());
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(scalar(QStringLiteral("select count(*) from purselog")).toInt(), demo + 25);
    QCOMPARE(scalar(QStringLiteral("select count(*) from accounts")), QStringLiteral("15"));

    const QString pdf = dir.path() + QStringLiteral("/accounts.pdf");
    r = run(admin,
            { QStringLiteral("report"), QStringLiteral("account-list"), QStringLiteral("--format"),
              QStringLiteral("pdf"), QStringLiteral("--out"), pdf, QStringLiteral("--ini"), ini },
            m_home.path());
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The external pdftotext tool turns the PDF into text on its standard output ("-"), keeping
    // the layout, so the report's lines can be searched.
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    // A minute is allowed for the conversion; past it, the test fails.
    QVERIFY(text.waitForFinished(60000));
    const QString listed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *line :
         { "INCOME - CONSULTING SERVICES", "TRAVEL & ACCOMMODATION", "HARBOUR TEST CO" })
        QVERIFY2(listed.contains(QLatin1String(line)),
                 qPrintable(QLatin1String(line) + QStringLiteral(" not in:\n") + listed));

    // The scrambled form of a known password, as an INI's FBPassw holds it.
    r = run(admin, { QStringLiteral("scramble"), QStringLiteral("secret") }, m_home.path());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("N%aV%o\n"));
    QCOMPARE(KRVDecrypt(r.out.trimmed()), QStringLiteral("secret"));
    // Nothing was made in the home of the runs.
    QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The three processes share one HOME and no XDG_DATA_HOME, so all of them aim at the same default
// data folder under that home.
void TestCommandLine::threeCreatesAtOnce()
{
    // Three first creates in one data folder, started together: one set of
    // books, made by the one that says "created"; the other two say the books
    // already exist, and their business names are not silently dropped.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("HOME"), home.path());
    // All three are started before any is waited for, so the creates run at the same time.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 1; i <= 3; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(PURSELOG_ADMIN),
                 { QStringLiteral("create"), QStringLiteral("--company"),
                   QStringLiteral("RACER %1").arg(i) });
        runs.push_back(std::move(p));
    }
    QStringList winners;
    int refused = 0;
    for (int i = 0; i < 3; ++i) {
        QProcess &p = *runs[size_t(i)];
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Exit code 0 counts as the maker of the books and must print "created "; i + 1 matches
        // the number in the RACER name that process was started with.
        if (p.exitCode() == 0) {
            QVERIFY2(out.startsWith(QStringLiteral("created ")), qPrintable(out + err));
            winners << QStringLiteral("RACER %1").arg(i + 1);
        } else {
            // A refused create must exit with 1, give the already-exists message and never claim
            // "created".
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.contains(QStringLiteral("already exists; it is never overwritten")),
                     qPrintable(err));
            QVERIFY2(!out.contains(QStringLiteral("created")), qPrintable(out));
            ++refused;
        }
    }
    QCOMPARE(winners.size(), 1);
    QCOMPARE(refused, 2);
    // The books are opened directly in the default data folder to check that the company stored is
    // the one from the process that won.
    const QString folder = home.path() + QStringLiteral("/.local/share/purselog/");
    ConnectionParams p;
    p.local = true;
    p.databaseName = p.path = folder + QStringLiteral("purselog.fdb");
    p.user = QStringLiteral("SYSDBA");
    TIBODatabase db;
    db.setParams(p);
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select company from settings"));
    q.Open();
    QCOMPARE(q.store()->textValue(0, 0), winners.first());
    // The data folder made by the winner must not be readable or writable by group or others.
    QCOMPARE(
            QFileInfo(folder).permissions()
                    & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther),
            QFile::Permissions());
}

// After a normal create, the folder is opened to everyone, and backup, export and restore must
// each stop with exit code 1 and name the folder and its mode.
void TestCommandLine::sharedProgramFolderRefused()
{
    // Books in a folder anyone can write to: every command refuses to work
    // there and says why, before it reads or changes anything.
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/purselog.ini");
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[FIREBIRD]\nFBPath=./\nFBData=books.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
    }
    const QString admin = QStringLiteral(PURSELOG_ADMIN);
    QCOMPARE(run(admin, { QStringLiteral("create"), QStringLiteral("--ini"), ini }, m_home.path())
                     .code,
             0);
    // In Qt's flags 0x7777 sets read, write and execute for owner, user, group and others, which
    // is mode 0777.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    for (const QStringList &command :
         { QStringList{ QStringLiteral("backup"), QStringLiteral("--out"),
                        dir.path() + QStringLiteral("/b.zip") },
           QStringList{ QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                        QStringLiteral("--out"), dir.path() + QStringLiteral("/j.csv") },
           QStringList{ QStringLiteral("restore"), dir.path() + QStringLiteral("/b.zip") } }) {
        const Run r =
                run(admin, command + QStringList{ QStringLiteral("--ini"), ini }, m_home.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The program folder %1 can be written by other "
                                               "users (mode 0777)")
                                        .arg(QDir::toNativeSeparators(dir.path()))),
                 qPrintable(r.err));
    }
    // Only the books and the INI may remain, which shows no backup archive or CSV export was
    // written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{ QStringLiteral("books.fdb"), QStringLiteral("purselog.ini") }));
    // 0x7700 keeps read, write and execute for owner and user only, mode 0700, which puts the
    // folder back to owner-only before it is removed.
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7700));
}

// Each row gives the LC_ALL of one run, the report kind, how the total of 110.00 must be written,
// and a text that must not appear.
void TestCommandLine::reportMoneyInTheUsersLocale_data()
{
    // The tests themselves run under C; here another locale is the point.
    // The journal prints a dollar sign before its totals with the user's
    // decimal separator; the GST summary prints the system's currency format.
    QTest::addColumn<QString>("locale"); // LC_ALL of the run
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("amount"); // how the total of 110.00 is written in the report
    QTest::addColumn<QString>("foreign"); // a text that must not appear
    QTest::newRow("journal, C") << "C.UTF-8"
                                << "journal"
                                << "$110.00"
                                << "110,00";
    QTest::newRow("journal, German") << "de_DE.UTF-8"
                                     << "journal"
                                     << "$110,00"
                                     << "110.00";
    QTest::newRow("GST summary, C: Australian dollars") << "C.UTF-8"
                                                        << "gst"
                                                        << "$110.00"
                                                        << "\u20ac";
    QTest::newRow("GST summary, German: euros") << "de_DE.UTF-8"
                                                << "gst"
                                                << "110,00\u00a0\u20ac"
                                                << "$";
}

void TestCommandLine::reportMoneyInTheUsersLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, kind);
    QFETCH(QString, amount);
    QFETCH(QString, foreign);
    // The books hold one account and one entry of 110.00 with 10.00 GST inside the month the
    // report covers; closing the connection before the child runs leaves the database file to the
    // child.
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TestBooks::Entry e;
    e.date = QDate(2024, 3, 5);
    e.amount = QStringLiteral("110.00");
    e.gst = QStringLiteral("10.00");
    books.addEntry(e);
    books.closeDb();
    const QString html = books.dir() + QStringLiteral("journal.html");
    // Unlike run(), this keeps the rest of the system environment and removes only DISPLAY, so the
    // locale chosen here reaches the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.remove(QStringLiteral("DISPLAY"));
    RunOptions o;
    o.env = env;
    const Run r = runProgram(
            QStringLiteral(PURSELOG_ADMIN),
            { QStringLiteral("report"), kind, QStringLiteral("--format"), QStringLiteral("html"),
              QStringLiteral("--out"), html, QStringLiteral("--from"), QStringLiteral("2024-03-01"),
              QStringLiteral("--to"), QStringLiteral("2024-03-31"), QStringLiteral("--ini"),
              books.dir() + QStringLiteral("purselog.ini") },
            o);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile f(html);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    // The HTML may write the non-breaking space and the euro sign as named or numeric entities, so
    // both forms are turned into the characters before searching.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral("\u00a0"))
            .replace(QStringLiteral("&#160;"), QStringLiteral("\u00a0"));
    text.replace(QStringLiteral("&euro;"), QStringLiteral("\u20ac"))
            .replace(QStringLiteral("&#8364;"), QStringLiteral("\u20ac"));
    // linesWith only builds the failure message: the trimmed lines that contain the searched text.
    auto linesWith = [&text](const QString &what) {
        QStringList l;
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.contains(what))
                l << line.trimmed();
        return l.join(QLatin1Char('\n'));
    };
    QVERIFY2(text.contains(amount), qPrintable(linesWith(QStringLiteral("110"))));
    QVERIFY2(!text.contains(foreign), qPrintable(linesWith(foreign)));
}

// This makes a main() that runs every slot of the class with a non-GUI application; the slots
// defined below it are still found through moc.
QTEST_GUILESS_MAIN(TestCommandLine)
// The admin tool writes nothing on the error output but its own messages,
// also where no one has logged in (no XDG_RUNTIME_DIR): its commands' output
// is read by scripts and by people.
void TestCommandLine::adminSaysOnlyItsOwn_data()
{
    // {ini} and {dir} in the arguments are replaced per run with the INI path and the temporary
    // folder path.
    QTest::addColumn<QStringList>("args"); // {ini} and {dir} stand for the books' INI and folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err"); // empty: nothing at all
    QTest::newRow("report") << QStringList{ "report", "account-list",   "--format", "pdf",
                                            "--out",  "{dir}/list.pdf", "--ini",    "{ini}" }
                            << 0 << "";
    QTest::newRow("BAS report as HTML")
            << QStringList{ "report",         "bas",   "--format", "html", "--out",
                            "{dir}/bas.html", "--ini", "{ini}" }
            << 0 << "";
    QTest::newRow("export") << QStringList{
        "export", "--format", "xlsx", "--out", "{dir}/journal.xlsx", "--ini", "{ini}"
    } << 0 << "";
    QTest::newRow("backup") << QStringList{ "backup", "--out", "{dir}/backup.zip", "--ini",
                                            "{ini}" }
                            << 0 << "";
    QTest::newRow("scramble") << QStringList{ "scramble", "secret" } << 0 << "";
    // With a missing INI the run must fail with code 1, and every line it writes must start with
    // the tool's own prefix.
    QTest::newRow("a report that fails: only its reason")
            << QStringList{ "report", "journal",     "--format", "pdf",
                            "--out",  "{dir}/x.pdf", "--ini",    "{dir}/missing.ini" }
            << 1 << "purselog-admin: ";
}

void TestCommandLine::adminSaysOnlyItsOwn()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/purselog.ini");
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[FIREBIRD]\nFBPath=./\nFBData=books.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
    }
    const QString admin = QStringLiteral(PURSELOG_ADMIN);
    // The false, false runs have no display and no XDG_RUNTIME_DIR, as where no one has logged in;
    // even making the books must write nothing on the error output.
    const Run made = run(admin, { QStringLiteral("create"), QStringLiteral("--ini"), ini },
                         m_home.path(), false, false);
    QVERIFY2(made.code == 0 && made.err.isEmpty(), qPrintable(made.err));
    // The placeholders are replaced in the fetched copy of the arguments, so the data row itself
    // is left as it was.
    for (QString &a : args)
        a.replace(QLatin1String("{ini}"), ini).replace(QLatin1String("{dir}"), dir.path());
    const Run r = run(admin, args, m_home.path(), false, false);
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
    // An empty expected text means the error output must be empty, not just free of foreign lines.
    if (err.isEmpty()) {
        QCOMPARE(r.err, QString());
    } else {
        // Every line is one of the tool's own.
        for (const QString &line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(err) || line.startsWith(QLatin1Char('-')), qPrintable(r.err));
        // A line naming XDG_RUNTIME_DIR would come from the toolkit, not from the tool.
        QVERIFY(!r.err.contains(QLatin1String("XDG_RUNTIME_DIR")));
    }
}

// The manual pages list every command and option the programs have, as
// their --help tells them.
void TestCommandLine::manPagesListEveryCommandAndOption()
{
    // page() reads one manual page from the install folder, or gives an empty string if the file
    // cannot be opened, which fails the check that follows.
    auto page = [](const char *name) {
        QFile f(QStringLiteral(PURSELOG_MAN_DIR "/%1.1").arg(QLatin1String(name)));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // Fonts off, minus signs as typed.
        return QString::fromUtf8(f.readAll())
                .remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")))
                .replace(QLatin1String("\\-"), QLatin1String("-"));
    };
    const QString adminPage = page("purselog-admin");
    const QString programPage = page("purselog");
    QVERIFY(!adminPage.isEmpty() && !programPage.isEmpty());
    // optionsOf() takes every "--word" after the first "Options:" in a help text, each listed
    // once.
    auto optionsOf = [](const QString &help) {
        QStringList out;
        const QString options = help.section(QLatin1String("Options:"), 1);
        static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
        for (auto it = option.globalMatch(options); it.hasNext();)
            out << it.next().captured(0);
        out.removeDuplicates();
        return out;
    };

    const Run help =
            run(QStringLiteral(PURSELOG_ADMIN), { QStringLiteral("--help") }, m_home.path());
    QCOMPARE(help.code, 0);
    QStringList commands;
    // The command names are read from the help's "Commands (" section up to the first blank line,
    // one per line indented by two spaces.
    const QString listed =
            help.out.section(QLatin1String("Commands ("), 1).section(QLatin1String("\n\n"), 0, 0);
    static const QRegularExpression command(QStringLiteral("^  ([a-z]+)\\b"),
                                            QRegularExpression::MultilineOption);
    for (auto it = command.globalMatch(listed); it.hasNext();)
        commands << it.next().captured(1);
    // At least eight commands must be found, which guards against a parse that finds too few and
    // so checks too little.
    QVERIFY2(commands.size() >= 8, qPrintable(help.out));
    for (const QString &o : optionsOf(help.out))
        QVERIFY2(adminPage.contains(o), qPrintable(o));
    for (const QString &c : commands) {
        // Each command must have its own ".B name" line in the admin page, and each option in that
        // command's own --help must appear somewhere in the page.
        QVERIFY2(adminPage.contains(QRegularExpression(QStringLiteral("\n\\.B %1\\b").arg(c))),
                 qPrintable(QStringLiteral("the command %1").arg(c)));
        const Run own =
                run(QStringLiteral(PURSELOG_ADMIN), { c, QStringLiteral("--help") }, m_home.path());
        QCOMPARE(own.code, 0);
        for (const QString &o : optionsOf(own.out))
            QVERIFY2(adminPage.contains(o), qPrintable(c + QLatin1Char(' ') + o));
    }
    // Every kind of report.
    const QString kinds =
            help.out.section(QLatin1String("KIND: "), 1).section(QLatin1Char('\n'), 0, 0);
    for (const QString &k : kinds.split(QStringLiteral(", ")))
        QVERIFY2(adminPage.contains(k.trimmed()), qPrintable(k));

    // The main program's options from its --help must appear in its own manual page.
    const Run program =
            run(QStringLiteral(PURSELOG_PROGRAM), { QStringLiteral("--help") }, m_home.path());
    QCOMPARE(program.code, 0);
    for (const QString &o : optionsOf(program.out))
        QVERIFY2(programPage.contains(o), qPrintable(o));
}

#include "test_command_line.moc"
