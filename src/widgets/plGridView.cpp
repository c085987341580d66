/*
 * Draws the grid's row indicator and footer and turns type-ahead into a search signal.
 * RowIndicator is a fixed-size vertical header that draws a black triangle in the section whose
 * index is focusedRow. GridTableView collects quickly typed keys into one prefix and emits it with
 * the current column as incrementalSearch. GridFooter paints one boxed text per visible column
 * under the matching horizontal header section and repaints on section resize or horizontal
 * scroll. Each paint also records what it drew in paintedTexts for inspection.
 */
#include "plGridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>
#include <cstring>

// --- row indicator, view, footer ---------------------------------------------

RowIndicator::RowIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultSectionSize(20);
    setMinimumSectionSize(16);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize RowIndicator::sizeHint() const
{
    // The width is always 16 pixels whatever the content; only the height comes from the base
    // header.
    return QSize(16, QHeaderView::sizeHint().height());
}

void RowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().mid().color());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The marker is a right-pointing triangle 6 pixels wide and 10 high, centred in the section.
    if (logicalIndex == focusedRow) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::black);
        painter->setPen(Qt::NoPen);
        const QPoint c = rect.center();
        const QPolygon tri({ QPoint(c.x() - 3, c.y() - 5), QPoint(c.x() + 3, c.y()),
                             QPoint(c.x() - 3, c.y() + 5) });
        painter->drawPolygon(tri);
    }
    painter->restore();
}

GridTableView::GridTableView(QWidget *parent) : QTableView(parent) { }

void GridTableView::keyboardSearch(const QString &search)
{
    // Typing accumulates while the keys come quickly, like any list.
    static QElapsedTimer since;
    static QString typed;
    // The timer and text are static, so all grid views share one typed prefix. A gap longer than
    // the platform's keyboard input interval starts a new search, so "a" then "b" typed quickly
    // emits "a" and then "ab".
    if (!since.isValid() || since.elapsed() > QApplication::keyboardInputInterval())
        typed.clear();
    typed += search;
    since.restart();
    // Without a current cell the search runs in column 0.
    emit incrementalSearch(typed, currentIndex().isValid() ? currentIndex().column() : 0);
}

GridFooter::GridFooter(QTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("gridFooter"));
    setAutoFillBackground(true);
    // Footer cells follow the header's section geometry, so any resize or horizontal scroll must
    // repaint them.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
            qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            qOverload<>(&QWidget::update));
}

void GridFooter::setTexts(const QStringList &texts, const QList<Qt::Alignment> &align)
{
    m_texts = texts;
    m_align = align;
    update();
}

QSize GridFooter::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().mid().color());
    p.drawLine(rect().topLeft(), rect().topRight());
    const QHeaderView *h = m_view->horizontalHeader();
    // Section positions are in viewport coordinates, so the frame and a visible vertical header
    // are added to place cells in footer coordinates.
    const int x0 = m_view->frameWidth()
            + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    QFont bold = font();
    bold.setBold(true);
    // m_painted describes only the latest paint.
    m_painted.clear();
    for (int i = 0; i < m_texts.size() && i < h->count(); ++i) {
        // Texts are indexed by logical column, like the header sections. Empty texts and hidden
        // columns draw no box.
        if (m_texts.at(i).isEmpty() || h->isSectionHidden(i))
            continue;
        const int x = x0 + h->sectionViewportPosition(i);
        // The cell is inset 3 pixels on each side and 2 pixels from the top and bottom.
        const QRect cell(x + 3, 2, h->sectionSize(i) - 6, height() - 4);
        p.setPen(palette().dark().color());
        p.drawRect(cell.adjusted(-2, 0, 1, -1));
        p.setPen(palette().text().color());
        // A sum is shown whole or not at all: too wide for its cell, it is
        // drawn smaller until it fits rather than losing its first digits.
        QFont f = bold;
        // A font sized in pixels reports a point size of -1, so the shrinking then starts from 9
        // points.
        double size = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
        while (size > 1 && QFontMetricsF(f, this).horizontalAdvance(m_texts.at(i)) > cell.width()) {
            // The size steps down by half a point and never goes below 1. At 1 point the loop
            // stops even if the text is still too wide.
            size = std::max(1.0, size - 0.5);
            f.setPointSizeF(size);
        }
        p.setFont(f);
        QRectF drawn;
        p.drawText(QRectF(cell), int(m_align.value(i, Qt::AlignLeft)) | Qt::AlignVCenter,
                   m_texts.at(i), &drawn);
        // The recorded point size is the final one after any shrinking.
        m_painted.append(PaintedText{ i, m_texts.at(i), cell, drawn, f.pointSizeF() });
    }
}
