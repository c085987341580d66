// Where the books live and the first start in the user's data folder: the
// real dialog driven through its controls, real embedded books.

#include "plProgramFolder.h"
#include "TestSupport.h"

#include "plApplication.h"
#include "plCheckedSaveFile.h"
#include "plFirstRun.h"
#include "plMain.h"
#include "plUserBooks.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // A failed open records the failure and returns from this helper only; the calling test goes
    // on running.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

// Every file and folder below `dir`, relative, sorted.
QStringList tree(const QString &dir)
{
    QStringList out;
    // Hidden and system entries are included so that the before-and-after comparisons of the
    // temporary root miss nothing that the code under test leaves behind.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // Sorting makes a comparison independent of the order in which the iterator walks the folders.
    out.sort();
    return out;
}

// The settings row of the books in `folder`, read on a connection of the test's own.
QString booksValue(const QString &folder, const QString &sql)
{
    ConnectionParams p;
    // The file name is appended directly, so `folder` must already end in a slash, as m_folder
    // does.
    p.databaseName = p.path = folder + QStringLiteral("purselog.fdb");
    p.user = QStringLiteral("SYSDBA");
    TIBODatabase db;
    db.setParams(p);
    TIBOQuery q(&db);
    q.setSQL(sql);
    q.Open();
    // Only the first column of the first row is returned, and an empty string when the query gives
    // no row.
    return q.IsEmpty() ? QString() : q.store()->textValue(0, 0);
}

// The dialog the first start shows, answered from inside its own exec().
void answerFirstRun(std::function<void(FirstRunDialog *)> act, bool *seen = nullptr)
{
    WhenModal([act, seen](QWidget *w) {
        auto *dlg = qobject_cast<FirstRunDialog *>(w);
        // `seen` records whether the modal window was the first-run dialog at all, so a test can
        // tell "never shown" apart from "shown and answered".
        if (seen)
            *seen = dlg != nullptr;
        if (!dlg) {
            qWarning("the modal window is not the first-run dialog: %s",
                     w->metaObject()->className());
            // Any other dialog is rejected so that its exec() returns and the test does not hang
            // waiting on it.
            if (auto *other = qobject_cast<QDialog *>(w))
                other->reject();
            return;
        }
        act(dlg);
    });
}

// A window that must not come: turned away, and remembered.
class NoDialogExpected
{
public:
    NoDialogExpected()
    {
        // The timer polls every 5 ms for an active modal QDialog for as long as this object lives;
        // rejecting it lets the code under test carry on, and `came` keeps the evidence.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                came = true;
                d->reject();
            }
        });
        m_timer.start();
    }
    bool came = false;

private:
    QTimer m_timer;
};

mode_t modeOf(const QString &path)
{
    struct stat st;
    // The mode is masked to 07777 so that the sticky, setuid and setgid bits count, as in 01777;
    // when stat fails the result is all ones, which no expected mode equals.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// This is the exact INI that a first start is expected to write; the tests also use it as the
// content of fake INI files.
const QByteArray kUserBooksIni =
        "[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBServer=localhost\nFBName=SYSDBA\n"
        "FBPassw=\nFBPort=3050\nFBProtocol=LOCAL\n";

} // namespace

class TestFirstRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void programFolderChoice_data();
    void programFolderChoice();
    void userDataFolder_data();
    void userDataFolder();
    void applicationNamesGiveTheDataFolder();
    void cancelMakesNothing();
    void typedNameMakesEmptyBooks();
    void secondStartDoesNotAsk();
    void blankNameCannotBeSaved_data();
    void blankNameCannotBeSaved();
    void booksWithoutIniAreKept();
    void failureLeavesNothingNew_data();
    void failureLeavesNothingNew();
    void folderOfOthersRefused_data();
    void folderOfOthersRefused();
    void anotherStartGotThereFirst();
    void sharedProgramFolderRefusedAtStart();

private:
    // Owning the temporary directory means that resetting the pointer deletes the folder and
    // everything the test made in it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_folder; // the data folder of this test, not yet made
};

