/*
 * Adds two steps to a BAS worksheet preview: lodging its period, which records the figures and
 * locks the period, and unlocking a lodged period with a reason. addLodgementCommands adds Lodge
 * and Unlock commands to the preview, each opening a modal dialog that checks its input before
 * accepting. After a lodge or unlock succeeds, the worksheet is reloaded and prepared again, and
 * the commands are enabled or disabled to match the period's lock state.
 */
#include "plLodgeDialogs.h"

#include "plBasPeriod.h"
#include "plDateEdit.h"
#include "plDates.h"
#include "plDialogs.h"
#include "plLodgement.h"
#include "plMessages.h"
#include "plPassword.h"
#include "plReportPreview.h"
#include "plRptBASWorksheet.h"
#include "plSettingsRow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Cancel, then the confirming button, at the right end. The confirming button is the default, so
// Enter presses it, and Cancel is kept from becoming the default when it has focus.
QHBoxLayout *buttonRow(QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    return row;
}

// With no period name, the dates alone are shown; otherwise the name, with the dates in brackets.
QString periodName(const BasWorksheetReport &r)
{
    const QString name = basPeriodName(r.startDate, r.endDate);
    const QString dates = periodText(r.startDate, r.endDate);
    return name.isEmpty() ? dates : QStringLiteral("%1 (%2)").arg(name, dates);
}

} // namespace

