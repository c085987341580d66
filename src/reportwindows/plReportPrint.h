#pragma once
// Printing a report on the printer the user chose (one generation).

#include "plReportEngine.h"

class QPrinter;

void PrintReport(BandReport &rep, QPrinter &printer);
