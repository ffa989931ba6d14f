#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/surface.h"

// An animated GIF written frame by frame onto an open stream, through
// giflib. Every frame after the first is a rectangle of the picture drawn
// over the one before, so a step of the scuttel costs only its few pixels.
// The animation loops for ever.
struct GifFile;

// Closes the writer (the stream stays the caller's).
struct GifFileClose {
    void operator()(GifFile* gif) const;
};
using GifFilePtr = std::unique_ptr<GifFile, GifFileClose>;

// The largest width and height a GIF can hold.
constexpr int32_t GIF_MAX_SIDE = 65535;

// Writes the header with the palette (1 to 256 colours) for a picture of
// width x height. Returns null when a side is 0 or above GIF_MAX_SIDE, the
// palette is empty or too large, memory runs out or the header cannot be
// written.
GifFilePtr gif_file_open(std::FILE* stream, int32_t width, int32_t height, const std::vector<Pixel>& palette);

// Adds a frame: rect of surface (every colour in the palette), each pixel
// scale times each way, placed at scale times rect's place, shown for delay
// hundredths of a second. Returns false once any write has failed.
bool gif_file_add_frame(GifFile& gif, const Surface& surface, const SurfaceRect& rect, int scale, int delay);

// Ends the animation and flushes the stream. Returns false when any write
// has failed.
bool gif_file_finish(GifFile& gif);
