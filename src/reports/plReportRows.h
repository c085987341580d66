#pragma once
// A report's rows as a table for a spreadsheet: one row per detail line it
// prints, one column per value on that line, named by the column heading
// above it. A report with groups gets the group's heading as its first
// column. Amounts become money and dates dates when every value of their
// column reads as one; everything else stays text as printed.

#include "plExport.h"

#include <memory>

class ReportForm;

// Generates the report once more (its events run as for printing) and
// keeps what its detail lines print. Throws what the generation throws.
std::unique_ptr<ExportTable> reportRowsTable(ReportForm &form);
