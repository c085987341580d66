#pragma once
// Purselog Help: the user manual that ships inside the program (so it works
// offline, from the build folder and from the package alike), shown with its
// contents beside it and a find box. One window, kept open beside the
// journal; asking for help again brings it to the front.

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows the window of `owner`'s window (made on first use) in front.
    static HelpWindow *showHelp(QWidget *owner);

    // The manual's text as Markdown, as shipped.
    static QString manualText();

    QTreeWidget *contents() const { return m_contents; }
    QTextBrowser *text() const { return m_text; }
    QLineEdit *findBox() const { return m_find; }

    // Scrolls to the section whose heading is `heading`, the cursor on it;
    // false when there is none.
    bool showSection(const QString &heading);
    // The heading of the section the cursor is in.
    QString currentSection() const;
    // Finds the next place of `what` (wrapping round); false when there is none.
    bool find(const QString &what);

private:
    void buildContents();
    void showBlock(int blockNumber);
    QTreeWidget *m_contents;
    QTextBrowser *m_text;
    QLineEdit *m_find;
    QPushButton *m_close;
};
