/*
 * Edits the owner's details, the GST rate and divider, the ABN and the report logo, which are held
 * in the run's global variables and in one settings row. On first show, FormActivate loads the
 * globals into the fields and records the row as seen. Save runs ValidSettings; SaveSettings then
 * writes the row over that seen copy, updates the globals, and finally puts the logo file in place
 * or deletes it. A logo that is loaded or cleared is held only in m_logoChange and m_newLogo until
 * Save, so Cancel leaves the file as it was.
 */
#include "plSettings.h"

#include "plAbn.h"
#include "plCheckedSaveFile.h"
#include "plData.h"
#include "plDialogs.h"
#include "plGlobals.h"
#include "plMessages.h"
#include "plSettingsRow.h"
#include "plHints.h"
#include "plMoneyEdit.h"
#include "plMsgBox.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {
// These are the bounds of the accepted GST rate, checked inclusively in ValidSettings. kMinGST is
// also the rate box's value until LoadSettings fills in the stored rate.
const Money kMinGST = Money::fromRaw(1000); // 0.10
const Money kMaxGST = Money::fromRaw(5000); // 0.50
// The blank character of the ABN input mask. abnText turns it back into spaces, so an untouched
// mask reads as no ABN at all.
const QChar kAbnBlank = QLatin1Char('X');

// A label sits 3 pixels below the top of the 23-pixel field on its row, so its text lines up with
// the field's.
QLabel *label(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y + 3, w, 17);
    return l;
}

// Creates a widget of type W on the page with the given object name, at the given place and width,
// 23 pixels high.
template<typename W>
W *field(QWidget *parent, const char *name, int x, int y, int w)
{
    auto *e = new W(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 23);
    return e;
}

// A rate shows two decimals unless it has more that matter.
QString rateText(Money m)
{
    // Four decimals are trimmed back to two. For example, "0.1000" loses zeros while the point is
    // more than three places from the end, giving "0.10". "0.1250" stops at "0.125" because it
    // ends in 5.
    QString s = m.toString(4);
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(QLatin1Char('.')) < s.size() - 3)
        s.chop(1);
    return s;
}

// Every validation error is shown under the same INVALID title.
void invalid(const QString &msg)
{
    showError(QStringLiteral("INVALID"), msg);
}
} // namespace

