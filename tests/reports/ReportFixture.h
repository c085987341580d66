#pragma once
// The books the report tests print from, and reading a PDF back as text.

#include "TestBooks.h"

#include <QString>
#include <QStringList>

// Owner with address lines and phone but no suburb; ABN stored. Accounts
// 100, 1001, 200, X1 and 300..800 (PIDs 1 to 10). March 2024 holds a dozen
// entries of both types with the edge cases the reports care about; June
// 2024 holds 60 purchases on account 200 (several pages).
void FillReportBooks(TestBooks &books);

// pdftotext -layout of the file, pages separated by form feeds.
QString PdfText(const QString &file);
QStringList PdfPages(const QString &file);

// Lines of `text` holding `needle`.
QStringList LinesWith(const QString &text, const QString &needle);
// True when every name occurs exactly once, in the given order; `why` says what failed.
bool InOrder(const QString &text, const QStringList &names, QString *why);