void TestFirstRun::init()
{
    // Each test function, and each data row of it, gets its own fresh temporary root, because init
    // runs before every one of them.
    m_tmp = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                            + QStringLiteral("/purselog-firstrun-XXXXXX"));
    m_folder = m_tmp->path() + QStringLiteral("/share/purselog/");
    // The code under test is pointed at m_folder instead of the user's real data folder, and that
    // folder does not exist yet when the test begins.
    setStartDirOverride(m_folder);
}

void TestFirstRun::cleanup()
{
    // The override is cleared before the temporary root is deleted, so no later code is left
    // looking at a removed folder.
    setStartDirOverride(QString());
    m_tmp.reset();
}

void TestFirstRun::programFolderChoice_data()
{
    QTest::addColumn<QString>("beside"); // what sits beside the program as purselog.ini
    QTest::addColumn<bool>("portable");
    // Any entry called purselog.ini beside the program selects the program folder: a file, an
    // empty file, a folder, or a link to nowhere.
    QTest::newRow("an INI") << "file" << true;
    QTest::newRow("an empty INI") << "empty" << true;
    QTest::newRow("a folder of that name") << "folder" << true;
    QTest::newRow("a link to nowhere") << "dangling link" << true;
    // With nothing beside the program, or only a similar name such as purselog.ini.bak, the user
    // data folder is chosen instead.
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("another name") << "other" << false;
}

void TestFirstRun::programFolderChoice()
{
    QFETCH(QString, beside);
    QFETCH(bool, portable);
    const QString bin = m_tmp->path() + QStringLiteral("/bin");
    const QString data = m_tmp->path() + QStringLiteral("/data/purselog");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(data));
    writeFile(data + QStringLiteral("/purselog.ini"), kUserBooksIni); // never what decides
    const QString ini = bin + QStringLiteral("/purselog.ini");
    if (beside == QLatin1String("file"))
        writeFile(ini, kUserBooksIni);
    else if (beside == QLatin1String("empty"))
        writeFile(ini, QByteArray());
    else if (beside == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(ini));
    else if (beside == QLatin1String("dangling link"))
        QVERIFY(QFile::link(m_tmp->path() + QStringLiteral("/gone.ini"), ini));
    else if (beside == QLatin1String("other"))
        writeFile(bin + QStringLiteral("/purselog.ini.bak"), kUserBooksIni);
    // Either way, the chosen folder is returned with a trailing slash added.
    QCOMPARE(chooseProgramFolder(bin, data),
             portable ? bin + QLatin1Char('/') : data + QLatin1Char('/'));
}

void TestFirstRun::userDataFolder_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("xdg"); // "-": not set
    QTest::addColumn<QString>("expected");
    // These rows expect a trailing slash in XDG_DATA_HOME not to be doubled, and a relative or
    // empty value to fall back to HOME/.local/share.
    QTest::newRow("no XDG_DATA_HOME") << "/home/ann"
                                      << "-"
                                      << "/home/ann/.local/share/purselog/";
    QTest::newRow("XDG_DATA_HOME") << "/home/ann"
                                   << "/srv/ann-data"
                                   << "/srv/ann-data/purselog/";
    QTest::newRow("XDG_DATA_HOME with a slash") << "/home/ann"
                                                << "/srv/ann-data/"
                                                << "/srv/ann-data/purselog/";
    QTest::newRow("a relative XDG_DATA_HOME is ignored") << "/home/bob"
                                                         << "data"
                                                         << "/home/bob/.local/share/purselog/";
    QTest::newRow("an empty XDG_DATA_HOME") << "/home/bob"
                                            << ""
                                            << "/home/bob/.local/share/purselog/";
}

