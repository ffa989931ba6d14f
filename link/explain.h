#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/protocol.h"

// What a run's requests, replies and failures mean, in words for the person
// who wrote the controller. Pure functions of the protocol's text: the
// window's transcript, its status bar and message box, and scuttel run all
// use the same words.

// What the replies of a run have told so far: where the scuttel stands,
// where it faces and what it carries. Each reply is read against it.
struct PlainWords {
    bool created = false;
    int32_t x = 0, y = 0;
    int32_t heading = 0;
    int32_t load = 0;
};

// What one reply did, beyond its own numbers, found by comparing it with
// what the replies before it said.
struct ReplyFacts {
    bool crash = false;  // a move that left the position as it was
    int8_t turn = 0;     // +1 left, -1 right, 0 not a turn or not known
    int8_t grains = 0;   // picked up (> 0) or put down (< 0)
    bool home = false;   // the scuttel stands on the home field
};

// Reads reply against words and brings words up to date. Never fails: a
// reply that does not fit what came before (a move before any create) is
// taken as it stands.
ReplyFacts plain_words_follow(PlainWords& words, const Reply& reply);

// The meaning of reply: "moved to (3, 2); corn ahead", "turned right, now
// facing down; wall ahead", "crash: wall ahead, position unchanged",
// "picked up 3 grains; 2 left here, carrying 3", "done".
std::string plain_meaning(const Reply& reply, const ReplyFacts& facts);

// The meaning of a mark request (its bytes from the letter, with or without
// its line end) answered by reply: "colours field (3, 2) light blue",
// "writes '12' on field (3, 2)", "believes a wall above field (3, 2)",
// "clears all marks", with "; outside the maze, not drawn" after a mark
// that fell outside. Fields are named from home, as the request names
// them. "" for a request that is no mark.
std::string mark_meaning(const char* request, size_t size, const Reply& reply);

// Reads one reply line as the simulator writes it ("m 0 3 2 1 0", with or
// without its LF) into reply. False, with reply emptied, for anything else.
bool parse_reply_line(const char* bytes, size_t size, Reply& reply);

// "0 right", "1 up", ... as words: "right", "up", "left", "down"; "?" for
// any other number.
const char* heading_word(int32_t heading);

// What the learner reads first when a run fails: what happened and what to
// do, in one or two sentences, found from code and the detail of the
// failure ("request 5 'move 0': a request is one letter ..."). Never empty.
std::string learner_advice(int32_t code, const std::string& detail);

// The whole error text: the advice, then the detail (the request and its
// fault), then the simulator's message and number, one per line:
//   Your program sent a request that is not one of c, m, t, l, d. ...
//   request 5 'move 0': a request is one letter and its numbers; ...
//   read error on pipe (-6)
// A message that names a file or program gets controller for it. No
// detail line when detail is empty.
std::string learner_error_text(int32_t code, const std::string& detail, const std::string& controller);

// How long a run may stay without a complete request before it is told.
constexpr int64_t SILENCE_HINT_MS = 2000;

// What to do about a request left in the output buffer.
constexpr const char* FLUSH_ADVICE =
    "flush standard output after every request (Python: print(..., flush=True); C: fflush(stdout); "
    "C++: std::flush or std::endl)";

// The hint after a silence: no complete request numbered request for
// seconds. partial is what has come of it so far (without a line end), ""
// when nothing has:
//   Waiting for request 3 for 2 s. If your program has written it, ... flush ...
//   Waiting for request 3 for 2 s: received 'm 0' but no line end yet. ...
std::string silence_hint(int64_t request, int64_t seconds, const std::string& partial);

// What a run stopped by a timeout was waiting for:
//   stopped after 5 s waiting for request 3; nothing received since reply 2
//   stopped after 5 s waiting for request 1; nothing received since the start
//   stopped after 5 s waiting for request 3; request 3 'm 0' had no line end
// and, when the reader was not waiting for the controller then (it was
// serving a request), "stopped after 5 s while serving request 3".
std::string timeout_detail(double seconds, int64_t request, bool waiting, const std::string& partial);
