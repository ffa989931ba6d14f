/*
 * Lists a folder's names once, then tries the rules' patterns on them until one fits.
 */
#include "grade/build.h"

#include <dirent.h>

std::vector<BuildRule> build_default_rules() {
    return {
        {"c", "*.c", "cc -O2 -o controller *.c -lm", "./controller"},
        {"cpp", "*.cpp", "c++ -O2 -o controller *.cpp -lm", "./controller"},
        {"java", "*.java", "javac *.java", "java -cp . Controller"},
        {"python", "controller.py", "", "python3 controller.py"},
        {"node", "controller.js", "", "node controller.js"},
    };
}

namespace {

bool matches(const std::string& pattern, const std::string& name) {
    if (pattern.compare(0, 2, "*.") != 0)
        return name == pattern;
    // Keeps the dot: "*.c" gives ".c", which ends "main.c" but not "main.cpp".
    const std::string extension = pattern.substr(1);
    return name.size() > extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

}  // namespace

// The result points into rules, so it is valid only while that vector stays unchanged.
const BuildRule* build_rule_for(const std::vector<BuildRule>& rules, const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened leaves names empty, which ends in null.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // Rule order decides, not readdir's: by default main.c beside controller.py gives c.
    for (const BuildRule& rule : rules)
        for (const std::string& name : names)
            if (matches(rule.pattern, name))
                return &rule;
    return nullptr;
}
