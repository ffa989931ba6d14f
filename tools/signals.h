#pragma once

// The signals that end scuttel from outside (kill, Ctrl+C, a closed
// terminal, a timeout wrapper): SIGTERM, SIGINT and SIGHUP. While a command
// has work to undo (a run with its controller), it catches them, undoes the
// work, and then dies of the same signal, so its caller sees what happened.

// Catches the ending signals from now on: each one is only recorded.
// Started programs get the default handling back when they execute.
void end_signals_catch();

// The ending signal caught since end_signals_catch, or 0.
int end_signal_caught();

// Gives the ending signals their default handling back (they end the
// process again) and returns the one caught before, or 0.
int end_signals_release();

// Dies of signal, as if it had never been caught.
[[noreturn]] void end_signal_die(int signal);
