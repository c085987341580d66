#pragma once
// The data grid's visible parts besides the table: the row indicator, the
// table view with its incremental search, and the footer.

#include <QHeaderView>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <QWidget>

// The row indicator: a narrow header that marks the focused row.
class RowIndicator : public QHeaderView
{
    Q_OBJECT
public:
    explicit RowIndicator(QWidget *parent = nullptr);
    int focusedRow = -1;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sizeHint() const override;
};

class GridTableView : public QTableView
{
    Q_OBJECT
public:
    explicit GridTableView(QWidget *parent = nullptr);
    void keyboardSearch(const QString &search) override;

signals:
    void incrementalSearch(const QString &text, int column);
};

class GridFooter : public QWidget
{
    Q_OBJECT
public:
    explicit GridFooter(QTableView *view, QWidget *parent = nullptr);
    void setTexts(const QStringList &texts, const QList<Qt::Alignment> &align);
    QString text(int column) const
    {
        return column < m_texts.size() ? m_texts.at(column) : QString();
    }
    QSize sizeHint() const override;

    // What the last paint drew: a text too wide for its cell is drawn in a
    // smaller size, never cut, so `drawn` always lies inside `cell`.
    struct PaintedText
    {
        int column;
        QString text;
        QRect cell;
        QRectF drawn;
        double pointSize;
    };
    const QList<PaintedText> &paintedTexts() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTableView *m_view;
    QStringList m_texts;
    QList<Qt::Alignment> m_align;
    QList<PaintedText> m_painted;
};
