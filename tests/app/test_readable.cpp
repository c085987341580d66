// Texts shown whole and keys doing what users expect: message boxes, the
// About box, the journal grid's headers, the settings labels and boxes, the
// period dialogs, the menu bar's mnemonics and Enter in the report option
// dialogs. Measured on the real widgets with their real fonts: the machine's
// own, and the fonts the package brings at the sizes desktops use.

#include "TestSupport.h"

#include "plAboutForm.h"
#include "plDataGrid.h"
#include "plMain.h"
#include "plDateEdit.h"
#include "plMoneyEdit.h"
#include "plReportOptions.h"
#include "plSelectBasPeriod.h"
#include "plSelectPeriod.h"
#include "plSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

namespace {
// Gives the text a label actually shows, for measuring. Plain text, or auto text that does not
// look like rich text, has every '&' removed, so "&Company" measures as "Company". Rich text is
// laid out by QTextDocument, so "<b>ABN</b>" yields "ABN".
QString plainText(const QLabel *l)
{
    if (l->textFormat() == Qt::PlainText
        || (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text())))
        return QString(l->text()).remove(QLatin1Char('&'));
    QTextDocument doc;
    doc.setHtml(l->text());
    return doc.toPlainText();
}

// Where a one-line label draws its text, in its parent's coordinates.
QRect textRect(const QLabel *l)
{
    // The text is one line: as wide as its plain text and one font height tall.
    const QFontMetrics fm(l->font());
    const QSize need(fm.horizontalAdvance(plainText(l)), fm.height());
    // The label's margin is taken off each side of its contents before the text is aligned within
    // them.
    const QRect inside =
            l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    // Adding the label's position puts the rectangle in parent coordinates, the same ones the
    // siblings' geometry uses.
    return QStyle::alignedRect(l->layoutDirection(), l->alignment(), need, inside)
            .translated(l->pos());
}

// A one-line label whose text is wider or taller than its box is cut.
void verifyWhole(const QLabel *l)
{
    const QFontMetrics fm(l->font());
    const QString t = plainText(l);
    // The text is compared with the contents rectangle, which excludes the frame.
    const QRect inside = l->contentsRect();
    QVERIFY2(fm.horizontalAdvance(t) <= inside.width(),
             qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                .arg(t)
                                .arg(fm.horizontalAdvance(t))
                                .arg(inside.width())));
    QVERIFY2(fm.height() <= inside.height(),
             qPrintable(QStringLiteral("\"%1\" needs %2 px high, has %3")
                                .arg(t)
                                .arg(fm.height())
                                .arg(inside.height())));
}

// Nothing drawn over a label's text: no sibling control, and no sibling label
// that fills its background or draws its own text there.
void verifyUncovered(const QLabel *l)
{
    // Only direct siblings are checked, since they share the coordinate system that textRect
    // returns.
    const QRect text = textRect(l);
    const QList<QWidget *> siblings =
            l->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *w : siblings) {
        // The label itself is skipped, and so is any sibling that is not visible within the
        // label's window.
        if (w == l || !w->isVisibleTo(l->window()))
            continue;
        const auto *other = qobject_cast<const QLabel *>(w);
        QRect covers = w->geometry();
        // A transparent sibling label covers only where it draws its own text. An empty one covers
        // nothing, and a wrapped one is left out because textRect measures a single line.
        if (other && !other->autoFillBackground())
            covers = other->text().isEmpty() || other->wordWrap() ? QRect() : textRect(other);
        QVERIFY2(!covers.intersects(text),
                 qPrintable(QStringLiteral("\"%1\" is covered by %2 (%3)")
                                    .arg(plainText(l), w->objectName(),
                                         QLatin1String(w->metaObject()->className()))));
    }
}
// A line edit shows `text` whole: the room QLineEdit paints its text in (its
// contents less the text margins and the two pixels either side) holds it.
void verifyShowsWhole(const QLineEdit *e, const QString &text)
{
    // The style option is built the way QLineEdit builds it for painting, with a frame width only
    // when the edit has a frame. The style can then return the same contents rectangle.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth =
            e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.state |= QStyle::State_Sunken;
    const QRect r = e->style()
                            ->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                            .marginsRemoved(e->textMargins());
    // For example, contents 100 px wide with no text margins leave 96 px for the text.
    const int room = r.width() - 2 * 2;
    const int need = e->fontMetrics().horizontalAdvance(text);
    QVERIFY2(need <= room,
             qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                .arg(e->objectName(), text)
                                .arg(need)
                                .arg(room)));
}