void TestFirstRun::userDataFolder()
{
    QFETCH(QString, home);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    // Both the value and whether XDG_DATA_HOME was set are saved, because restoring an unset
    // variable as an empty one would be a different environment.
    const QByteArray oldHome = qgetenv("HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.toUtf8());
    if (xdg == QLatin1String("-"))
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdg.toUtf8());
    // The leading `::` calls the free function, not this test slot of the same name.
    const QString got = ::userDataFolder();
    // The environment is restored before QCOMPARE, because a failing compare returns from the slot
    // and would leave HOME changed for later tests.
    qputenv("HOME", oldHome);
    if (hadXdg)
        qputenv("XDG_DATA_HOME", oldXdg);
    else
        qunsetenv("XDG_DATA_HOME");
    QCOMPARE(got, expected);
}

void TestFirstRun::applicationNamesGiveTheDataFolder()
{
    // Qt's own idea of the application's data folder is the same folder.
    const QString oldName = QCoreApplication::applicationName();
    const QString oldOrg = QCoreApplication::organizationName();
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is pointed at the temporary root, so the folder Qt reports should be that root
    // plus /purselog.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp->path()));
    SetApplicationNames();
    const QString qtFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The names and environment are put back before the compare for the same reason as in
    // userDataFolder.
    QCoreApplication::setApplicationName(oldName);
    QCoreApplication::setOrganizationName(oldOrg);
    qputenv("XDG_DATA_HOME", oldXdg);
    // writableLocation gives no trailing slash, so one is added to match the form the program
    // uses.
    QCOMPARE(qtFolder + QLatin1Char('/'), m_tmp->path() + QStringLiteral("/purselog/"));
}

void TestFirstRun::cancelMakesNothing()
{
    // The responder collects the message boxes shown while it lives; `calls`, errorCount and
    // lastMessage are read from it afterwards.
    MsgResponder msg;
    bool seen = false;
    answerFirstRun(
            [](FirstRunDialog *d) {
                // A name is typed before Cancel, so cancelling is tested with input in the field
                // and not just on an empty form.
                QTest::keyClicks(d->editCompany, QStringLiteral("Never Made Pty Ltd"));
                QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
            },
            &seen);
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Cancelled);
    QVERIFY(seen);
    QVERIFY(!QFileInfo::exists(m_folder));
    // The whole temporary root stays empty: not even the share folder above the data folder was
    // made.
    QCOMPARE(tree(m_tmp->path()), QStringList());
    QCOMPARE(msg.calls.size(), 0);
}

void TestFirstRun::typedNameMakesEmptyBooks()
{
    MsgResponder msg;
    QString shownFolder;
    answerFirstRun([&shownFolder](FirstRunDialog *d) {
        shownFolder = child<QLabel>(d, "labelFolder")->text();
        d->editCompany->setFocus();
        // The padded, mixed-case name is expected back trimmed and upper-cased, as "ACME TRADERS &
        // SONS".
        QTest::keyClicks(d->editCompany, QStringLiteral("  Acme Traders & Sons "));
        QTest::keyClick(d->editCompany, Qt::Key_Return); // the OK button is the default
    });
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Ready);
    QCOMPARE(msg.calls.size(), 0);
    // The label shows the folder without its trailing slash.
    QCOMPARE(shownFolder, m_tmp->path() + QStringLiteral("/share/purselog"));
    // Exactly three entries are made, a backups folder among them, and nothing else.
    QCOMPARE(tree(m_folder),
             (QStringList{ QStringLiteral("backups"), QStringLiteral("purselog.fdb"),
                           QStringLiteral("purselog.ini") }));
    QCOMPARE(readAll(m_folder + QStringLiteral("purselog.ini")), kUserBooksIni);
    // The folder and the INI with its password are the user's alone.
    QCOMPARE(modeOf(m_folder), mode_t(0700));
    QCOMPARE(modeOf(m_folder + QStringLiteral("purselog.ini")), mode_t(0600));
    // Reading through a separate connection checks what is really stored in the file and not what
    // the program keeps in memory.
    QCOMPARE(booksValue(m_folder, QStringLiteral("select company from settings")),
             QStringLiteral("ACME TRADERS & SONS"));
    QCOMPARE(booksValue(m_folder, QStringLiteral("select count(*) from settings")),
             QStringLiteral("1"));
    QCOMPARE(booksValue(m_folder, QStringLiteral("select count(*) from purselog")),
             QStringLiteral("0"));
    QCOMPARE(booksValue(m_folder, QStringLiteral("select count(*) from accounts")),
             QStringLiteral("0"));

    // The main window opens them.
    Tmain w;
    // The main window must start on the prepared books, with sStartDir being the same data folder.
    QVERIFY(w.startupCompleted());
    QCOMPARE(sStartDir, m_folder);
    // The window title is built from the stored, upper-cased company name.
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - ACME TRADERS & SONS"));
    QCOMPARE(msg.errorCount(), 0);
}

