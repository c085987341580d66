/*
 * Shows the Markdown manual built into the program's resources in a text browser, with a contents
 * tree made from its headings beside it and a find box above. Each tree item stores the block
 * number of its heading. Selecting an item, or calling showSection by name, puts the cursor on
 * that block and scrolls it to the top. currentSection walks back from the cursor to the nearest
 * heading. showHelp keeps one window per top-level window by finding it among that window's direct
 * children by object name.
 */
#include "plHelpWindow.h"

#include "plMessages.h"
#include "plMsgBox.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

static void initHelpResources()
{
    Q_INIT_RESOURCE(help); // resources of a static library are not registered on their own
}

namespace {
// The item data role that holds the document block number of a heading.
constexpr int BlockRole = Qt::UserRole;
} // namespace

QString HelpWindow::manualText()
{
    initHelpResources();
    QFile f(QStringLiteral(":/help/manual.md"));
    // An unreadable resource gives an empty manual, so the window opens with an empty text and an
    // empty contents tree instead of failing.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Purselog Help"));
    setWindowIcon(PurselogImage(-1));
    // Closing only hides the window, so showHelp finds the same one again with its position,
    // section and find text kept.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *findLabel = new QLabel(QStringLiteral("F&ind:"), this);
    findLabel->setObjectName(QStringLiteral("helpFindLabel"));
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("helpFind"));
    m_find->setPlaceholderText(QStringLiteral("Text to find in the manual (Enter: next)"));
    m_find->setClearButtonEnabled(true);
    findLabel->setBuddy(m_find);
    top->addWidget(findLabel);
    top->addWidget(m_find, 1);
    lay->addLayout(top);

    auto *split = new QSplitter(this);
    split->setObjectName(QStringLiteral("helpSplitter"));
    m_contents = new QTreeWidget(split);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_contents->setHeaderHidden(true);
    m_contents->setColumnCount(1);
    m_text = new QTextBrowser(split);
    m_text->setObjectName(QStringLiteral("helpText"));
    m_text->setOpenLinks(false); // nothing leaves the window: the manual works offline
    m_text->document()->setMarkdown(manualText(), QTextDocument::MarkdownDialectGitHub);
    split->addWidget(m_contents);
    split->addWidget(m_text);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ 240, 620 });
    lay->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("helpClose"));
    bottom->addWidget(m_close);
    lay->addLayout(bottom);

    // Must run after setMarkdown, because the tree is read from the heading blocks of the
    // document.
    buildContents();
    // currentItemChanged also fires when the user moves through the tree with the arrow keys, so
    // the text follows the keyboard too.
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            showBlock(item->data(0, BlockRole).toInt());
    });
    connect(m_find, &QLineEdit::returnPressed, this, [this] {
        // An empty find text, or one found nowhere in the manual, beeps.
        if (!find(m_find->text()))
            MessageBeep(0);
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        m_find->setFocus(Qt::ShortcutFocusReason);
        m_find->selectAll();
    });
    auto *closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // Fits a 1280 x 720 screen with room to spare, and can be resized.
    resize(900, 600);
    setMinimumSize(480, 320);
}

HelpWindow *HelpWindow::showHelp(QWidget *owner)
{
    // Help is looked up on the owner's top-level window. With no owner, w is null, so a new
    // parentless window is made on every call.
    QWidget *w = owner ? owner->window() : nullptr;
    HelpWindow *help = w
            ? w->findChild<HelpWindow *>(QStringLiteral("HelpWindow"), Qt::FindDirectChildrenOnly)
            : nullptr;
    if (!help)
        help = new HelpWindow(w);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

void HelpWindow::buildContents()
{
    // Sections (##) and their parts (###), as the manual's headings give them.
    QTreeWidgetItem *section = nullptr;
    // Levels 1 and 2 become top-level items. A level 3 heading goes under the last level 2
    // heading, or becomes top level when none is open. A level 1 heading closes the open section,
    // so for the headings ## A, ### B, # C, ### D the tree is A with child B, then C and D both at
    // top level.
    for (QTextBlock b = m_text->document()->begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        // Plain paragraphs have heading level 0. Levels 4 to 6 are left out of the tree.
        if (level < 1 || level > 3)
            continue;
        auto *item = new QTreeWidgetItem(QStringList{ b.text() });
        item->setData(0, BlockRole, b.blockNumber());
        if (level <= 2 || !section) {
            m_contents->addTopLevelItem(item);
            section = level == 2 ? item : nullptr;
        } else {
            section->addChild(item);
        }
    }
}

void HelpWindow::showBlock(int blockNumber)
{
    const QTextBlock b = m_text->document()->findBlockByNumber(blockNumber);
    // A block number past the end of the document gives an invalid block, and nothing moves.
    if (!b.isValid())
        return;
    QTextCursor c(b);
    m_text->setTextCursor(c);
    // The heading at the top of the view.
    const QRectF r = m_text->document()->documentLayout()->blockBoundingRect(b);
    // setTextCursor alone only scrolls far enough to make the cursor visible. Setting the scroll
    // bar to the block's layout top puts the heading at the top of the view. Near the end of the
    // document the scroll bar's maximum stops it lower.
    m_text->verticalScrollBar()->setValue(int(r.top()));
}

bool HelpWindow::showSection(const QString &heading)
{
    const QList<QTreeWidgetItem *> found =
            m_contents->findItems(heading, Qt::MatchFixedString | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    // When the item is already current, no currentItemChanged is emitted, so the explicit
    // showBlock below is what scrolls in that case.
    m_contents->setCurrentItem(found.first());
    showBlock(found.first()->data(0, BlockRole).toInt());
    return true;
}

QString HelpWindow::currentSection() const
{
    // Starts at the cursor's own block, so a cursor on a heading returns that heading. With no
    // heading at or before the cursor, the result is empty.
    for (QTextBlock b = m_text->textCursor().block(); b.isValid(); b = b.previous()) {
        const int level = b.blockFormat().headingLevel();
        if (level >= 1 && level <= 3)
            return b.text();
    }
    return QString();
}

bool HelpWindow::find(const QString &what)
{
    if (what.isEmpty())
        return false;
    // Searches forward from the cursor and selects the match, so pressing Enter again moves on to
    // the next one.
    if (m_text->find(what))
        return true;
    // From the top again.
    QTextCursor c = m_text->textCursor();
    // Restarting from the top finds a match that lies only before the old cursor. When there is no
    // match at all, false is returned and the cursor is left at the start.
    c.movePosition(QTextCursor::Start);
    m_text->setTextCursor(c);
    return m_text->find(what);
}