// Every direct child of `w` lies inside it.
void verifyInside(const QWidget *w)
{
    // Child windows such as popups are skipped, because they are not placed inside w.
    for (const QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisibleTo(w))
            QVERIFY2(
                    w->rect().contains(c->geometry()),
                    qPrintable(
                            QStringLiteral("%1 outside %2").arg(c->objectName(), w->objectName())));
}

// The fonts a desktop may give the program: the machine's default, the
// fonts the package brings (fonts-liberation) at the sizes desktops use, a
// wide one, and the usual default of Debian's desktops when it is there.
void addFontRows()
{
    // An empty family with 0 points stands for the machine's default font.
    struct
    {
        const char *family;
        int points;
    } const fonts[] = { { "", 0 },
                        { "Liberation Sans", 9 },
                        { "Liberation Sans", 10 },
                        { "Liberation Sans", 11 },
                        { "Liberation Serif", 10 },
                        { "Liberation Mono", 9 },
                        { "DejaVu Sans", 9 },
                        { "DejaVu Sans", 10 } };
    for (const auto &f : fonts) {
        // Rows are named like "Liberation Sans 9 pt", or "default font" for the first entry.
        const QString name = f.points
                ? QStringLiteral("%1 %2 pt").arg(QLatin1String(f.family)).arg(f.points)
                : QStringLiteral("default font");
        QTest::newRow(qPrintable(name)) << QString::fromLatin1(f.family) << f.points;
    }
}

// The application font of the data row, for as long as it lives.
class RowFont
{
public:
    // The font in use before is kept so that the destructor can restore it. With an empty family,
    // the row runs in the machine's default font unchanged.
    RowFont(const QString &family, int points) : m_before(QApplication::font())
    {
        if (family.isEmpty())
            return;
        QFont f(family);
        f.setPointSize(points);
        QApplication::setFont(f);
    }
    // Restoring the font keeps one row's font from leaking into later rows and tests.
    ~RowFont() { QApplication::setFont(m_before); }
    // The default-font row is always available; other families are looked up, so rows for missing
    // fonts can be skipped.
    static bool available(const QString &family)
    {
        return family.isEmpty() || QFontDatabase::hasFamily(family);
    }

private:
    QFont m_before;
};
} // namespace

class TestReadable : public QObject
{
    Q_OBJECT
private slots:
    void messageBoxLineBreaks_data();
    void messageBoxLineBreaks();
    void aboutTextsWhole();
    void gridHeadersWhole();
    void settingsLabelsWhole_data();
    void settingsLabelsWhole();
    void periodDialogsWhole_data();
    void periodDialogsWhole();
    void altOpensMenus();
    void enterPressesSelect_data();
    void enterPressesSelect();
};

// The message holds CR, LF or CR LF line ends; shown is the label text, in which every break must
// be a single LF.
void TestReadable::messageBoxLineBreaks_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF") << QStringLiteral(
            "Your new password is not accepted!\r\nThe length of your new password should "
            "be greater than 5 characters.")
                           << QStringLiteral("Your new password is not accepted!\nThe length of "
                                             "your new password should be "
                                             "greater than 5 characters.");
    QTest::newRow("LF") << QStringLiteral("one\ntwo") << QStringLiteral("one\ntwo");
    QTest::newRow("CR") << QStringLiteral("one\rtwo") << QStringLiteral("one\ntwo");
    // Two CR LF pairs must become two LFs, keeping one empty line rather than making two.
    QTest::newRow("an empty line meant as one")
            << QStringLiteral("one\r\n\r\ntwo") << QStringLiteral("one\n\ntwo");
    QTest::newRow("CR LF at the end") << QStringLiteral("one\r\n") << QStringLiteral("one\n");
}

