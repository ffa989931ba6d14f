#pragma once

class SettingsStore;
struct App;

// What wscuttel remembers between launches, in the window system's
// settings store: the speed, the controller, the last maze file (where Load
// opens), the recent mazes, the zoom and the window's place and size.
// Values that cannot be read, or are out of range, are left at their
// defaults.

// The store they go to and come from; null remembers nothing.
void remembered_set_store(App& app, SettingsStore* store);

// Reads the speed, the controller, the last maze file and the recent list
// into the settings and the dialogs. Call before the window exists.
void remembered_restore_settings(App& app);

// Puts the window back where it was, at its size and zoom; call once it
// exists, before it is shown.
void remembered_restore_window(App& app);

// Puts the console and the transcript panels where they stood (docked or
// floating, shown or hidden, their sizes). Call once the panels exist.
void remembered_restore_panels(App& app);

// Writes what is remembered now, the panels' layout too. Cheap: the
// program calls it after each command and before it ends.
void remembered_keep(App& app);

// True when the store had nothing from an earlier launch (no "launched"
// mark); the first remembered_keep sets the mark.
bool remembered_first_launch(const App& app);
