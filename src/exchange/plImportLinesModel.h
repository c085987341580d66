#pragma once
// The lines of an import session as a table: every field of a line can be
// changed, a line ticked or unticked; refused and duplicate lines are
// coloured and say why; the confidence of each suggestion, with the lines
// to check marked, sorts by its value (ConfidenceRole).

#include "plImport.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

class ImportLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColTick,
        ColLine,
        ColStatus,
        ColType,
        ColDate,
        ColMethod,
        ColReference,
        ColPayee,
        ColDescription,
        ColAccount,
        ColAmount,
        ColIncludesGst,
        ColGst,
        ColConfidence,
        ColumnCount
    };
    static constexpr int ConfidenceRole = Qt::UserRole + 1; // 0 to 1; -1: the file's own entry
    explicit ImportLinesModel(QObject *parent = nullptr) : QAbstractTableModel(parent) { }
    void setSession(ImportSession *s);
    ImportSession *session() const { return m_session; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void refresh(); // every line may have changed (duplicate marks move)

signals:
    void linesChanged();

private:
    ImportSession *m_session = nullptr;
};

// The lines as the window shows them: sorted by any column (confidence by
// its value, the line by its number) and, when asked, only the lines to check.
class ImportLinesFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ImportLinesFilter(QObject *parent = nullptr) : QSortFilterProxyModel(parent) { }
    void setOnlyToCheck(bool on);
    bool onlyToCheck() const { return m_onlyToCheck; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool m_onlyToCheck = false;
};
