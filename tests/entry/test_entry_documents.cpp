// The entry editor's documents: attached by the button (several files at
// once) and by dropping files, previewed, opened from a private copy,
// removed after a question; a new entry's documents are stored with it on
// Save and never on Cancel.

#include "EntryTest.h"
#include "TestFiles.h"

#include "plDocumentCopies.h"
#include "plDocumentPreview.h"
#include "plDocumentStore.h"
#include "plPurselogEdit.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QtTest>

namespace {

// A real one-page PDF, as a scanner's program writes one.
QString writePdf(const QString &path)
{
    {
        // Tests the document side of the purselog entry editor (TEditPurselog): attaching files
        // through the file dialog or by dropping them, previewing them, opening a private copy and
        // removing them. DocEditor builds the books, can store one entry and move the query to it,
        // lets a callback store documents before the dialog shows, and then shows it.
        // FileResponder supplies the file dialog's answers, and the MsgResponder answers Yes
        // unless answers are queued. init fixes the program clock at 15/08/2026 for the date-based
        // rows, and cleanup clears it and restores the default opener. After each action the
        // DOCUMENTS table and the documents list are compared.
        QPdfWriter w(path);
        QPainter p(&w);
        p.drawText(QPointF(100, 100), QStringLiteral("TAX INVOICE  ABN 51 824 753 556"));
    }
    // The inner braces destroy the painter and then the writer, which finishes the file before its
    // path is returned.
    return path;
}

QString writePng(const QString &path)
{
    // A small image filled with one colour is enough for the editor to show an image preview.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    img.save(path, "PNG");
    return path;
}

struct DocEditor
{
    // An editor on a stored entry dated `date`, or a new entry (pid 0);
    // `before` runs before it shows (documents already there).
    explicit DocEditor(bool stored, QDate date = QDate(2024, 7, 1),
                       const std::function<void(DocEditor &)> &before = {})
    {
        // Queued answers are used first, in order; with none left every question is answered Yes.
        msg.custom = [this](const ShowMsgCall &) {
            return msg.answers.isEmpty() ? int(mrYes) : msg.answers.dequeue();
        };
        dlg = std::make_unique<TEditPurselog>();
        dlg->dmItem = b.dm.get();
        if (stored) {
            TestBooks::Entry x;
            x.date = date;
            x.payee = QStringLiteral("OFFICEWORKS");
            // The entry is stored through the test books, then reopened so the data module sees
            // it, and the query is moved onto it.
            pid = b.books.addEntry(x);
            b.reopen();
            QVERIFY(b.dm->qryPurselog.Locate(QStringLiteral("PID"), QString::number(pid), false));
        }
        // pid stays 0 for a new entry, which the editor treats as adding.
        dlg->iPid = pid;
        // The callback runs with pid already set but before the dialog shows, so any documents it
        // stores are listed when the editor opens.
        if (before)
            before(*this);
        ShowActive(dlg.get());
    }
    QListWidget *list() { return child<QListWidget>(dlg.get(), "documentsList"); }
    DocumentPreview *preview() { return child<DocumentPreview>(dlg.get(), "documentPreview"); }
    QPushButton *button(const char *name) { return child<QPushButton>(dlg.get(), name); }
    QString file(const QString &name) const { return b.books.dir() + name; }
    // Counts DOCUMENTS rows in the database, not the entries in the list widget.
    int stored() { return b.books.count(QString(), QStringLiteral("DOCUMENTS")); }