TSettings::TSettings(QWidget *owner) : QDialog(owner)
{
    setUpFixedDialog(this, "Settings", QStringLiteral("``"),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(454, 292));
    SetHint(this, QStringLiteral("Settings|Edit the Purselog configuration settings"));

    cxPageControl = new QTabWidget(this);
    cxPageControl->setObjectName(QStringLiteral("cxPageControl"));
    cxPageControl->setGeometry(4, 4, 446, 248);

    // Owner page
    cxTabSheetOWNER = new QWidget;
    cxTabSheetOWNER->setObjectName(QStringLiteral("cxTabSheetOWNER"));
    cxPageControl->addTab(cxTabSheetOWNER, QStringLiteral("&Owner"));
    QWidget *p = cxTabSheetOWNER;
    // The labels are as wide as their texts in this font, and the fields move
    // over to make room; the field widths are kept, except that the suburb
    // gives up what the suburb, state and post code row needs to stay on the
    // page.
    const QFontMetrics fm(p->font());
    // Returns the widest of the given captions in the page's font, plus 2 pixels. For example,
    // captions measuring 40 and 52 pixels give 54.
    auto textWidth = [&fm](std::initializer_list<const char *> texts) {
        int w = 0;
        for (const char *t : texts)
            w = std::max(w, fm.horizontalAdvance(QLatin1String(t)) + 2);
        return w;
    };
    // right is the last x the Owner page's rows may reach: 10 pixels inside the tab widget's
    // width.
    const int gap = 4, right = cxPageControl->width() - 10;
    const int lx = 6,
              lw = textWidth({ "Company", "Name", "Address", "Suburb", "Email", "Website" });
    const int fx = lx + lw + gap;
    // The Phone and Mobile column starts after the 177-pixel Company and Name fields and two gaps.
    // Its fields follow their own, narrower caption width.
    const int rlx = fx + 177 + 2 * gap, rlw = textWidth({ "Phone", "Mobile" }),
              rfx = rlx + rlw + gap;
    const int stateW = textWidth({ "State" }), pcodeW = textWidth({ "PCode" });
    // A post code of four digits is shown whole.
    const int pcodeBoxW = [p] {
        // A throwaway line edit measures four digits in the style of the real post code box. It is
        // destroyed when the lambda returns.
        QLineEdit probe(p);
        return std::max(46, lineEditWidthFor(&probe, QStringLiteral("0000")));
    }();
    // For example, with fx 60, stateW 30, pcodeW 38 and pcodeBoxW 46, the rest of the row needs
    // 4+30+4+56+4+38+4+46 = 186. That leaves 436-60-186 = 190, so the suburb keeps its 177 pixels;
    // a larger font shrinks it instead.
    const int suburbW =
            std::min(177, right - fx - (gap + stateW + gap + 56 + gap + pcodeW + gap + pcodeBoxW));
    // The state caption follows the suburb box; the 56-pixel state box follows its caption; the
    // post code caption follows the state box, each a gap apart.
    const int stateX = fx + suburbW + gap, pcodeX = stateX + stateW + gap + 56 + gap;
    label(p, QStringLiteral("Company"), lx, 8, lw);
    cxTextEditCOMPANY = field<QLineEdit>(p, "cxTextEditCOMPANY", fx, 8, 177);
    label(p, QStringLiteral("Phone"), rlx, 8, rlw);
    cxTextEditPHONE = field<QLineEdit>(p, "cxTextEditPHONE", rfx, 8, 130);
    label(p, QStringLiteral("Name"), lx, 36, lw);
    cxTextEditNAME = field<QLineEdit>(p, "cxTextEditNAME", fx, 36, 177);
    label(p, QStringLiteral("Mobile"), rlx, 36, rlw);
    cxTextEditMOBILE = field<QLineEdit>(p, "cxTextEditMOBILE", rfx, 36, 130);
    label(p, QStringLiteral("Address"), lx, 64, lw);
    // The address takes two fields, ADDR1 and ADDR2, under the one caption.
    cxTextEditADDR1 = field<QLineEdit>(p, "cxTextEditADDR1", fx, 64, 361);
    cxTextEditADDR2 = field<QLineEdit>(p, "cxTextEditADDR2", fx, 92, 361);
    label(p, QStringLiteral("Suburb"), lx, 120, lw);
    cxTextEditSUBURB = field<QLineEdit>(p, "cxTextEditSUBURB", fx, 120, suburbW);
    label(p, QStringLiteral("State"), stateX, 120, stateW);
    // The state's currentText is what ValidSettings checks and SaveSettings stores.
    cxComboBoxSTATE = field<QComboBox>(p, "cxComboBoxSTATE", stateX + stateW + gap, 120, 56);
    cxComboBoxSTATE->setEditable(true);
    cxComboBoxSTATE->setInsertPolicy(
            QComboBox::NoInsert); // the state is typed, the list stays empty
    label(p, QStringLiteral("PCode"), pcodeX, 120, pcodeW);
    cxTextEditPCODE = field<QLineEdit>(p, "cxTextEditPCODE", pcodeX + pcodeW + gap, 120, pcodeBoxW);
    label(p, QStringLiteral("Email"), lx, 148, lw);
    cxTextEditEMAIL = field<QLineEdit>(p, "cxTextEditEMAIL", fx, 148, 361);
    label(p, QStringLiteral("Website"), lx, 176, lw);
    cxTextEditWEBSITE = field<QLineEdit>(p, "cxTextEditWEBSITE", fx, 176, 361);

    // Other page
    cxTabSheetOTHER = new QWidget;
    cxTabSheetOTHER->setObjectName(QStringLiteral("cxTabSheetOTHER"));
    cxPageControl->addTab(cxTabSheetOTHER, QStringLiteral("&Other"));
    p = cxTabSheetOTHER;
    // As on the Owner page: labels as wide as their texts, fields beside them.
    const int olw = textWidth({ "Invoice Number", "GST %", "GST Divider", "ABN Number" });
    const int ofx = 8 + olw + gap;
    label(p, QStringLiteral("Invoice Number"), 8, 12, olw);
    cxTextEditINVOICENUM = field<QLineEdit>(p, "cxTextEditINVOICENUM", ofx, 12, 83);
    label(p, QStringLiteral("GST %"), 8, 40, olw);
    cxCurrencyEditGST = field<MoneyEdit>(p, "cxCurrencyEditGST", ofx, 40, 43);
    // The box is widened after creation so a rate with four decimals fits, and it is never
    // narrower than the 43 pixels it was made with.
    cxCurrencyEditGST->resize(
            std::max(43, lineEditWidthFor(cxCurrencyEditGST, QStringLiteral("0.0000"))), 23);
    cxCurrencyEditGST->setValue(kMinGST);
    label(p, QStringLiteral("GST Divider"), 8, 68, olw);
    cxSpinEditGSTDIV = field<QSpinBox>(p, "cxSpinEditGSTDIV", ofx, 68, 43);
    cxSpinEditGSTDIV->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cxSpinEditGSTDIV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The GST divider runs from 11 to 50 with no arrow buttons. LoadSettings replaces the default
    // 11 with the stored divider, which QSpinBox clamps into this range.
    cxSpinEditGSTDIV->setRange(11, 50);
    cxSpinEditGSTDIV->setValue(11);
    label(p, QStringLiteral("ABN Number"), 8, 96, olw);
    cxMaskEditABN = field<QLineEdit>(p, "cxMaskEditABN", ofx, 96, 99);
    // Eleven digits in groups of 2, 3, 3 and 3, with kAbnBlank shown in each empty place.
    cxMaskEditABN->setInputMask(QStringLiteral("99 999 999 999;") + kAbnBlank);
    // The mask's blanks (X) and the eleven digits are shown whole.
    cxMaskEditABN->resize(
            std::max({ 99, lineEditWidthFor(cxMaskEditABN, QStringLiteral("XX XXX XXX XXX")),
                       lineEditWidthFor(cxMaskEditABN, QStringLiteral("00 000 000 000")) }),
            23);

    // Logo page
    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    cxPageControl->addTab(cxTabSheet1, QStringLiteral("Logo"));
    p = cxTabSheet1;
    label(p, QStringLiteral("Logo to use on reports"), 8, 1, 301);
    cxImageLOGO = new QLabel(p);
    cxImageLOGO->setObjectName(QStringLiteral("cxImageLOGO"));
    // The logo preview area. showLogo scales the image into this label's contents rectangle,
    // keeping the aspect ratio.
    cxImageLOGO->setGeometry(8, 22, 301, 175);
    cxImageLOGO->setFrameShape(QFrame::StyledPanel);
    cxImageLOGO->setAlignment(Qt::AlignCenter);
    cxButtonLOAD = new QPushButton(QStringLiteral("Load"), p);
    cxButtonLOAD->setObjectName(QStringLiteral("cxButtonLOAD"));
    cxButtonLOAD->setGeometry(318, 22, 90, 27);
    cxButtonLOAD->setIcon(PurselogImage(12));
    SetHint(cxButtonLOAD,
            QStringLiteral("Load Image|Load a image to use as company logo on reports"));
    cxButtonCLEAR = new QPushButton(QStringLiteral("Clear"), p);
    cxButtonCLEAR->setObjectName(QStringLiteral("cxButtonCLEAR"));
    cxButtonCLEAR->setGeometry(318, 56, 90, 27);
    cxButtonCLEAR->setIcon(PurselogImage(11));
    SetHint(cxButtonCLEAR, QStringLiteral("Clear Logo|Clear report logo image"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setGeometry(292, 260, 75, 25);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel changes and exit"));
    cxButtonSAVE = new QPushButton(QStringLiteral("&Save"), this);
    cxButtonSAVE->setObjectName(QStringLiteral("cxButtonSAVE"));
    cxButtonSAVE->setGeometry(372, 260, 75, 25);
    SetHint(cxButtonSAVE, QStringLiteral("Save changes and exit"));
    // Enter in a field must neither save nor throw the entries away.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    // Only Save and Cancel close the dialog. Load and Clear change the pending logo without
    // touching the file.
    connect(cxButtonSAVE, &QPushButton::clicked, this, &TSettings::cxButtonSAVEClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &TSettings::cxButtonCANCELClick);
    connect(cxButtonLOAD, &QPushButton::clicked, this, &TSettings::cxButtonLOADClick);
    connect(cxButtonCLEAR, &QPushButton::clicked, this, &TSettings::cxButtonCLEARClick);
}

QString TSettings::logoFileName()
{
    // The path is sStartDir with the file name appended directly, so sStartDir is expected to end
    // in a separator.
    return sStartDir + QStringLiteral("pllogo.png");
}

QString TSettings::abnText() const
{
    // displayText keeps the mask's blanks, which become spaces here. The text is kept only if it
    // contains any digit: "12 345 XXX XXX" comes back as "12 345" followed by spaces, while an
    // untouched mask gives an empty string.
    QString s = cxMaskEditABN->displayText();
    s.replace(kAbnBlank, QLatin1Char(' '));
    for (QChar c : s)
        if (c.isDigit())
            return s;
    return QString();
}

void TSettings::showEvent(QShowEvent *e)
{
    // FormActivate runs on every show but does its work only on the first, after the base class
    // has handled the event.
    QDialog::showEvent(e);
    FormActivate();
}

void TSettings::FormActivate()
{
    // bFirst keeps a dialog that is hidden and shown again from reloading and discarding what was
    // typed.
    if (!bFirst)
        return;
    bFirst = false;
    // The dialog is placed 140 pixels right and down from the owner window's frame corner. Without
    // a parent, the window system's placement stands.
    if (QWidget *o = parentWidget())
        move(o->window()->frameGeometry().topLeft() + QPoint(140, 140));
    LoadSettings();
    // The company name is shown only. It is not among the parameters SaveSettings writes, so it is
    // never changed here.
    cxTextEditCOMPANY->setEnabled(false);
    cxPageControl->setCurrentWidget(cxTabSheetOWNER);
}

// Copies the run's global settings into every field and resets the pending logo change, discarding
// anything typed. It is also called after another user's change has been reloaded.
void TSettings::LoadSettings()
{
    cxTextEditCOMPANY->setText(sOwnersCompany);
    cxTextEditNAME->setText(sOwnersName);
    cxTextEditADDR1->setText(sOwnersAddr1);
    cxTextEditADDR2->setText(sOwnersAddr2);
    cxTextEditSUBURB->setText(sOwnersSuburb);
    cxComboBoxSTATE->setEditText(sOwnersState);
    cxTextEditPCODE->setText(sOwnersPCode);
    cxTextEditPHONE->setText(sOwnersPhone);
    cxTextEditMOBILE->setText(sOwnersMobile);
    cxTextEditEMAIL->setText(sOwnersEmail);
    cxTextEditWEBSITE->setText(sOwnersWebsite);
    cxMaskEditABN->setText(sOwnersABN);
    cxTextEditINVOICENUM->setText(sInvoiceNum);
    // The rate is shown through rateText, so a stored 0.1000 reads 0.10.
    cxCurrencyEditGST->setText(rateText(curGST));
    cxSpinEditGSTDIV->setValue(iGSTDIV);
    // A snapshot of the settings row as shown. SaveSettings hands it to writeSeenRow, which writes
    // over only this version.
    m_seen = seenSettings(programSettings);
    // iOwnersLogo follows whether the logo file exists now, whatever flag the row stored.
    iOwnersLogo = 0;
    if (QFile::exists(logoFileName()))
        iOwnersLogo = 1;
    m_logoChange = LogoChange::None;
    m_newLogo.clear();
    showLogo();
}

bool TSettings::logoAfterSave() const
{
    // Whether a logo file will exist after Save. A pending Replace or Remove decides; with no
    // pending change, the file as it is now decides.
    switch (m_logoChange) {
    case LogoChange::Replace:
        return true;
    case LogoChange::Remove:
        return false;
    case LogoChange::None:
        break;
    }
    return QFile::exists(logoFileName());
}

void TSettings::showLogo()
{
    // The logo as it will be after Save.
    QImage img;
    // Replace decodes the held bytes, None loads the file if it is present, and Remove shows
    // nothing. A failed decode also leaves the box empty.
    const bool shown = m_logoChange == LogoChange::Replace
            ? img.loadFromData(m_newLogo, "PNG")
            : (m_logoChange == LogoChange::None && QFile::exists(logoFileName())
               && img.load(logoFileName()));
    if (!shown) {
        cxImageLOGO->clear();
        return;
    }
    cxImageLOGO->setPixmap(QPixmap::fromImage(img.scaled(
            cxImageLOGO->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TSettings::ValidSettings()
{
    // Each check carries its message and the tab and field to show when it fails.
    struct Check
    {
        bool fails;
        QString message;
        QWidget *page;
        QWidget *focus;
    };
    // abnText is empty only when the mask holds no digit. Otherwise its digits, with spaces
    // removed, must number eleven. For example, typing 12345 gives abnDigits of "12345", five
    // digits, which fails the length check.
    const bool abnEmpty = abnText().isEmpty();
    QString abnDigits = abnText().trimmed();
    abnDigits.remove(QLatin1Char(' '));
    const Money gst = cxCurrencyEditGST->value();
    // The rate needs a parsable, non-blank entry from kMinGST to kMaxGST inclusive: 0.50 passes
    // and 0.5001 fails.
    const bool gstOk = cxCurrencyEditGST->isValid()
            && !cxCurrencyEditGST->text().trimmed().isEmpty() && gst >= kMinGST && gst <= kMaxGST;

    // Evaluated lazily: the first failing check wins.
    const std::function<Check()> checks[] = {
        [&] {
            return Check{ cxTextEditCOMPANY->text().isEmpty() && cxTextEditNAME->text().isEmpty(),
                          QStringLiteral("Company name OR Owners name must be entered !!!"),
                          cxTabSheetOWNER, cxTextEditNAME };
        },
        [&] {
            return Check{ cxTextEditPHONE->text().isEmpty() && cxTextEditMOBILE->text().isEmpty(),
                          QStringLiteral("Phone or Mobile number must be entered !!!"),
                          cxTabSheetOWNER, cxTextEditPHONE };
        },
        [&] {
            return Check{ cxTextEditADDR1->text().isEmpty(),
                          QStringLiteral("Address 1 must be entered !!!"), cxTabSheetOWNER,
                          cxTextEditADDR1 };
        },
        [&] {
            return Check{ cxTextEditSUBURB->text().isEmpty(),
                          QStringLiteral("Suburb must be entered !!!"), cxTabSheetOWNER,
                          cxTextEditSUBURB };
        },
        [&] {
            return Check{ cxComboBoxSTATE->currentText().isEmpty(),
                          QStringLiteral("State must be entered !!!"), cxTabSheetOWNER,
                          cxComboBoxSTATE };
        },
        [&] {
            return Check{ cxTextEditPCODE->text().isEmpty(),
                          QStringLiteral("Post code must be entered !!!"), cxTabSheetOWNER,
                          cxTextEditPCODE };
        },
        [&] {
            return Check{ cxTextEditEMAIL->text().isEmpty(),
                          QStringLiteral("Email address must be entered !!!"), cxTabSheetOWNER,
                          cxTextEditEMAIL };
        },
        [&] {
            return Check{ cxTextEditINVOICENUM->text().isEmpty(),
                          QStringLiteral("Invoice number must be entered !!!"), cxTabSheetOTHER,
                          cxTextEditINVOICENUM };
        },
        // The rate box accepts only 0.10 to 0.50; checked before the ABN
        // warning so that answering No can never save a bad rate.
        [&] {
            return Check{ !gstOk, QStringLiteral("GST % must be between 0.10 and 0.50 !!!"),
                          cxTabSheetOTHER, cxCurrencyEditGST };
        },
        [&] {
            return Check{ abnEmpty, QStringLiteral("WARNING: ABN number should be entered !!!"),
                          cxTabSheetOTHER, cxMaskEditABN };
        },
        [&] {
            // This check is reached only when some ABN digits were typed, so a partial ABN fails
            // here before the checksum is tried.
            return Check{ !abnEmpty && abnDigits.size() != 11,
                          QStringLiteral("ABN number must be eleven digits or blank !!!"),
                          cxTabSheetOTHER, cxMaskEditABN };
        },
        [&] {
            // The checksum runs only on an eleven-digit ABN, because shorter or longer ones
            // stopped at the check before.
            return Check{ !abnEmpty && !abnChecksumValid(abnDigits), abnChecksumMessage(),
                          cxTabSheetOTHER, cxMaskEditABN };
        },
    };
    QString msg;
    // On the first failing check, its tab comes to the front and its field takes the focus before
    // the message is shown. Later checks are not evaluated.
    for (const auto &check : checks) {
        const Check c = check();
        if (c.fails) {
            cxPageControl->setCurrentWidget(c.page);
            c.focus->setFocus();
            msg = c.message;
            break;
        }
    }
    if (msg.isEmpty())
        return true;
    // Only the ABN warning carries the WARNING: prefix, and the prefix is exactly eight
    // characters. Any answer but No returns false and leaves the focus on the ABN field.
    if (msg.left(8) == QLatin1String("WARNING:")) {
        // Only an explicit No saves without the ABN.
        return ShowMsg(QStringLiteral("WARNING"),
                       msg + QLatin1Char('\r') + QStringLiteral("Would you like to correct?"),
                       mtWarning, mbYes | mbNo, 0, 1, 0)
                == mrNo;
    }
    // Every other failure is a hard error: it is shown, and nothing is saved.
    invalid(msg);
    return false;
}

void TSettings::SaveSettings()
{
    // This is checked before the logo is touched, so a missing connection changes neither the file
    // nor the row.
    if (!dmData)
        throw std::runtime_error("The settings dialog has no database connection.");
    // The global flag follows the file only once the row is written.
    const int iLogo = logoAfterSave() ? 1 : 0;
    // A new logo is written aside first, so that a failed write changes
    // nothing, and put in place (synced to the disk) once the row is written.
    std::unique_ptr<CheckedSaveFile> newLogo;
    // Only a pending Replace writes a file here. A failed open or a short write throws before any
    // database work.
    if (m_logoChange == LogoChange::Replace) {
        newLogo = std::make_unique<CheckedSaveFile>(logoFileName());
        if (!newLogo->open(QIODevice::WriteOnly) || newLogo->write(m_newLogo) != m_newLogo.size())
            throw std::runtime_error(
                    QStringLiteral("Cannot write the logo file %1: %2\nNothing was saved.")
                            .arg(QDir::toNativeSeparators(logoFileName()), newLogo->errorString())
                            .toStdString());
    }
    const Money gst = cxCurrencyEditGST->value();
    const int gstDiv = cxSpinEditGSTDIV->value();
    const QString abn = abnText();

    // One update of settings row 1, carrying every field except the company name. The divider goes
    // in as a currency of whole units, so 11 is stored as Money::fromUnits(11).
    TIB_DSQL IB_DSQL(&dmData->IBODatabase);
    IB_DSQL.clearSQL();
    IB_DSQL.setSQL(Sql::SettingsUpdate);
    IB_DSQL.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    IB_DSQL.ParamByName(QStringLiteral("NAME")).setAsString(cxTextEditNAME->text());
    IB_DSQL.ParamByName(QStringLiteral("ADDR1")).setAsString(cxTextEditADDR1->text());
    IB_DSQL.ParamByName(QStringLiteral("ADDR2")).setAsString(cxTextEditADDR2->text());
    IB_DSQL.ParamByName(QStringLiteral("SUBURB")).setAsString(cxTextEditSUBURB->text());
    IB_DSQL.ParamByName(QStringLiteral("STATE")).setAsString(cxComboBoxSTATE->currentText());
    IB_DSQL.ParamByName(QStringLiteral("PCODE")).setAsString(cxTextEditPCODE->text());
    IB_DSQL.ParamByName(QStringLiteral("PHONE")).setAsString(cxTextEditPHONE->text());
    IB_DSQL.ParamByName(QStringLiteral("MOBILE")).setAsString(cxTextEditMOBILE->text());
    IB_DSQL.ParamByName(QStringLiteral("EMAIL")).setAsString(cxTextEditEMAIL->text());
    IB_DSQL.ParamByName(QStringLiteral("WEBSITE")).setAsString(cxTextEditWEBSITE->text());
    IB_DSQL.ParamByName(QStringLiteral("INVOICENUM")).setAsString(cxTextEditINVOICENUM->text());
    IB_DSQL.ParamByName(QStringLiteral("ABN")).setAsString(abn);
    IB_DSQL.ParamByName(QStringLiteral("GST")).setAsCurrency(gst);
    IB_DSQL.ParamByName(QStringLiteral("GSTDIV")).setAsCurrency(Money::fromUnits(gstDiv));
    // The stored flag is the logo state after Save, computed above before the pending change is
    // cleared.
    IB_DSQL.ParamByName(QStringLiteral("LOGO")).setAsInteger(iLogo);
    // The settings of the run change only with the row, and only over the
    // row as it was shown: another user's change is never lost.
    UndoStep step(dmData->IBODatabase, QStringLiteral("settings change"));
    // If this throws, the globals are unchanged and m_logoChange still holds the pending logo, so
    // Save can be tried again.
    writeSeenRow(dmData->IBODatabase, m_seen, IB_DSQL, QStringLiteral("The settings"),
                 QStringLiteral("The books have no settings row, so there is nowhere to store the "
                                "settings. Nothing was changed."));

    // The run's globals follow the row only after writeSeenRow has returned.
    iOwnersLogo = iLogo;
    sOwnersName = cxTextEditNAME->text();
    sOwnersAddr1 = cxTextEditADDR1->text();
    sOwnersAddr2 = cxTextEditADDR2->text();
    sOwnersSuburb = cxTextEditSUBURB->text();
    sOwnersState = cxComboBoxSTATE->currentText();
    sOwnersPCode = cxTextEditPCODE->text();
    sOwnersPhone = cxTextEditPHONE->text();
    sOwnersMobile = cxTextEditMOBILE->text();
    sOwnersEmail = cxTextEditEMAIL->text();
    sOwnersWebsite = cxTextEditWEBSITE->text();
    sOwnersABN = abn;
    sInvoiceNum = cxTextEditINVOICENUM->text();
    curGST = gst;
    iGSTDIV = gstDiv;

    // Because the pending change is cleared before the file steps, a throw from either of them
    // leaves nothing pending in the dialog.
    const LogoChange change = m_logoChange;
    m_logoChange = LogoChange::None;
    m_newLogo.clear();
    // commit puts the new logo in place. A failure here is reported as settings saved but logo not
    // replaced.
    if (newLogo && !newLogo->commit())
        throw std::runtime_error(
                QStringLiteral("The settings were saved, but the logo file %1 could not be "
                               "replaced: %2")
                        .arg(QDir::toNativeSeparators(logoFileName()), newLogo->errorString())
                        .toStdString());
    QFile old(logoFileName());
    // Remove deletes the file only if it still exists; a file that is already gone counts as done.
    if (change == LogoChange::Remove && old.exists() && !old.remove())
        throw std::runtime_error(
                QStringLiteral("The settings were saved, but the logo file %1 could not be "
                               "deleted: %2")
                        .arg(QDir::toNativeSeparators(logoFileName()), old.errorString())
                        .toStdString());
}

void TSettings::cxButtonSAVEClick()
{
    // Invalid entries, or any answer but No to the ABN warning, keep the dialog open with its
    // entries.
    if (!ValidSettings())
        return;
    // the dialog stays open with the entries
    try {
        SaveSettings();
    } catch (const RowChangedByOther &e) {
        // Another user wrote the row first. On Yes, the globals are reread from the database and
        // the fields refilled, which also takes a new seen snapshot. Either way the dialog stays
        // open.
        if (askYesNo(QStringLiteral("CHANGED BY ANOTHER USER"),
                     e.message()
                             + QStringLiteral("\n\nShow the settings as they are now? What you "
                                              "typed here is then lost.")))
            runCommand([this] {
                ::LoadSettings(dmData);
                LoadSettings();
            });
        return;
    } catch (const std::exception &e) {
        // Any other failure, such as the logo write or a missing connection, is shown, and the
        // dialog stays open.
        showException(e);
        return;
    }
    // The dialog closes only after a successful save.
    accept();
}

void TSettings::cxButtonCANCELClick()
{
    reject();
}

void TSettings::cxButtonLOADClick()
{
    // The chooser opens in the start folder and offers PNG files only.
    FileDialogRequest r;
    r.mode = FileDialogRequest::Open;
    r.title = QStringLiteral("Select a PNG file to use as your logo...");
    r.folder = sStartDir;
    r.defaultSuffix = QStringLiteral("png");
    r.filter = QStringLiteral("PNG Image files (*.png)");
    // An empty name means the chooser was cancelled.
    const QString chosen = ChooseFile(r, this);
    if (chosen.isEmpty())
        return;

    QFile src(chosen);
    if (!src.open(QIODevice::ReadOnly)) {
        showErrorBox(QStringLiteral("Cannot read %1: %2")
                             .arg(QDir::toNativeSeparators(chosen), src.errorString()));
        return;
    }
    const QByteArray bytes = src.readAll();
    src.close();
    // The reports print this file: only a real PNG image may replace the logo.
    QImage img;
    // Both the leading bytes and a full PNG decode must pass. A refused file leaves any pending
    // logo as it was.
    if (!bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))
        || !img.loadFromData(bytes, "PNG")) {
        invalid(QStringLiteral("%1 is not a PNG image !!!").arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    // The owner's logo is replaced on Save only; Cancel keeps it.
    m_newLogo = bytes;
    m_logoChange = LogoChange::Replace;
    showLogo();
}

void TSettings::cxButtonCLEARClick()
{
    // Deleted on Save only; Cancel keeps it.
    m_newLogo.clear();
    // Clear also drops a logo that was loaded but not saved. With no file on disk there is nothing
    // to remove, so the change becomes None.
    m_logoChange = QFile::exists(logoFileName()) ? LogoChange::Remove : LogoChange::None;
    cxImageLOGO->clear();
}
