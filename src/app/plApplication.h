#pragma once
// The application object's settings that the program and its tests share.

// Sets the application's title, "Purselog System": the name the desktop
// lists the program under. Window titles stay exactly as each window sets
// them; no application name is appended to them.
void SetApplicationTitle();
