#pragma once

// cscuttel's only options. The simulator starts it without arguments; any
// other arguments are left alone, as they always were.

// Answers "cscuttel --help" or "cscuttel --version" (the one argument):
// prints the text on standard output, sets status (0, or 1 when the text
// could not be written) and returns true. Returns false, printing nothing,
// for any other arguments.
bool ctl_information(int argc, char** argv, int& status);