LodgeDialog::LodgeDialog(const QString &summary, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LodgeDialog"));
    setWindowTitle(QStringLiteral("Lodge the BAS"));
    auto *lay = new QVBoxLayout(this);
    lodgeSummary = new QLabel(summary, this);
    lodgeSummary->setObjectName(QStringLiteral("lodgeSummary"));
    lodgeSummary->setWordWrap(true);
    lodgeSummary->setMinimumWidth(420);
    lay->addWidget(lodgeSummary);
    lay->addWidget(BoldLabel(this, QStringLiteral("Date lodged"), 0, 0));
    cxDateEditLODGEDON = new DateEdit(this);
    cxDateEditLODGEDON->setObjectName(QStringLiteral("cxDateEditLODGEDON"));
    // Starts on the program's today, the same date that lodgeClicked later uses as the upper
    // limit.
    cxDateEditLODGEDON->setDate(programToday());
    lay->addWidget(cxDateEditLODGEDON);
    cxButtonLODGE = new QPushButton(QStringLiteral("&Lodge"), this);
    cxButtonLODGE->setObjectName(QStringLiteral("cxButtonLODGE"));
    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    lay->addLayout(buttonRow(cxButtonLODGE, cxButtonCANCEL));
    connect(cxButtonLODGE, &QPushButton::clicked, this, &LodgeDialog::lodgeClicked);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

QDate LodgeDialog::lodgedOn() const
{
    return cxDateEditLODGEDON->date();
}

void LodgeDialog::lodgeClicked()
{
    // The typed text is committed into the date before the date is read, so a date still being
    // edited is the one checked.
    cxDateEditLODGEDON->commitText();
    const QDate d = lodgedOn();
    // An empty or invalid date and a date after today both keep the dialog open, with focus back
    // on the date.
    if (!d.isValid()) {
        cxDateEditLODGEDON->setFocus();
        showError(QStringLiteral("LODGE"),
                  QStringLiteral("The date the BAS was lodged must be "
                                 "entered !!!"));
        return;
    }
    if (d > programToday()) {
        cxDateEditLODGEDON->setFocus();
        showError(QStringLiteral("LODGE"),
                  QStringLiteral("The date the BAS was lodged cannot be after today."));
        return;
    }
    accept();
}

UnlockPeriodDialog::UnlockPeriodDialog(const QString &summary, const QString &storedPassword,
                                       QWidget *parent)
    : QDialog(parent), m_stored(storedPassword)
{
    setObjectName(QStringLiteral("UnlockPeriodDialog"));
    setWindowTitle(QStringLiteral("Unlock a lodged period"));
    auto *lay = new QVBoxLayout(this);
    unlockSummary = new QLabel(summary, this);
    unlockSummary->setObjectName(QStringLiteral("unlockSummary"));
    unlockSummary->setWordWrap(true);
    unlockSummary->setMinimumWidth(420);
    lay->addWidget(unlockSummary);
    // The password field exists only when a login password is stored, and unlockClicked checks it
    // only then.
    if (passwordStored(storedPassword)) {
        lay->addWidget(BoldLabel(this, QStringLiteral("Login password"), 0, 0));
        cxTextEditPASSWORD = new QLineEdit(this);
        cxTextEditPASSWORD->setObjectName(QStringLiteral("cxTextEditPASSWORD"));
        cxTextEditPASSWORD->setEchoMode(QLineEdit::Password);
        lay->addWidget(cxTextEditPASSWORD);
    }
    lay->addWidget(BoldLabel(this, QStringLiteral("Reason"), 0, 0));
    cxTextEditREASON = new QLineEdit(this);
    cxTextEditREASON->setObjectName(QStringLiteral("cxTextEditREASON"));
    // Limited to 500 characters and trimmed when read, so a reason of spaces alone counts as
    // empty.
    cxTextEditREASON->setMaxLength(500);
    lay->addWidget(cxTextEditREASON);
    cxButtonUNLOCK = new QPushButton(QStringLiteral("&Unlock"), this);
    cxButtonUNLOCK->setObjectName(QStringLiteral("cxButtonUNLOCK"));
    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    lay->addLayout(buttonRow(cxButtonUNLOCK, cxButtonCANCEL));
    connect(cxButtonUNLOCK, &QPushButton::clicked, this, &UnlockPeriodDialog::unlockClicked);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

QString UnlockPeriodDialog::reason() const
{
    return cxTextEditREASON->text().trimmed();
}

void UnlockPeriodDialog::unlockClicked()
{
    // A wrong password clears the field before the error is shown, so the next try starts blank.
    if (cxTextEditPASSWORD && !passwordMatches(m_stored, cxTextEditPASSWORD->text())) {
        cxTextEditPASSWORD->clear();
        cxTextEditPASSWORD->setFocus();
        showError(QStringLiteral("UNLOCK"), QStringLiteral("Incorrect password!"));
        return;
    }
    if (reason().isEmpty()) {
        cxTextEditREASON->setFocus();
        showError(QStringLiteral("UNLOCK"),
                  QStringLiteral("The reason for unlocking the period must be entered !!!"));
        return;
    }
    accept();
}

void addLodgementCommands(ReportPreview &preview, BasWorksheetReport &report)
{
    QAction *lodge =
            preview.addCommand("actLodge", QStringLiteral("Lodge..."),
                               QStringLiteral("Record this BAS as lodged and lock its period"), {});
    QAction *unlock =
            preview.addCommand("actUnlock", QStringLiteral("Unlock..."),
                               QStringLiteral("Unlock this lodged period, with a reason"), {});
    // Lodge is enabled only while the period is not locked, and Unlock only while it is; a report
    // with no lodgement counts as unlocked.
    auto refresh = [lodge, unlock, &report] {
        const bool locked = report.lodged() && report.lodged()->locked;
        lodge->setEnabled(!locked);
        unlock->setEnabled(locked);
    };
    // The document is replaced only when preparing succeeds, but the command states are refreshed
    // either way. These handlers hold the preview and the report by reference, so both must
    // outlive the commands.
    auto generateAgain = [&preview, &report, refresh] {
        report.reload();
        ReportDocument doc;
        if (runCommand([&] { doc = report.Prepare(); }))
            preview.setDocument(std::move(doc));
        refresh();
    };
    QObject::connect(lodge, &QAction::triggered, &preview, [&preview, &report, generateAgain] {
        // The prompt shows the figures of the worksheet as displayed; the lodgement's own figures
        // come back from lodgeBasPeriod and are the ones reported afterwards.
        const BasFigures &f = report.figures();
        const QString summary =
                QStringLiteral("Record the BAS of %1 as lodged, with G1 %2, 1A %3 and 1B %4 "
                               "(the figures are worked out again from the books as they are "
                               "when it is recorded).\n\nThe period is then locked: no entry "
                               "dated in it can be added, changed, deleted, copied or imported "
                               "until it is unlocked.")
                        .arg(periodName(report), f.totalSales.toString(2), f.gstOnSales.toString(2),
                             f.gstOnPurchases.toString(2));
        LodgeDialog dlg(summary, &preview);
        if (dlg.exec() != QDialog::Accepted)
            return;
        Lodgement l;
        // A failed lodgement leaves the worksheet as it was and does not regenerate it.
        if (!runCommand([&] {
                l = lodgeBasPeriod(report.dmRep->IBODatabase, report.startDate, report.endDate,
                                   dlg.lodgedOn());
            }))
            return;
        // The first arg call fills %1 to %5; the two later calls fill %6 with the sealed record
        // and %7 with the chain head.
        ShowMsg(QStringLiteral("LODGED"),
                QStringLiteral("The BAS of %1 was recorded as lodged on %2: G1 %3, 1A %4, 1B %5. "
                               "The period is locked.\n\nThe change record is sealed up to "
                               "record %6; its chain head, printed on the worksheet:\n%7")
                        .arg(periodName(report), formatShortDate(l.lodgedOn),
                             l.figures.g1.toString(2), l.figures.a1.toString(2),
                             l.figures.b1.toString(2))
                        .arg(l.sealedAid)
                        .arg(l.chainHead),
                mtInformation, mbOK, 0, 0, 0);
        generateAgain();
    });
    QObject::connect(unlock, &QAction::triggered, &preview, [&preview, &report, generateAgain] {
        QString stored;
        // If the stored password cannot be read, the unlock stops before any dialog opens.
        if (!runCommand([&] { stored = readSettingsRow(*report.dmRep).sPassword; }))
            return;
        // refresh enables Unlock only when lodged() is set and locked, so lodged() is set when
        // this handler runs.
        UnlockPeriodDialog dlg(
                QStringLiteral("Unlock %1, lodged on %2? Entries dated in it can then be "
                               "changed again; the unlock and its reason are recorded, and the "
                               "worksheet lists every difference from what was lodged.")
                        .arg(periodName(report),
                             formatShortDate(report.lodged()->latest().lodgedOn)),
                stored, &preview);
        if (dlg.exec() != QDialog::Accepted)
            return;
        if (!runCommand([&] {
                unlockPeriod(report.dmRep->IBODatabase, report.startDate, report.endDate,
                             dlg.reason());
            }))
            return;
        generateAgain();
    });
    // Sets the starting enabled states from the report as first shown.
    refresh();
}
