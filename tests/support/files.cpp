/*
 * Moves test data between strings and disk, a whole file at a time, and owns the temporary folder
 * that data can live in. Files are opened in binary mode, so their bytes pass unchanged.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string folder_listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no fixed order; sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

std::string write_script(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path.string();
}

ScratchFolder::ScratchFolder(const std::string& name) {
    std::string pattern = "/tmp/scuttel-" + name + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder like " << pattern;
        return;
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // An empty path means that no folder was made, so there is nothing to remove.
    if (path_.empty())
        return;
    // With an error code remove_all reports failure without throwing filesystem_error out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Adds an LF even after a last line that had none: "a\nb" comes back as "a\nb\n".
std::string lines_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