void TestReadable::messageBoxLineBreaks()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // ShowMsg must show a real QMessageBox here, since the handler below casts the modal to one
    // and verifies the cast.
    InstallMessageBoxHandler();
    setBeepHandler({});
    QString text;
    WhenModal([&](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        QVERIFY(box);
        // qt_msgbox_label is the object name QMessageBox gives the label that holds its text.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        text = label->text();
        box->button(QMessageBox::Ok)->click();
    });
    const int r =
            ShowMsg(QStringLiteral("Change Password"), message, mtInformation, mbOK, mrOk, 0, 0);
    // The handler is cleared before the checks, so a failing compare cannot return early and leave
    // it installed.
    setShowMsgHandler({});
    QCOMPARE(r, int(mrOk));
    QCOMPARE(text, shown);
}

void TestReadable::aboutTextsWhole()
{
    TAbout about;
    about.show();
    int checked = 0;
    for (const QLabel *l : about.findChildren<QLabel *>()) {
        // Only one-line text labels are measured. Wrapped labels and labels showing a pixmap are
        // skipped.
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull())
            continue;
        verifyWhole(l);
        verifyUncovered(l);
        ++checked;
    }
    // The links are among them, and still open their addresses.
    auto *mail = about.findChild<QLabel *>(QStringLiteral("cxHyperLinkEditEMAIL"));
    auto *web = about.findChild<QLabel *>(QStringLiteral("cxHyperLinkEdit2"));
    QVERIFY(mail && web);
    // The mail link must stay a mailto hyperlink.
    QVERIFY(mail->text().contains(QLatin1String("href=\"mailto:")));
    QVERIFY(mail->openExternalLinks() && web->openExternalLinks());
    QVERIFY(!mail->geometry().intersects(web->geometry()));
    // Everything inside the dialog.
    for (const QWidget *w : about.findChildren<QWidget *>())
        QVERIFY2(QRect(QPoint(0, 0), about.size())
                         .contains(QRect(w->mapTo(&about, QPoint(0, 0)), w->size())),
                 qPrintable(w->objectName()));
}

void TestReadable::gridHeadersWhole()
{
    // One entry gives the grid a row, so its header is laid out as in use.
    TestBooks books;
    books.addEntry(TestBooks::Entry());
    MsgResponder msg;
    Tmain w;
    w.show();
    QHeaderView *h = w.cxGrid->view()->horizontalHeader();
    // Column 7's header must read "ACCOUNT CODE" in full.
    QCOMPARE(h->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("ACCOUNT CODE"));
    // For each section, the option the header paints with is rebuilt, including the font the model
    // gives for that section. The style is then asked for the label's rectangle, and the text is
    // measured in that font.
    auto check = [h](int sorted) {
        for (int i = 0; i < h->count(); ++i) {
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.rect = QRect(0, 0, h->sectionSize(i), h->height());
            opt.section = i;
            opt.text = h->model()->headerData(i, Qt::Horizontal).toString();
            opt.textAlignment = Qt::Alignment(
                    h->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
            // The sort indicator takes room from the label, so each column is also checked while
            // it is the sorted one.
            opt.sortIndicator =
                    i == sorted ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
            QFont f = h->font();
            const QVariant fv = h->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
            if (fv.isValid())
                f = fv.value<QFont>();
            const QRect label = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
            const int need = QFontMetrics(f).horizontalAdvance(opt.text);
            QVERIFY2(need <= label.width(),
                     qPrintable(QStringLiteral("%1: needs %2 px, has %3 (sorted on %4)")
                                        .arg(opt.text)
                                        .arg(need)
                                        .arg(label.width())
                                        .arg(sorted)));
        }
    };
    // -1 means no column is sorted, so no section shows an indicator.
    check(-1);
    for (int i = 0; i < h->count(); ++i)
        check(i);
    // The columns still fit the window.
    int total = 0;
    for (int i = 0; i < h->count(); ++i)
        total += h->sectionSize(i);
    // "< width + 1" means the columns plus the row header must fit within the viewport, with
    // equality allowed.
    QVERIFY2(total + w.cxGrid->view()->verticalHeader()->width()
                     < w.cxGrid->view()->viewport()->width() + 1,
             qPrintable(QStringLiteral("columns %1 px, row header %2 px, room %3 px")
                                .arg(total)
                                .arg(w.cxGrid->view()->verticalHeader()->width())
                                .arg(w.cxGrid->view()->viewport()->width())));
}

void TestReadable::settingsLabelsWhole_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    addFontRows();
}

