#pragma once
// The preview of a document: the first page of a PDF (QtPdf), or the picture
// of a JPEG, PNG, TIFF or any other type Qt's image readers know, scaled to
// fit; a type with no preview says so.

#include <QLabel>

class DocumentPreview : public QLabel
{
    Q_OBJECT
public:
    explicit DocumentPreview(QWidget *parent = nullptr);

    // Shows the file (a private copy of a document) by its type.
    void showFile(const QString &path, const QString &mimeType);
    // No picture, only the text.
    void showText(const QString &text);
    bool showsPicture() const { return m_picture; }
    // What is shown: "pdf", "image" or "none".
    QString kind() const { return m_kind; }

private:
    bool m_picture = false;
    QString m_kind = QStringLiteral("none");
};
