#include "tools/grade_submission.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// The last parts of path that name it; more of them where two would be
// alike.
std::vector<std::string> path_parts(const std::string& given) {
    std::error_code ec;
    fs::path path = fs::absolute(given, ec).lexically_normal();
    std::vector<std::string> parts;
    for (const fs::path& part : path)
        if (!part.empty() && part != path.root_path() && part != "/")
            parts.push_back(part.string());
    if (parts.empty())
        parts.push_back(path.string());
    return parts;
}

// Names each submission by its folder's name (its program's, for a
// program), or by as many of its path's last parts as set it apart from
// the others. False with error set when two are the same path.
bool name_submissions(std::vector<Submission>& subs, std::string& error) {
    std::vector<std::vector<std::string>> parts;
    for (const Submission& s : subs)
        parts.push_back(path_parts(s.given));
    std::vector<size_t> used(subs.size(), 1);
    auto name = [&](size_t i) {
        std::string text;
        const size_t n = std::min(used[i], parts[i].size());
        for (size_t k = parts[i].size() - n; k < parts[i].size(); k++)
            text += (text.empty() ? "" : "/") + parts[i][k];
        return text;
    };
    for (bool clash = true; clash;) {
        clash = false;
        std::map<std::string, std::vector<size_t>> by;
        for (size_t i = 0; i < subs.size(); i++)
            by[name(i)].push_back(i);
        for (const auto& [text, group] : by) {
            if (group.size() < 2)
                continue;
            for (size_t i : group) {
                if (used[i] >= parts[i].size()) {
                    error = "submission " + subs[i].given + " is given twice";
                    return false;
                }
                used[i]++;
            }
            clash = true;
        }
    }
    for (size_t i = 0; i < subs.size(); i++)
        subs[i].name = name(i);
    return true;
}

}  // namespace

bool resolve_submissions(const std::vector<std::string>& names, const std::string& entry, std::vector<Submission>& out,
                         std::string& error) {
    std::set<std::string> seen;
    for (std::string name : names) {
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        std::error_code ec;
        fs::file_status status = fs::status(name, ec);
        if (ec || !fs::exists(status)) {
            error = "no submission " + name;
            return false;
        }
        Submission s;
        s.given = name;
        if (fs::is_directory(status)) {
            s.folder = fs::canonical(name, ec);
            s.entry = s.folder / entry;
        } else {
            // The folder as it really is, the program under the name given:
            // a link to a program elsewhere still runs in the submission's folder.
            fs::path given = fs::absolute(name, ec);
            s.folder = fs::canonical(given.parent_path(), ec);
            s.entry = s.folder / given.filename();
        }
        if (ec) {
            error = "no submission " + name + ": " + ec.message();
            return false;
        }
        if (!seen.insert(s.given).second) {
            error = "submission " + name + " is given twice";
            return false;
        }
        out.push_back(std::move(s));
    }
    return name_submissions(out, error);
}
