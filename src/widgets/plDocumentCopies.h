#pragma once
// A document's contents outside the books, for a preview or the desktop's
// own viewer: a private copy, readable by its owner only (0600), in a folder
// of the program's own (0700) that goes when the program ends.

#include <QString>
#include <QUrl>

#include <functional>

class TIBODatabase;

class DocumentCopies
{
public:
    // Streams the document into a new private copy and returns its path; the
    // copy keeps the document's file name, so viewers show it and know its type.
    // Throws DocumentError or DatabaseError.
    static QString privateCopy(TIBODatabase &db, int documentId);
    // Opens the document in the desktop's viewer for its type, from a private
    // copy. False when the desktop could not open it.
    static bool openInViewer(TIBODatabase &db, int documentId);
    // Opens a file that is not in the books yet (a new entry's) where it is.
    static bool openFile(const QString &path);
    // The folder the copies are in (made on first use).
    static QString folder();

    // What opens a copy: QDesktopServices::openUrl, unless a test replaces it
    // (an empty function restores it).
    using Opener = std::function<bool(const QUrl &)>;
    static void setOpener(Opener opener);
};
