#pragma once
// The owner's rules for imported lines, kept in the books: one row a rule,
// in the order they are tried (the first that fits wins). Saving checks
// every rule and refuses them all, with each reason, when any cannot be kept.

#include "plSuggestRules.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTableWidget;
class TData;

class ImportRulesWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImportRulesWindow(QWidget *parent = nullptr);
    // Reads the kept rules; call once dmData is set.
    void load();

    TData *dmData = nullptr;
    QTableWidget *tblRules = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;

    enum Column {
        ColMatch,
        ColText,
        ColFrom,
        ColTo,
        ColDirection,
        ColAccount,
        ColGst,
        ColPayee,
        ColumnCount
    };

    // The rules as the table holds them, or the reasons some cannot be read.
    std::vector<SuggestRule> rules(QStringList *problems) const;
    void addRule(const SuggestRule &rule);
    bool save(); // true when saved; the reasons are shown otherwise

private:
    void moveRow(int by);
};