void TestReadable::settingsLabelsWhole()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    // Rows for fonts this machine lacks are skipped rather than failed.
    if (!RowFont::available(family))
        QSKIP("this machine has no such font");
    RowFont font(family, points);
    TSettings dlg;
    dlg.show();
    auto *pages = dlg.findChild<QTabWidget *>(QStringLiteral("cxPageControl"));
    QVERIFY(pages);
    QStringList seen;
    for (int p = 0; p < pages->count(); ++p) {
        // Each page is made current before measuring, so its layout has sized the labels.
        pages->setCurrentIndex(p);
        QWidget *page = pages->widget(p);
        for (const QLabel *l : page->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (l->text().isEmpty())
                continue;
            seen << l->text();
            verifyWhole(l);
            verifyUncovered(l);
        }
        // Every control lies inside its page.
        for (const QWidget *c : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(page->rect().contains(c->geometry()), qPrintable(c->objectName()));
    }
    // These labels must have been seen, so an empty or renamed page cannot pass unnoticed.
    QVERIFY(seen.contains(QStringLiteral("Company")));
    QVERIFY(seen.contains(QStringLiteral("PCode")));
    QVERIFY(seen.contains(QStringLiteral("Invoice Number")));
    // The boxes of short values show them whole: a post code, the ABN mask
    // before anything is typed and with its eleven digits, a rate.
    dlg.cxTextEditPCODE->setText(QStringLiteral("2000"));
    verifyShowsWhole(dlg.cxTextEditPCODE, dlg.cxTextEditPCODE->text());
    // Cleared, the mask shows its blank characters, which must include X and must fit the box.
    dlg.cxMaskEditABN->clear();
    verifyShowsWhole(dlg.cxMaskEditABN, dlg.cxMaskEditABN->displayText());
    QVERIFY(dlg.cxMaskEditABN->displayText().contains(QLatin1Char('X')));
    dlg.cxMaskEditABN->setText(QStringLiteral("98765432109"));
    verifyShowsWhole(dlg.cxMaskEditABN, dlg.cxMaskEditABN->displayText());
    // A rate with four decimals must fit its box.
    dlg.cxCurrencyEditGST->setText(QStringLiteral("0.1234"));
    verifyShowsWhole(dlg.cxCurrencyEditGST, dlg.cxCurrencyEditGST->text());
}

// The period dialogs: captions and dates whole, nothing over another, and
// the note of a corrected date shown whole under the dates.
void TestReadable::periodDialogsWhole_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    // Three dialogs, each with five fonts, make fifteen rows.
    for (const char *d : { "period", "options", "bas" }) {
        struct
        {
            const char *family;
            int points;
        } const fonts[] = { { "", 0 },
                            { "Liberation Sans", 9 },
                            { "Liberation Sans", 11 },
                            { "Liberation Mono", 9 },
                            { "DejaVu Sans", 10 } };
        for (const auto &f : fonts)
            QTest::addRow("%s, %s %d", d, f.points ? f.family : "default font", f.points)
                    << QString::fromLatin1(d) << QString::fromLatin1(f.family) << f.points;
    }
}

