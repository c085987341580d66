/*
 * Edits the import rules as table rows, in the order the rules are tried. load fills the table
 * from the stored rules through addRule. The buttons add, delete and swap rows. save turns every
 * row back into a SuggestRule through rules and writes the list only when no row gave a problem.
 * Match and direction are typed as words, amounts as text parsed on save, and GST is a check box
 * cell.
 */
#include "plImportRulesWindow.h"

#include "plData.h"
#include "plImportRules.h"
#include "plMessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("IMPORT RULES");

// An absent bound shows as an empty cell, which rules reads back as no bound.
QString moneyText(const std::optional<Money> &m)
{
    return m ? m->toString(2) : QString();
}

} // namespace

ImportRulesWindow::ImportRulesWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportRules"));
    setWindowTitle(QStringLiteral("Rules for imported lines"));
    auto *lay = new QVBoxLayout(this);
    tblRules = new QTableWidget(0, ColumnCount, this);
    tblRules->setObjectName(QStringLiteral("tblRules"));
    tblRules->setHorizontalHeaderLabels(
            { QStringLiteral("MATCH (CONTAINS/REGEX)"), QStringLiteral("TEXT"),
              QStringLiteral("FROM"), QStringLiteral("TO"),
              QStringLiteral("DIRECTION (ANY/OUT/IN)"), QStringLiteral("ACCOUNT CODE"),
              QStringLiteral("GST"), QStringLiteral("PAYEE") });
    tblRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row numbers stay visible because the problems that rules reports number rows from 1.
    tblRules->verticalHeader()->setVisible(true); // the order they are tried in
    tblRules->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(tblRules, 1);
    auto *row = new QHBoxLayout;
    const auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        row->addWidget(b);
    };
    button(btnAdd, "btnAdd", QStringLiteral("&Add"));
    button(btnDelete, "btnDelete", QStringLiteral("&Delete"));
    button(btnUp, "btnUp", QStringLiteral("&Up"));
    button(btnDown, "btnDown", QStringLiteral("Do&wn"));
    row->addStretch(1);
    button(btnSave, "btnSave", QStringLiteral("&Save"));
    button(btnClose, "btnClose", QStringLiteral("&Close"));
    lay->addLayout(row);
    // A default-constructed rule gives a new row holding the rule's default values, with the
    // cursor in the text column.
    connect(btnAdd, &QPushButton::clicked, this, [this] { addRule(SuggestRule()); });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        if (tblRules->currentRow() >= 0)
            tblRules->removeRow(tblRules->currentRow());
    });
    connect(btnUp, &QPushButton::clicked, this, [this] { moveRow(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveRow(1); });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 420);
}

void ImportRulesWindow::load()
{
    // The table is cleared first, so calling load again does not add a second copy of every rule.
    tblRules->setRowCount(0);
    if (!dmData)
        return;
    runCommand([&] {
        for (const SuggestRule &r : loadImportRules(dmData->IBODatabase))
            addRule(r);
    });
}

void ImportRulesWindow::addRule(const SuggestRule &rule)
{
    const int r = tblRules->rowCount();
    tblRules->insertRow(r);
    // Each cell gets a new item, which the table then owns.
    const auto set = [&](int c, const QString &t) {
        tblRules->setItem(r, c, new QTableWidgetItem(t));
    };
    set(ColMatch,
        rule.match == SuggestRule::Match::Regex ? QStringLiteral("REGEX")
                                                : QStringLiteral("CONTAINS"));
    set(ColText, rule.pattern);
    set(ColFrom, moneyText(rule.minAmount));
    set(ColTo, moneyText(rule.maxAmount));
    set(ColDirection, directionText(rule.direction));
    set(ColAccount, rule.accountCode);
    auto *gst = new QTableWidgetItem;
    // Checkable but not editable: the GST cell is a tick box with no text.
    gst->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    gst->setCheckState(rule.includesGst ? Qt::Checked : Qt::Unchecked);
    tblRules->setItem(r, ColGst, gst);
    set(ColPayee, rule.payee);
    tblRules->setCurrentCell(r, ColText);
}

