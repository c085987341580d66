#pragma once
// Printing a report on the printer the user chose (one generation).

#include "plReportEngine.h"

class QPrinter;

void printReport(BandReport &rep, QPrinter &printer);
