/*
 * Runs before the main window so that the program folder holds books. When the folder has no INI
 * file, a dialog asks for the business name, with OK enabled only while the trimmed name is not
 * empty, and createUserBooks makes the books with that name. When userBooksWithoutIni reports
 * true, no dialog is shown and the books are made with an empty name. A thrown error is shown and
 * reported as Failed. Books that turn out to exist already are opened as they are, and a name the
 * user typed is then said to be unused.
 */
#include "plFirstRun.h"

#include "plError.h"
#include "plMessages.h"
#include "plProgramFolder.h"
#include "plTextHelpers.h"
#include "plUpperCase.h"
#include "plUserBooks.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Passed to MakeUpperCase as the length limit of the name box.
constexpr int kCompanyLength = 100; // SETTINGS.COMPANY
}

FirstRunDialog::FirstRunDialog(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("firstRunDialog"));
    setWindowTitle(QStringLiteral("Welcome to Purselog"));
    auto *lay = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("New books will be kept in this folder:"), this);
    lay->addWidget(intro);
    // The path is cleaned and shown with the platform's separators, and it is selectable so the
    // user can copy it.
    auto *where = new QLabel(QDir::toNativeSeparators(QDir::cleanPath(folder)), this);
    where->setObjectName(QStringLiteral("labelFolder"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(where);
    lay->addSpacing(8);
    auto *ask = new QLabel(
            QStringLiteral("&Business name, as reports and the window title show it:"), this);
    lay->addWidget(ask);
    editCompany = new QLineEdit(this);
    editCompany->setObjectName(QStringLiteral("editCompany"));
    MakeUpperCase(editCompany, kCompanyLength);
    ask->setBuddy(editCompany);
    lay->addWidget(editCompany);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonOk = buttons->button(QDialogButtonBox::Ok);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    buttonCancel = buttons->button(QDialogButtonBox::Cancel);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // textChanged is not emitted for the empty starting text, so OK must start disabled here or it
    // would stay enabled until the first keystroke.
    buttonOk->setEnabled(false);
    // company() trims the text, so a name made only of blanks, such as three spaces, trims to
    // empty and keeps OK disabled.
    connect(editCompany, &QLineEdit::textChanged, this,
            [this] { buttonOk->setEnabled(!company().isEmpty()); });
    setMinimumWidth(420);
}

QString FirstRunDialog::company() const
{
    return trimText(editCompany->text());
}

FirstRunResult PrepareUserBooks()
{
    const QString folder = programFolder();
    // An INI file already in the folder means the books are set up, so nothing is asked or made.
    if (QFileInfo::exists(folder + kIniFileName))
        return FirstRunResult::Ready;
    QString company;
    // When this is true the dialog is skipped and company stays empty, so createUserBooks receives
    // an empty name and no typed name can be reported as unused below.
    if (!userBooksWithoutIni(folder)) {
        FirstRunDialog dlg(folder);
        // Cancel, Escape or closing the dialog all return here, before anything is created.
        if (dlg.exec() != QDialog::Accepted)
            return FirstRunResult::Cancelled;
        company = dlg.company();
    }
    bool made = false;
    try {
        // A false return is taken to mean the books already existed; an exception means they could
        // not be made.
        made = createUserBooks(folder, company);
    } catch (const std::exception &e) {
        showError(QStringLiteral("NEW BOOKS"),
                  QStringLiteral("The books could not be made.\n%1").arg(errorMessage(e)));
        // The exception's text is shown under the NEW BOOKS title, and the caller gets Failed.
        return FirstRunResult::Failed;
    }
    // Another start got there first: its books are the ones, and the name
    // typed here is said to be left unused rather than dropped in silence.
    if (!made && !company.isEmpty())
        ShowMsg(QStringLiteral("NEW BOOKS"),
                QStringLiteral("The books in %1 already exist: another start of Purselog made "
                               "them a moment ago. They are opened as they are; the business "
                               "name %2 was not used.")
                        .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)), company),
                mtInformation, mbOK, 0, 1, 0);
    // Books that were just made and books that were already there both end as Ready.
    return FirstRunResult::Ready;
}

QString ProgramDescription()
{
    return QStringLiteral(
            "Purselog keeps the journal of a small business: purchases and payments with GST, "
            "account codes,\n"
            "reports, backups.\n"
            "\n"
            "Its books are in the program folder: the folder of this program when a purselog.ini "
            "is there,\n"
            "otherwise the user's data folder $XDG_DATA_HOME/purselog (normally "
            "~/.local/share/purselog).\n"
            "The first start there asks for the business name and makes empty books.");
}
