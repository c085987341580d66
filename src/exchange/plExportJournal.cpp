/*
 * Asks the user for a CSV or XLSX file name, starting in the home folder, then builds the export
 * table from the grid and writes it in the chosen format inside runCommand.
 */
#include "plExportJournal.h"

#include "plExport.h"
#include "plMessages.h"
#include "plMsgBox.h"

#include <QDir>

void ExportJournalGrid(const GridViewSource &grid, bool xlsx, QWidget *parent)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Save;
    r.title = xlsx ? QStringLiteral("Export Journal to XLSX")
                   : QStringLiteral("Export Journal to CSV");
    r.folder = QDir::homePath();
    r.fileName = xlsx ? QStringLiteral("purselog.xlsx") : QStringLiteral("purselog.csv");
    r.defaultSuffix = xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
    r.filter =
            xlsx ? QStringLiteral("Excel Workbook (*.xlsx)") : QStringLiteral("CSV File (*.csv)");
    // An empty name means no file was chosen, so nothing is built or written.
    const QString file = ChooseFile(r, parent);
    if (file.isEmpty())
        return;
    runCommand([&] {
        const auto table = journalExportTable(grid);
        if (xlsx)
            writeXlsx(*table, file);
        else
            writeCsv(*table, file);
    });
}
