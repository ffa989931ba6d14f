#pragma once

#include <string>
#include <vector>

// A command as a person types it ("python3 mine.py", "java -cp . Controller")
// made into the words of an argument vector, the way a shell splits a line,
// and back. No shell ever runs it: nothing is expanded, so what would need a
// shell to mean what it says is refused instead of passed on changed.

// Splits line into words: blanks (spaces, tabs, line ends) separate them;
// 'single quotes' keep everything up to the next one as it stands; "double
// quotes" too, except that a backslash there keeps a following dollar,
// backquote, double quote, backslash or line end; a backslash elsewhere keeps the next character, and a
// backslash before a line end joins the lines; a # that begins a word
// begins a comment, up to the line's end. Patterns (*, ?, [), ~ and = are
// ordinary characters. Returns true with the words (none for a blank line),
// or false with words emptied and a sentence in why for: a quote that is
// not closed, a backslash at the very end, an unquoted |, &, ;, <, >, ( or
// ), a backquote, or a $ that a shell would expand ($HOME, ${...}, $(...)),
// outside single quotes.
bool command_split(const std::string& line, std::vector<std::string>& words, std::string& why);

// The words as one line that command_split makes into the same words again:
// each word as it stands when it is made only of letters, digits and
// @%+=:,./_-, else in single quotes ('' for an empty word, and a quote
// inside as '\''). Words joined by blanks.
std::string command_join(const std::vector<std::string>& words);
