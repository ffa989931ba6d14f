#pragma once

#include <string>

struct App;

// The unsaved changes of the window's document (Document::changed) as the
// window shows and settles them. The title shows them: a "*" right after
// "wscuttel".

// title (one that starts with "wscuttel", as the window's titles do) with
// the mark of unsaved changes after "wscuttel" when there are any, and
// without it when there are none.
std::string changes_title(const App& app, const std::string& title);

// Sets the window's title to title with the mark of unsaved changes.
void changes_show_title(App& app, const std::string& title);

// Before a command throws the maze away (Quit, closing the window, Load,
// Reload, Clear, Randomize, Set Size, opening a recent or dropped file):
// when there are unsaved changes, asks "Save changes to NAME?" with Save,
// Discard and Cancel. Save saves the maze as Save Maze does (asking for a
// name while it has none). Returns true when the command may go on: no
// changes, Discard, or Save that saved; false for Cancel or a save that was
// cancelled or failed.
bool changes_settle(App& app);