void ImportRulesWindow::moveRow(int by)
{
    const int from = tblRules->currentRow();
    const int to = from + by;
    // Nothing moves when there is no current row or when the move would pass the first or last
    // row.
    if (from < 0 || to < 0 || to >= tblRules->rowCount())
        return;
    for (int c = 0; c < ColumnCount; ++c) {
        // Both items are taken out before either is set back, so neither is deleted by having its
        // cell overwritten.
        QTableWidgetItem *a = tblRules->takeItem(from, c);
        QTableWidgetItem *b = tblRules->takeItem(to, c);
        tblRules->setItem(from, c, b);
        tblRules->setItem(to, c, a);
    }
    // The current cell follows the moved rule, so pressing the button again keeps moving the same
    // rule.
    tblRules->setCurrentCell(to, tblRules->currentColumn());
}

std::vector<SuggestRule> ImportRulesWindow::rules(QStringList *problems) const
{
    std::vector<SuggestRule> out;
    const auto text = [&](int r, int c) {
        const QTableWidgetItem *i = tblRules->item(r, c);
        // A missing cell reads as empty text, and all text is trimmed.
        return i ? i->text().trimmed() : QString();
    };
    for (int r = 0; r < tblRules->rowCount(); ++r) {
        SuggestRule rule;
        // Words are compared in upper case, so a lower-case regex also works; an empty cell or
        // CONTAINS leaves the rule's default match.
        const QString kind = text(r, ColMatch).toUpper();
        if (kind == QLatin1String("REGEX"))
            rule.match = SuggestRule::Match::Regex;
        else if (!kind.isEmpty() && kind != QLatin1String("CONTAINS"))
            *problems << QStringLiteral("Rule %1: the match must be CONTAINS or REGEX, not \"%2\"")
                                 .arg(r + 1)
                                 .arg(kind);
        rule.pattern = text(r, ColText);
        for (const int c : { int(ColFrom), int(ColTo) }) {
            const QString t = text(r, c);
            if (t.isEmpty())
                continue;
            // An amount that does not parse adds a problem and leaves that bound unset, and the
            // row is still added to the list.
            const auto v = Money::parse(t).value;
            if (!v)
                *problems << QStringLiteral("Rule %1: bad amount \"%2\"").arg(r + 1).arg(t);
            else if (c == ColFrom)
                rule.minAmount = *v;
            else
                rule.maxAmount = *v;
        }
        // An empty direction or ANY leaves the rule's default direction.
        const QString dir = text(r, ColDirection).toUpper();
        if (dir == QLatin1String("OUT"))
            rule.direction = SuggestRule::Direction::MoneyOut;
        else if (dir == QLatin1String("IN"))
            rule.direction = SuggestRule::Direction::MoneyIn;
        else if (!dir.isEmpty() && dir != QLatin1String("ANY"))
            *problems << QStringLiteral("Rule %1: the direction must be ANY, OUT or IN, not \"%2\"")
                                 .arg(r + 1)
                                 .arg(dir);
        rule.accountCode = text(r, ColAccount);
        const QTableWidgetItem *gst = tblRules->item(r, ColGst);
        // A row that has no GST cell counts as including GST.
        rule.includesGst = !gst || gst->checkState() == Qt::Checked;
        rule.payee = text(r, ColPayee);
        out.push_back(rule);
    }
    return out;
}

bool ImportRulesWindow::save()
{
    QStringList problems;
    const std::vector<SuggestRule> list = rules(&problems);
    // Rules are written only when every row read cleanly and the books are open; the problems from
    // saving then replace the empty list.
    if (problems.isEmpty() && dmData) {
        const bool ran = runCommand([&] { problems = saveImportRules(dmData->IBODatabase, list); });
        // When the command did not run, false is returned and the problem message is not shown.
        if (!ran)
            return false;
    }
    // An empty list here means the rows read cleanly and, with books open, saving reported no
    // problem.
    if (problems.isEmpty())
        return true;
    showError(kCaption,
              QStringLiteral("The rules were not saved:\n") + problems.join(QLatin1Char('\n')));
    return false;
}