void TestReadable::periodDialogsWhole()
{
    QFETCH(QString, dialog);
    QFETCH(QString, family);
    QFETCH(int, points);
    if (!RowFont::available(family))
        QSKIP("this machine has no such font");
    RowFont font(family, points);
    std::unique_ptr<QDialog> dlg;
    DateEdit *start = nullptr, *end = nullptr;
    // The BAS dialog is built around a date; the other two dialogs share PeriodDialog, which holds
    // their date edits.
    if (dialog == QLatin1String("bas")) {
        auto *d = new BasPeriodDialog(QDate(2024, 8, 15));
        start = d->startDateEdit;
        end = d->endDateEdit;
        dlg.reset(d);
    } else {
        auto *d = dialog == QLatin1String("options")
                ? static_cast<PeriodDialog *>(new TSelectReportOptions(nullptr))
                : new TSelectDatePeriod(nullptr);
        start = d->cxDateEditSTARTPERIOD;
        end = d->cxDateEditENDPERIOD;
        dlg.reset(d);
    }
    dlg->show();
    // Both boxes hold two-digit days and months with four-digit years.
    start->setDate(QDate(2028, 12, 28));
    end->setDate(QDate(2028, 12, 31));
    auto check = [&] {
        for (const QLabel *l : dlg->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (l->text().isEmpty())
                continue;
            // A wrapped label must be at least as tall as its text needs at its current width, and
            // no visible sibling may overlap it.
            if (l->wordWrap()) {
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
                for (const QWidget *w : dlg->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    QVERIFY2(w == l || !w->isVisible() || !w->geometry().intersects(l->geometry()),
                             qPrintable(w->objectName()));
                continue;
            }
            verifyWhole(l);
            verifyUncovered(l);
        }
        for (const DateEdit *d : { start, end })
            verifyShowsWhole(d->lineEdit(), d->text());
        // Each combo box must be at least as wide as its size hint.
        for (const QComboBox *c : dlg->findChildren<QComboBox *>())
            QVERIFY2(c->width() >= c->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 px, needs %3")
                                        .arg(c->objectName())
                                        .arg(c->width())
                                        .arg(c->sizeHint().width())));
        verifyInside(dlg.get());
    };
    check();
    // A two-digit year becomes this year, and the dialog says so.
    start->setText(QStringLiteral("1/7/24"));
    // Committing the text runs the correction, which sets the note.
    start->commitText();
    auto *note = dlg->findChild<QLabel *>(QStringLiteral("dateNote"));
    QVERIFY(note);
    QCOMPARE(note->text(),
             QStringLiteral("24 is not a year from 1910 to 2050: this year was used"));
    check();
    // Both boxes corrected: both notes, the dialog grows to show them.
    end->setText(QStringLiteral("45/9/2024"));
    end->commitText();
    // Exactly one line break means exactly two notes.
    QCOMPARE(note->text().count(QLatin1Char('\n')), 1);
    check();
}

void TestReadable::altOpensMenus()
{
    TestBooks books;
    for (int i = 0; i < 3; ++i) {
        TestBooks::Entry e;
        e.payee = QStringLiteral("P%1").arg(i);
        e.date = QDate(2024, 1, 1 + i);
        books.addEntry(e);
    }
    MsgResponder msg;
    Tmain w;
    w.show();
    // Key clicks reach the menu bar only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    struct
    {
        Qt::Key key;
        const char *menu;
    } const menus[] = { { Qt::Key_F, "miFile" },
                        { Qt::Key_R, "miReports" },
                        { Qt::Key_H, "miHelp" } };
    // A button whose mnemonic no menu uses keeps it: Alt+L presses Last.
    auto *last = w.findChild<QToolButton *>(QStringLiteral("cxButtonLAST"));
    // No menu uses L, so Alt+L goes to the Last button.
    QTest::keyClick(&w, Qt::Key_L, Qt::AltModifier);
    QVERIFY(last->isDown()); // a mnemonic presses its button, which clicks a moment later
    auto *first = w.findChild<QToolButton *>(QStringLiteral("cxButtonFIRST"));
    for (const auto &m : menus) {
        for (int i = 0; i < 2; ++i) { // the second time too: no taking turns with a button
            QTest::keyClick(&w, m.key, Qt::AltModifier);
            auto *menu = w.findChild<QMenu *>(QLatin1String(m.menu));
            QVERIFY(menu);
            QVERIFY2(menu->isVisible(), m.menu);
            QCOMPARE(QApplication::activePopupWidget(), menu);
            // First's caption uses F as its mnemonic, like the File menu. Alt+F must open the menu
            // and not move focus to First.
            QVERIFY(QApplication::focusWidget() != first);
            // Every open popup is closed with Escape, then Escape on the menu bar leaves its
            // keyboard mode, so the next Alt press starts afresh.
            while (QApplication::activePopupWidget())
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTest::keyClick(w.menuBar(), Qt::Key_Escape);
        }
        // Beeps are counted per menu, so none of its two presses may beep.
        QCOMPARE(msg.beeps, 0);
    }
    // Its caption still shows the letter.
    QCOMPARE(w.findChild<QToolButton *>(QStringLiteral("cxButtonFIRST"))->text(),
             QStringLiteral("&First"));
}

