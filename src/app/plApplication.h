#pragma once
// The application object's settings that the program and its tests share.

// The application's name is "purselog", so that Qt's own data folder for it is
// the user's data folder (~/.local/share/purselog); the desktop lists the
// program by its menu entry. No display name is set: once set, Qt appends it
// to every window title on X11 ("Login — Purselog System"), and window titles
// must stay exactly as each window sets them.
void SetApplicationNames();
