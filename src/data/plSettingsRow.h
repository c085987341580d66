#pragma once
// Reading the SETTINGS row.

#include "plGlobals.h"

class TData;

// The first row "select * from settings;" returns; no row reads as empty
// texts and zeros.
SettingsRow readSettingsRow(TData &dm);
// Loads that row into the program's settings.
void LoadSettings(TData *dm);