void TestFirstRun::secondStartDoesNotAsk()
{
    answerFirstRun([](FirstRunDialog *d) {
        QTest::keyClicks(d->editCompany, QStringLiteral("first"));
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    });
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Ready);
    const QByteArray ini = readAll(m_folder + QStringLiteral("purselog.ini"));
    // The modification time of the books is taken so the test can show that the second start does
    // not rewrite them.
    const QDateTime booksTime = QFileInfo(m_folder + QStringLiteral("purselog.fdb")).lastModified();

    // On the second start any dialog at all would be rejected and recorded in `came`.
    NoDialogExpected none;
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Ready);
    QVERIFY(!none.came);
    QCOMPARE(readAll(m_folder + QStringLiteral("purselog.ini")), ini);
    // The same time means the books file was left untouched.
    QCOMPARE(QFileInfo(m_folder + QStringLiteral("purselog.fdb")).lastModified(), booksTime);
    QCOMPARE(booksValue(m_folder, QStringLiteral("select company from settings")),
             QStringLiteral("FIRST"));
}

void TestFirstRun::blankNameCannotBeSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing") << "";
    QTest::newRow("blanks") << "     ";
    // "A", then a Backspace, then a space leave a field that holds only a blank.
    QTest::newRow("a blank after a name taken back") << "A\b ";
}

void TestFirstRun::blankNameCannotBeSaved()
{
    QFETCH(QString, typed);
    bool okEnabled = true;
    bool stillOpen = false;
    answerFirstRun([&](FirstRunDialog *d) {
        // Each \b is sent as a Backspace key press; every other character is typed as it stands.
        for (QChar c : typed) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(d->editCompany, Qt::Key_Backspace);
            else
                QTest::keyClicks(d->editCompany, QString(c));
        }
        // The state of the OK button is read before Return is pressed.
        okEnabled = d->buttonOk->isEnabled();
        // Return with a blank name must not accept the dialog; `stillOpen` records that it is
        // still visible afterwards.
        QTest::keyClick(d->editCompany, Qt::Key_Return);
        stillOpen = d->isVisible();
        // Cancel then closes it, which is why PrepareUserBooks is expected to return Cancelled.
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    });
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Cancelled);
    QVERIFY(!okEnabled);
    QVERIFY(stillOpen);
    QVERIFY(!QFileInfo::exists(m_folder));
}

void TestFirstRun::booksWithoutIniAreKept()
{
    // Books whose INI was lost (deleted by hand, or a crash before it was
    // written) are opened again, never replaced, and nobody is asked.
    QVERIFY(QDir().mkpath(m_folder));
    ConnectionParams p;
    p.databaseName = p.path = m_folder + QStringLiteral("purselog.fdb");
    p.user = QStringLiteral("SYSDBA");
    // The books are made directly, with company KEPT CO and data version 7.1, and no INI is
    // written beside them.
    createPurselogDatabase(p, QStringLiteral("KEPT CO"), QStringLiteral("7.1"));
    NoDialogExpected none;
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Ready);
    QVERIFY(!none.came);
    // The missing INI is written anew with the standard contents, while the company and version in
    // the books stay as they were.
    QCOMPARE(readAll(m_folder + QStringLiteral("purselog.ini")), kUserBooksIni);
    QCOMPARE(booksValue(m_folder,
                        QStringLiteral("select company || '/' || dataversion from settings")),
             QStringLiteral("KEPT CO/7.1"));
}

