#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "link/recording.h"

// The picture scuttel render --recording draws: the recorded maze and the
// scuttel as they stood after request step (-1: the last), with the trail
// when trail is true and the controller's marks when marks is true, each
// pixel scale times, as a PNG onto stream.
// Returns 0; 1 when the recording cannot be played or memory runs out
// (error says which); 2 when the stream cannot be written.
int render_recording_png(std::FILE* stream, const Recording& recording, int64_t step, bool trail, bool marks, int scale,
                         std::string& error);
