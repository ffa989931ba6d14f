#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The open-file dialog record. It lives as long as its user wants the last
// name and filter kept between uses.

struct Window;

struct FileFilter {
    std::string name;     // shown: "maze (*.maz)"
    std::string pattern;  // "*.maz", "*"; ignored when executable is set
    // Shows programs only: executable files, and scripts that are not
    // executable yet (a #! line, or the name of a script: .py, .js, .sh ...).
    bool executable;
};

enum class FileMustExist {
    File,  // loading: the chosen file must exist
    Path,  // saving: the folder of the chosen file must exist
};

struct FileDialog {
    std::string title;
    std::vector<FileFilter> filters;
    int32_t filter_index;           // the filter selected, kept between uses
    std::string file_name;          // the last name chosen, kept between uses
    std::string default_extension;  // without dot; empty: none
    FileMustExist must_exist;
    bool saving;  // the dialog is asked for a name to write
    // Loading only: the name may also be a command typed in its place
    // ("python3 mine.py"), which the dialog takes as it stands, in
    // file_name, with the folder it showed then in folder. A file that is
    // there is chosen as ever (folder is then its own).
    bool accepts_command = false;
    std::string folder;
};

// file_name with "." and extension appended when its last path component
// has no extension and extension is not empty.
std::string file_dialog_add_extension(const std::string& file_name, const std::string& extension);

// The name a confirmed choice of name gives: with the default extension
// added for saving, and for loading only when name itself does not exist
// but the name with the extension does.
std::string file_dialog_chosen_name(const FileDialog& dialog, const std::string& name);

// Shows the open-file dialog of the record, owned by the window. Returns
// true and leaves the chosen name in dialog.file_name when the user
// confirmed one; false, with the record's name unchanged, when cancelled.
bool window_open_file(Window& window, FileDialog& dialog);