void TestFirstRun::failureLeavesNothingNew_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message"); // part of what the user is told
    // Each obstacle is set up before the snapshot, so the dialog is answered normally and the
    // failure comes from the file system.
    QTest::newRow("the data folder's place is a file") << "file in the way"
                                                       << "cannot be created";
    QTest::newRow("a folder where the books go") << "folder named like the books"
                                                 << "already exists";
    QTest::newRow("the INI meets a full disk") << "full disk"
                                               << "No space left on device";
}

void TestFirstRun::failureLeavesNothingNew()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, message);
    if (obstacle == QLatin1String("file in the way")) {
        QVERIFY(QDir().mkpath(m_tmp->path() + QStringLiteral("/share")));
        // A plain file sits where the data folder itself must be made.
        writeFile(m_tmp->path() + QStringLiteral("/share/purselog"), "not a folder");
    } else if (obstacle == QLatin1String("full disk")) {
        // The books fit, the INI does not: never an empty INI that no start can use.
        setWriteFaultForTests({ 0, false });
    } else {
        // A folder takes the place of the books file, so the books cannot be created at that name.
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("purselog.fdb")));
    }
    struct FaultOff
    {
        // The destructor clears the write fault on every way out of the test, including the early
        // return of a failing compare.
        ~FaultOff() { setWriteFaultForTests(WriteFault()); }
    } off;
    // The snapshot is taken after the obstacle is in place, so only what the start itself makes or
    // leaves behind counts.
    const QStringList before = tree(m_tmp->path());
    MsgResponder msg;
    answerFirstRun([](FirstRunDialog *d) {
        QTest::keyClicks(d->editCompany, QStringLiteral("Blocked Co"));
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    });
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Failed);
    // Exactly one error is shown, with the NEW BOOKS caption.
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("NEW BOOKS"));
    QCOMPARE(msg.calls.first().dlgType, int(mtError));
    QVERIFY2(msg.lastMessage().contains(message), qPrintable(msg.lastMessage()));
    // The tree is unchanged, so anything the start made on the way was taken away again.
    QCOMPARE(tree(m_tmp->path()), before);
}

void TestFirstRun::folderOfOthersRefused_data()
{
    QTest::addColumn<QString>("owner"); // "me" or "another user"
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    // The first row is owned by another user with mode 0700; the second is the test's own folder
    // with mode 01777, and the message gives the mode in octal.
    QTest::newRow("another user's folder") << "another user" << 0700 << "belongs to another user";
    QTest::newRow("a folder anyone can write to")
            << "me" << 01777 << "can be written by other users (mode 1777)";
}

void TestFirstRun::folderOfOthersRefused()
{
    // The data folder somewhere shared (XDG_DATA_HOME in /tmp) made by
    // someone else first: it is not taken over, nothing is put in it.
    QFETCH(QString, owner);
    QFETCH(int, mode);
    QFETCH(QString, message);
    // Only root can hand a folder to another user, so that row is skipped when the test is not run
    // as root.
    if (owner != QLatin1String("me") && geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    QVERIFY(QDir().mkpath(m_folder));
    const QByteArray f = QFile::encodeName(m_folder);
    QVERIFY(::chmod(f.constData(), mode_t(mode)) == 0);
    if (owner != QLatin1String("me"))
        QVERIFY(::chown(f.constData(), 65534, 65534) == 0);
    const QStringList before = tree(m_tmp->path());
    MsgResponder msg;
    answerFirstRun([](FirstRunDialog *d) {
        QTest::keyClicks(d->editCompany, QStringLiteral("Careful Co"));
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    });
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Failed);
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("NEW BOOKS"));
    // The message must name the folder in its cleaned, native form, without the trailing slash.
    QVERIFY2(msg.lastMessage().contains(message)
                     && msg.lastMessage().contains(
                             QDir::toNativeSeparators(QDir::cleanPath(m_folder))),
             qPrintable(msg.lastMessage()));
    QCOMPARE(tree(m_tmp->path()), before);
    // The folder's mode is left as it was: the refusal does not repair it.
    QCOMPARE(modeOf(m_folder), mode_t(mode));
    ::chmod(f.constData(), 0700);
}

