#pragma once
// File > Export: the journal grid's rows, as filtered and sorted, to a CSV
// file or an XLSX workbook chosen by the user.

class QWidget;
class GridViewSource;

void ExportJournalGrid(const GridViewSource &grid, bool xlsx, QWidget *parent = nullptr);
