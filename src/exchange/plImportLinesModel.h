#pragma once
// The lines of an import session as a table: every field of a line can be
// changed, a line ticked or unticked; refused and duplicate lines are
// coloured and say why.

#include "plImport.h"

#include <QAbstractTableModel>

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
        ColumnCount
    };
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
