/*
 * Converts controller text between what a person enters, what is kept, and what is started or
 * displayed. controller_from_input resolves paths against a folder and joins the words again;
 * controller_argv splits such text for starting. The display name is built from that same split,
 * so both agree on where words end.
 */
#include "session/controller_command.h"

#include <sys/stat.h>

#include "os/command_words.h"
#include "os/process.h"
#include "session/document.h"

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Regular files only, so a folder's name is never taken as a whole controller.
bool names_file(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An empty word stays empty; joined to the folder, it would name the folder and pass as existing.
std::string from(const std::string& folder, const std::string& word) {
    if (word.empty() || word[0] == '/' || folder.empty())
        return word;
    return folder + "/" + word;
}

// "/home/me/java/" gives "java", while "/" alone is kept rather than cut to nothing.
std::string last_part(const std::string& word) {
    std::string w = word;
    while (w.size() > 1 && w.back() == '/')
        w.pop_back();
    const size_t slash = w.rfind('/');
    return slash == std::string::npos || w.size() == 1 ? w : w.substr(slash + 1);
}

}  // namespace

bool controller_argv(const std::string& controller, std::vector<std::string>& argv, std::string& why) {
    argv.clear();
    why.clear();
    if (names_file(controller)) {
        argv = {controller};
        return true;
    }
    if (!command_split(controller, argv, why))
        return false;
    if (argv.empty()) {
        why = "no controller is chosen";
        return false;
    }
    // Quotes or backslashes show deliberate splitting, so such text keeps its words even if the
    // program is not found.
    if (argv.size() > 1 && controller.find_first_of("'\"\\") == std::string::npos &&
        process_find_program(argv[0]).empty())
        argv = {controller};
    return true;
}

std::string controller_from_input(const std::string& text, const std::string& folder, std::string& why) {
    why.clear();
    if (names_file(from(folder, text)))
        return absolute_file_name(from(folder, text));
    std::vector<std::string> words;
    if (!command_split(text, words, why))
        return "";
    if (words.empty()) {
        why = "no program is given";
        return "";
    }
    for (size_t i = 0; i < words.size(); ++i) {
        std::string& word = words[i];
        const bool path = word.find('/') != std::string::npos;
        // The first word needs a slash to be resolved, so "python3" stays bare even beside a file
        // of that name. With folder "/home/me", an existing "mine.py" argument becomes
        // "/home/me/mine.py".
        if (i == 0 ? path : !word.empty() && word[0] != '-' && (path || exists(from(folder, word)))) {
            word = absolute_file_name(from(folder, word));
            if (word.size() > 1 && word.back() == '/')
                word.pop_back();  // "." is the folder itself
        }
    }
    return command_join(words);
}

std::string controller_display_name(const std::string& controller) {
    std::vector<std::string> words;
    std::string why;
    if (!controller_argv(controller, words, why))
        return controller;
    std::string name;
    for (const std::string& word : words) {
        if (!name.empty())
            name += ' ';
        name += last_part(word);
    }
    return name;
}
