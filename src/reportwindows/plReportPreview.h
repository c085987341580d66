#pragma once
// The report preview: a modal window showing the generated pages, opened
// maximised and zoomed to a whole page. It pages through the report, zooms,
// and on the user's command prints through the system print dialog, saves a
// PDF or exports one HTML page (each of these generates the report again).

#include "plReportEngine.h"

#include <QDialog>
#include <QImage>

#include <functional>

class ReportForm;
class QAction;
class QLabel;
class QScrollArea;
class ReportPreviewPage;

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(ReportForm &form, ReportDocument doc, QWidget *parent = nullptr);
    ~ReportPreview() override;

    // Shows the preview modally (or hands it to the test hook).
    void run(bool maximized);

    const ReportDocument &document() const { return m_doc; }
    // The pages of a new generation (after a command changed what the report shows).
    void setDocument(ReportDocument doc);
    // A command of the report's own on the tool bar, before Close.
    QAction *addCommand(const char *name, const QString &text, const QString &tip,
                        std::function<void()> slot);
    int pageCount() const { return int(m_doc.pages.size()); }
    int pageIndex() const { return m_page; } // from 0
    void setPageIndex(int index);
    void firstPage() { setPageIndex(0); }
    void priorPage() { setPageIndex(m_page - 1); }
    void nextPage() { setPageIndex(m_page + 1); }
    void lastPage() { setPageIndex(pageCount() - 1); }

    double zoom() const { return m_zoom; } // 1.0: actual size on the screen
    void setZoom(double z);
    void zoomWholePage();
    void zoomPageWidth();
    void zoomIn();
    void zoomOut();
    bool fitsWholePage() const { return m_fit == FitPage; }

    void printReport(); // system print dialog; prints only when the user accepts it
    void savePDF();
    void exportHTML();
    // The report's rows to a spreadsheet (generates the report again).
    void exportCSV();
    void exportXLSX();

    QImage currentPageImage() const; // the page as shown

    // Tests: called with the shown, non-modal preview instead of running it
    // modally; the preview closes when the hook returns.
    static void setShowHook(std::function<void(ReportPreview &)> hook);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    enum Fit { FitNone, FitPage, FitWidth };
    QAction *action(const char *name, const QString &text, const QString &tip, const QIcon &icon,
                    const QKeySequence &key, std::function<void()> slot);
    void exportRows(bool xlsx);
    void refit();
    void updatePage();
    double screenDpi() const;

    ReportForm &m_form;
    ReportDocument m_doc;
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = FitPage;
    QScrollArea *m_scroll = nullptr;
    ReportPreviewPage *m_view = nullptr;
    QLabel *m_pageInfo = nullptr;
    QLabel *m_zoomInfo = nullptr;
    class QToolBar *m_bar = nullptr;
    QAction *m_close = nullptr;
    QAction *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
};