    EntryBooks b;
    MsgResponder msg;
    FileResponder files;
    // Declared after the books, so the dialog is destroyed before them.
    std::unique_ptr<TEditPurselog> dlg;
    int pid = 0;
};

void dropFiles(QWidget *target, const QStringList &paths)
{
    // The files are given as local file URLs, as a file manager drag gives them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    // Enter and drop are sent straight to the widget, so each is handled before sendEvent returns;
    // both must be accepted or the drop would not count.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class TestEntryDocuments : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void attachSeveralByButton();
    void dropOnTheEditor_data();
    void dropOnTheEditor();
    void newEntryKeepsThemUntilSave_data();
    void newEntryKeepsThemUntilSave();
    void refusedFileIsNamed();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void openFromPrivateCopy();
    void lockedPeriodRefuses_data();
    void lockedPeriodRefuses();
};

void TestEntryDocuments::init()
{
    // Fixes now at 15/08/2026 14:30:05; the five-year and locked-period rows are worked out from
    // this day.
    setProgramClock(QDateTime(QDate(2026, 8, 15), QTime(14, 30, 5)));
}

void TestEntryDocuments::cleanup()
{
    setProgramClock(QDateTime());
    // An empty opener puts back the default way of opening documents after openFromPrivateCopy
    // replaces it.
    DocumentCopies::setOpener({});
}

void TestEntryDocuments::attachSeveralByButton()
{
    DocEditor e(true);
    QCOMPARE(e.list()->count(), 0);
    QCOMPARE(e.preview()->kind(), QStringLiteral("none"));
    const QString pdf = writePdf(e.file(QStringLiteral("invoice.pdf")));
    const QString png = writePng(e.file(QStringLiteral("receipt.png")));
    // One answer holds both paths joined by a NUL character; the single open-many request must
    // yield two files.
    e.files.answers << pdf + QChar(0) + png;
    e.button("attachButton")->click();
    QCOMPARE(e.files.requests.size(), 1);
    QCOMPARE(e.files.requests.first().mode, FileDialogRequest::OpenMany);
    QVERIFY2(e.msg.calls.isEmpty(), qPrintable(e.msg.lastMessage()));
    // Both files are stored at once because the entry is already in the books.
    QCOMPARE(e.stored(), 2);
    QCOMPARE(e.list()->count(), 2);
    // The newest is shown: a picture of the PNG.
    QVERIFY(e.list()->currentItem()->text().startsWith(QLatin1String("receipt.png")));
    QCOMPARE(e.preview()->kind(), QStringLiteral("image"));
    // Moving to row 0 switches the preview to the PDF, which is drawn as a picture.
    e.list()->setCurrentRow(0);
    QVERIFY(e.list()->currentItem()->text().startsWith(QLatin1String("invoice.pdf")));
    QCOMPARE(e.preview()->kind(), QStringLiteral("pdf"));
    QVERIFY(e.preview()->showsPicture());
    // Cancel leaves them: an attach to a stored entry stands on its own.
    e.dlg->reject();
    QCOMPARE(e.stored(), 2);
}

void TestEntryDocuments::dropOnTheEditor_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the documents list") << "documentsList";
    QTest::newRow("the preview") << "documentPreview";
    // The payee box takes the drop too; the check at the end shows its text is left as it was.
    QTest::newRow("the payee box") << "cxTextEditPAYEE";
}

void TestEntryDocuments::dropOnTheEditor()
{
    QFETCH(QString, target);
    DocEditor e(true);
    const QString a = writePdf(e.file(QStringLiteral("a.pdf")));
    const QString b = writePng(e.file(QStringLiteral("b.png")));
    auto *w = e.dlg->findChild<QWidget *>(target);
    QVERIFY(w);
    const QString payeeBefore =
            e.dlg->findChild<QLineEdit *>(QStringLiteral("cxTextEditPAYEE"))->text();
    dropFiles(w, { a, b });
    QCOMPARE(e.stored(), 2);
    QCOMPARE(e.list()->count(), 2);
    // A dropped file's name never lands in a text box.
    QCOMPARE(e.dlg->findChild<QLineEdit *>(QStringLiteral("cxTextEditPAYEE"))->text(), payeeBefore);
}

void TestEntryDocuments::newEntryKeepsThemUntilSave_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

