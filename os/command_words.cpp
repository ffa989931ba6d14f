/*
 * Splits a typed command line into argument words in one left-to-right pass, and turns words back
 * into such a line. The pass carries an index, the word being built and a flag that a word has
 * begun; quotes and backslashes add to that same word, so adjoining pieces merge. Unquoted shell
 * operators, and backquotes or expanding dollars outside single quotes, end it through one refusal
 * path that empties the result. The joining half quotes whatever the splitter would treat
 * specially, so the two must change together.
 */
#include "os/command_words.h"

#include <cstring>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// c is one of set (never the NUL that ends it).
bool one_of(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// What follows a $ that a shell would expand: a name, a digit, one of its
// special parameters, a brace or a parenthesis. A $ before anything else
// (a blank, the end, a quote) stands for itself there as well.
bool expands(const std::string& line, size_t dollar) {
    // A dollar at the very end has nothing after it to expand, and this test also keeps the read
    // below inside the line.
    if (dollar + 1 >= line.size())
        return false;
    const char c = line[dollar + 1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || one_of("_{(@*#?!$-", c);
}

std::string no_shell(const std::string& what) {
    return what + " needs a shell, and the command runs without one: put it in quotes to pass it as it stands";
}

std::string no_expansion(const std::string& line, size_t dollar) {
    // The quoted excerpt runs to the next blank or quote, so for "$HOME/bin -x" the message shows
    // '$HOME/bin'.
    size_t end = dollar + 1;
    while (end < line.size() && !is_blank(line[end]) && line[end] != '"' && line[end] != '\'')
        end++;
    return "'" + line.substr(dollar, end - dollar) +
           "' would need a shell to expand it, and the command runs without one: write the value itself, or put "
           "it in single quotes to pass it as it stands";
}

bool refuse(std::vector<std::string>& words, std::string& why, const std::string& reason) {
    // Words found before the fault are dropped too, so a caller never gets half a command.
    words.clear();
    why = reason;
    return false;
}

}  // namespace

bool command_split(const std::string& line, std::vector<std::string>& words, std::string& why) {
    words.clear();
    why.clear();
    // An argument vector ends each word at its first NUL.
    if (line.find('\0') != std::string::npos)
        return refuse(words, why, "a command cannot hold a NUL byte");
    std::string word;
    bool in_word = false;  // a word has begun (it may be empty: '')
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (is_blank(c)) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
            i++;
        } else if (c == '#' && !in_word) {
            // The line end itself is left for the blank branch. In "a#b" a word has already begun,
            // so the # is kept there.
            while (i < n && line[i] != '\n')
                i++;
        } else if (c == '\\') {
            if (i + 1 >= n)
                return refuse(words, why, "the backslash at the end has nothing to keep");
            // A backslash before a line end adds nothing and begins no word: "ab", backslash, line
            // end, "cd" gives the one word "abcd".
            if (line[i + 1] != '\n') {
                word += line[i + 1];
                in_word = true;
            }
            i += 2;
        } else if (c == '\'') {
            const size_t close = line.find('\'', i + 1);
            if (close == std::string::npos)
                return refuse(words, why, "the quote ' is not closed");
            word.append(line, i + 1, close - i - 1);
            in_word = true;
            i = close + 1;
        } else if (c == '"') {
            // Set at the opening quote, so that "" still yields an empty word.
            in_word = true;
            i++;
            for (;;) {
                if (i >= n)
                    return refuse(words, why, "the quote \" is not closed");
                const char d = line[i];
                if (d == '"') {
                    i++;
                    break;
                }
                // Before other characters the backslash is kept as well: "\n" typed inside double
                // quotes stays two characters.
                if (d == '\\' && i + 1 < n && one_of("$`\"\\\n", line[i + 1])) {
                    if (line[i + 1] != '\n')
                        word += line[i + 1];
                    i += 2;
                    continue;
                }
                if (d == '`')
                    return refuse(words, why, no_shell("the backquote `"));
                if (d == '$' && expands(line, i))
                    return refuse(words, why, no_expansion(line, i));
                word += d;
                i++;
            }
        } else if (one_of("|&;<>()", c)) {
            return refuse(words, why, no_shell(std::string("'") + c + "'"));
        } else if (c == '`') {
            return refuse(words, why, no_shell("the backquote `"));
        } else if (c == '$' && expands(line, i)) {
            return refuse(words, why, no_expansion(line, i));
        } else {
            word += c;
            in_word = true;
            i++;
        }
    }
    if (in_word)
        words.push_back(word);
    return true;
}

std::string command_join(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        // An empty word has to be quoted, or it would vanish between the blanks.
        bool plain = !word.empty();
        for (char c : word) {
            const bool ordinary =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || one_of("@%+=:,./_-", c);
            plain = plain && ordinary;
        }
        if (plain) {
            line += word;
            continue;
        }
        line += '\'';
        for (char c : word) {
            // A quote cannot stand inside single quotes, so they are closed, an escaped quote
            // follows and they open again: it's becomes 'it'\''s', which splits back into one
            // word.
            if (c == '\'')
                line += "'\\''";
            else
                line += c;
        }
        line += '\'';
    }
    return line;
}
