/*
 * A label that shows a fitted picture of a document file, or a line of text when it has none.
 * showFile renders the first page of a PDF, or decodes an image at about the shown size, then
 * scales the result into the label; when neither works it falls back to showText. m_picture and
 * m_kind record what is shown: "pdf", "image", or "none".
 */
#include "plDocumentPreview.h"

#include <QImageReader>
#include <QPdfDocument>
#include <QPixmap>

DocumentPreview::DocumentPreview(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void DocumentPreview::showText(const QString &text)
{
    // Clearing first removes any pixmap, so only the text remains.
    clear();
    setText(text);
    m_picture = false;
    m_kind = QStringLiteral("none");
}

void DocumentPreview::showFile(const QString &path, const QString &mimeType)
{
    // At least 16 by 16, so a label not yet laid out still gets a picture.
    const QSize box = contentsRect().size().expandedTo(QSize(16, 16));
    QImage img;
    QString kind;
    if (mimeType == QLatin1String("application/pdf")) {
        QPdfDocument pdf;
        if (pdf.load(path) == QPdfDocument::Error::None && pdf.pageCount() > 0) {
            // Only the first page is rendered; an A4 page of 595 by 842 points fitted into a 400
            // by 300 box becomes 211 by 300.
            const QSize page = pdf.pagePointSize(0).toSize().scaled(box, Qt::KeepAspectRatio);
            img = pdf.render(0, page.expandedTo(QSize(1, 1)));
            kind = QStringLiteral("pdf");
        }
    } else {
        // Read at the size shown: a phone photo never decodes whole.
        QImageReader reader(path);
        // Applies the orientation stored in the file, so photos are not shown on their side.
        reader.setAutoTransform(true);
        if (reader.canRead()) {
            const QSize full = reader.size();
            if (full.isValid())
                reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
            img = reader.read();
            kind = QStringLiteral("image");
        }
    }
    // Reached when the PDF does not load or has no pages, or when the image cannot be read or
    // decoded.
    if (img.isNull()) {
        showText(QStringLiteral("No preview for this type of file (%1). Open shows it in its own "
                                "program.")
                         .arg(mimeType));
        return;
    }
    // Scaled again so the picture fits the box even when the decoder ignored the requested size or
    // no size was known.
    setPixmap(QPixmap::fromImage(img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_picture = true;
    m_kind = kind;
}