void TestReadable::enterPressesSelect_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("box");
    // Each row names the dialog and the object name of the box that holds focus when Enter is
    // pressed.
    QTest::newRow("report options, journal type") << "options"
                                                  << "cxComboBoxJRNLTYPE";
    QTest::newRow("report options, start") << "options"
                                           << "cxDateEditSTARTPERIOD";
    QTest::newRow("report options, end") << "options"
                                         << "cxDateEditENDPERIOD";
    QTest::newRow("date period, start") << "period"
                                        << "cxDateEditSTARTPERIOD";
    QTest::newRow("date period, end") << "period"
                                      << "cxDateEditENDPERIOD";
}

void TestReadable::enterPressesSelect()
{
    QFETCH(QString, dialog);
    QFETCH(QString, box);
    std::unique_ptr<QDialog> dlg;
    if (dialog == QLatin1String("options"))
        dlg = std::make_unique<TSelectReportOptions>(nullptr);
    else
        dlg = std::make_unique<TSelectDatePeriod>(nullptr);
    // A valid March period is set in both boxes before the dialog opens.
    const QDate start(2024, 3, 1), end(2024, 3, 31);
    auto *from = dlg->findChild<DateEdit *>(QStringLiteral("cxDateEditSTARTPERIOD"));
    auto *to = dlg->findChild<DateEdit *>(QStringLiteral("cxDateEditENDPERIOD"));
    from->setDate(start);
    to->setDate(end);
    bool stillOpen = false;
    // The handler runs inside exec, once the dialog is shown.
    WhenModal([&](QWidget *m) {
        QVERIFY(QTest::qWaitForWindowActive(m));
        QWidget *target = m->findChild<QWidget *>(box);
        QVERIFY(target);
        // A combo box and a date edit take keys in their inner line edit, so that line edit is the
        // one focused.
        if (auto *c = qobject_cast<QComboBox *>(target))
            c->lineEdit()->setFocus();
        else if (auto *d = qobject_cast<DateEdit *>(target))
            d->lineEdit()->setFocus();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && (focus == target || target->isAncestorOf(focus)));
        QTest::keyClick(focus, Qt::Key_Return);
        stillOpen = m->isVisible();
        // If Enter did not close the dialog, it is rejected so exec returns and the failure is
        // reported.
        if (stillOpen)
            static_cast<QDialog *>(m)->reject();
    });
    dlg->exec();
    QVERIFY2(!stillOpen, "the first Enter did not press Select");
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    // Besides the accepted result, Tag must read 1 and the dates must come back as they were set.
    const int tag = dialog == QLatin1String("options")
            ? static_cast<TSelectReportOptions *>(dlg.get())->Tag
            : static_cast<TSelectDatePeriod *>(dlg.get())->Tag;
    QCOMPARE(tag, 1);
    QCOMPARE(from->date(), start);
    QCOMPARE(to->date(), end);
}

// QTEST_MAIN supplies main() with a QApplication, which the real widgets and fonts above need.
QTEST_MAIN(TestReadable)
#include "test_readable.moc"