void TestEntryDocuments::newEntryKeepsThemUntilSave()
{
    QFETCH(bool, save);
    DocEditor e(false);
    const QString pdf = writePdf(e.file(QStringLiteral("invoice.pdf")));
    e.files.answers << pdf;
    e.button("attachButton")->click();
    QCOMPARE(e.list()->count(), 1);
    QCOMPARE(e.preview()->kind(), QStringLiteral("pdf"));
    QCOMPARE(e.stored(), 0); // not before the entry is
    // Cancelling a new entry stores neither the entry nor the document kept for it.
    if (!save) {
        e.dlg->reject();
        QCOMPARE(e.b.books.count(), 0);
        QCOMPARE(e.stored(), 0);
        return;
    }
    // The fields of a valid entry; the document is stored only once Save stores the entry.
    child<QLineEdit>(e.dlg.get(), "cxTextEditPAYEE")->setText(QStringLiteral("OFFICEWORKS"));
    child<QLineEdit>(e.dlg.get(), "cxTextEditDESCRIPTION")->setText(QStringLiteral("PAPER"));
    child<QComboBox>(e.dlg.get(), "cxComboBoxACCOUNTCODE")->setEditText(QStringLiteral("100"));
    child<QLineEdit>(e.dlg.get(), "cxCurrencyEditAMOUNT")->setText(QStringLiteral("110.00"));
    e.button("cxButtonSAVE")->click();
    QVERIFY2(e.msg.calls.isEmpty(), qPrintable(e.msg.lastMessage()));
    QCOMPARE(e.b.books.count(), 1);
    const QString pid = e.b.books.scalar(QStringLiteral("select max(pid) from purselog"));
    // The document row carries the new entry's pid, the highest in purselog.
    QCOMPARE(e.b.books.scalar(QStringLiteral("select pid || ' ' || filename from documents")),
             pid + QStringLiteral(" invoice.pdf"));
}

void TestEntryDocuments::refusedFileIsNamed()
{
    DocEditor e(true);
    const QString good = writePng(e.file(QStringLiteral("good.png")));
    const QString empty = e.file(QStringLiteral("empty.jpg"));
    // A zero-byte file next to a good one.
    writeTestFile(empty, QByteArray());
    e.files.answers << good + QChar(0) + empty;
    e.button("attachButton")->click();
    // One error names the empty file, and the good file is not stored either, so a refused file
    // stops the whole batch.
    QCOMPARE(e.msg.errorCount(), 1);
    QVERIFY2(e.msg.lastMessage().contains(QLatin1String("empty.jpg"))
                     && e.msg.lastMessage().contains(QLatin1String("is empty")),
             qPrintable(e.msg.lastMessage()));
    QCOMPARE(e.stored(), 0);
    QCOMPARE(e.list()->count(), 0);
}

void TestEntryDocuments::removeAsksFirst_data()
{
    QTest::addColumn<QDate>("entryDate");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mentionsFiveYears");
    // The clock stands at 15/08/2026.
    QTest::newRow("recent, kept") << QDate(2026, 7, 1) << int(mrNo) << true;
    QTest::newRow("recent, removed") << QDate(2026, 7, 1) << int(mrYes) << true;
    QTest::newRow("five years less a day") << QDate(2021, 8, 16) << int(mrYes) << true;
    QTest::newRow("older than five years") << QDate(2021, 8, 14) << int(mrYes) << false;
}

void TestEntryDocuments::removeAsksFirst()
{
    QFETCH(QDate, entryDate);
    QFETCH(int, answer);
    QFETCH(bool, mentionsFiveYears);
    DocEditor e(true, entryDate, [](DocEditor &e) {
        // The document is stored before the editor opens, through a DocumentStore on the books'
        // database.
        DocumentStore(e.b.books.db()).attach(e.pid, { writePng(e.file(QStringLiteral("r.png"))) });
    });
    QCOMPARE(e.list()->count(), 1);
    // The queued answer decides the removal question; Yes removes, No keeps.
    e.msg.answers << answer;
    e.button("removeDocumentButton")->click();
    QCOMPARE(e.msg.calls.size(), 1);
    QCOMPARE(e.msg.calls.first().caption, QStringLiteral("REMOVE DOCUMENT"));
    // The question quotes the file name and is always captioned REMOVE DOCUMENT.
    QVERIFY(e.msg.lastMessage().contains(QLatin1String("\"r.png\"")));
    QCOMPARE(e.msg.lastMessage().contains(QLatin1String("five years")), mentionsFiveYears);
    const int left = answer == int(mrYes) ? 0 : 1;
    QCOMPARE(e.stored(), left);
    QCOMPARE(e.list()->count(), left);
}