void TestFirstRun::anotherStartGotThereFirst()
{
    // While this start asks for the name, another one makes the books: its
    // books stay, and the name typed here is said not to be used.
    QVERIFY(QDir().mkpath(m_folder));
    answerFirstRun([this](FirstRunDialog *d) {
        QTest::keyClicks(d->editCompany, QStringLiteral("Second Co"));
        // The other start is played by making the books while the dialog is still open, before OK
        // is pressed.
        createUserBooks(m_folder, QStringLiteral("FIRST CO"));
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    });
    const QByteArray ini = kUserBooksIni;
    MsgResponder msg;
    // The result is Ready and not Failed, because the books that now exist are used.
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Ready);
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("NEW BOOKS"));
    // The user is told this as information, not as an error.
    QCOMPARE(msg.calls.first().dlgType, int(mtInformation));
    QVERIFY2(msg.lastMessage().contains(QStringLiteral("already exist"))
                     && msg.lastMessage().contains(QStringLiteral("SECOND CO was not used")),
             qPrintable(msg.lastMessage()));
    // Both the INI and the stored company are those of the other start.
    QCOMPARE(readAll(m_folder + QStringLiteral("purselog.ini")), ini);
    QCOMPARE(booksValue(m_folder, QStringLiteral("select company from settings")),
             QStringLiteral("FIRST CO"));
}

void TestFirstRun::sharedProgramFolderRefusedAtStart()
{
    // Books made, then the folder opened to everyone: the main window says
    // why it will not use them, reads nothing of them, and says it again on
    // the next command; the program does not abort.
    answerFirstRun([](FirstRunDialog *d) {
        QTest::keyClicks(d->editCompany, QStringLiteral("Open Door Co"));
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    });
    QCOMPARE(PrepareUserBooks(), FirstRunResult::Ready);
    const QByteArray f = QFile::encodeName(m_folder);
    // Mode 0777 has no sticky bit, so the message is expected to say "mode 0777" in four digits.
    QVERIFY(::chmod(f.constData(), 0777) == 0);
    MsgResponder msg;
    {
        // The window lives only inside this block, so it is destroyed before the test ends.
        Tmain w;
        QVERIFY(!w.startupCompleted());
        QCOMPARE(w.windowTitle(), QStringLiteral("Purselog"));
        QCOMPARE(msg.errorCount(), 1);
        const QString why = msg.lastMessage();
        QVERIFY2(why.contains(QStringLiteral("can be written by other users (mode 0777)"))
                         && why.contains(QDir::toNativeSeparators(QDir::cleanPath(m_folder))),
                 qPrintable(why));
        // Clicking a command repeats the check on the folder, and the same reason is shown a
        // second time.
        w.findChild<QToolButton *>(QStringLiteral("cxButtonLAST"))->click();
        QCOMPARE(msg.errorCount(), 2);
        QCOMPARE(msg.lastMessage(), why);
        QVERIFY(!w.startupCompleted());
        // Mended by its owner: the next command opens the books.
        QVERIFY(::chmod(f.constData(), 0700) == 0);
        // After the owner restores mode 0700, the next click opens the books without any new
        // error.
        w.findChild<QToolButton *>(QStringLiteral("cxButtonLAST"))->click();
        QVERIFY(w.startupCompleted());
        QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - OPEN DOOR CO"));
        QCOMPARE(msg.errorCount(), 2);
    }
}

// QTEST_MAIN creates the application object and runs every private slot, with init and cleanup
// around each one.
QTEST_MAIN(TestFirstRun)
#include "test_first_run.moc"
