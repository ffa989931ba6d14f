#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Files and folders of a test.

// The bytes of the file at path; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes text as the whole file at path.
void write_file(const std::filesystem::path& path, const std::string& text);

// Every name below folder (in its subfolders too, hidden ones too),
// relative to it, sorted, each with a blank after it: shows that a write
// left no temporary file behind and made nothing else.
std::string folder_listing(const std::filesystem::path& folder);

// The lines of text without their LFs, and lines as one text, each with its
// LF: a recording taken apart and put together again.
std::vector<std::string> text_lines(const std::string& text);
std::string lines_text(const std::vector<std::string>& lines);

// Writes an executable shell script at path: "#!/bin/sh", then body.
// Returns the path.
std::string write_script(const std::filesystem::path& path, const std::string& body);

// A folder of its own for a test, made empty under /tmp and removed with
// everything in it when the folder goes.
class ScratchFolder {
public:
    // name goes into the folder's name, so that a folder left behind says
    // whose it was.
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