void TestEntryDocuments::lockedPeriodRefuses_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("attach") << false;
    QTest::newRow("remove") << true;
}

void TestEntryDocuments::lockedPeriodRefuses()
{
    QFETCH(bool, remove);
    // The entry is dated 20/05/2026, inside the locked period row from 2026-04-01 to 2026-06-30
    // inserted below.
    DocEditor e(true, QDate(2026, 5, 20), [](DocEditor &e) {
        DocumentStore(e.b.books.db()).attach(e.pid, { writePng(e.file(QStringLiteral("r.png"))) });
        e.b.books.exec(QStringLiteral("insert into periods (startdate, enddate, locked, lid, "
                                      "lodgedon) values ('2026-04-01', '2026-06-30', 1, 1, "
                                      "'2026-07-28')"));
    });
    QCOMPARE(e.list()->count(), 1);
    if (remove) {
        // Yes is queued so that only the lock, not the question, can stop the removal.
        e.msg.answers << int(mrYes);
        e.button("removeDocumentButton")->click();
    } else {
        e.files.answers << writePdf(e.file(QStringLiteral("invoice.pdf")));
        e.button("attachButton")->click();
    }
    // Attaching and removing each give one error naming the locked period, and the one document
    // stays.
    QCOMPARE(e.msg.errorCount(), 1);
    QVERIFY2(
            e.msg.lastMessage().startsWith(QLatin1String("The period"))
                    && e.msg.lastMessage().contains(QLatin1String("is locked"))
                    && e.msg.lastMessage().contains(QLatin1String("documents attached or removed")),
            qPrintable(e.msg.lastMessage()));
    QCOMPARE(e.stored(), 1);
    QCOMPARE(e.list()->count(), 1);
}

void TestEntryDocuments::openFromPrivateCopy()
{
    QString pdf;
    DocEditor e(true, QDate(2024, 7, 1), [&pdf](DocEditor &e) {
        pdf = writePdf(e.file(QStringLiteral("invoice.pdf")));
        DocumentStore(e.b.books.db()).attach(e.pid, { pdf });
    });
    QList<QUrl> opened;
    // The opener is replaced by one that records the URL and reports success.
    DocumentCopies::setOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    e.button("openDocumentButton")->click();
    QCOMPARE(opened.size(), 1);
    // The copy keeps the file name but lives at another path and has the same bytes as the
    // original.
    const QString copy = opened.first().toLocalFile();
    QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("invoice.pdf"));
    QVERIFY(copy != pdf);
    QCOMPARE(readTestFile(copy), readTestFile(pdf));
    // Neither the copy nor the folders above it up to the private folder are
    // open to others.
    for (QString dir = QFileInfo(copy).absolutePath(); dir.startsWith(DocumentCopies::folder());
         dir = QFileInfo(dir).absolutePath()) {
        const QFile::Permissions p = QFileInfo(dir).permissions();
        QVERIFY2(!(p & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther)),
                 qPrintable(dir));
        if (dir == DocumentCopies::folder())
            break;
    }
    // The copy itself must not be readable or writable by the group or others.
    const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY(!(QFileInfo(copy).permissions() & others));
}

QObject *NewEntryDocumentsTest()
{
    return new TestEntryDocuments;
}

#include "test_entry_documents.moc"
