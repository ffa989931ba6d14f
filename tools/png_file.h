#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/surface.h"

// A PNG written row by row onto an open stream, so that a picture never has
// to be held whole. With a palette of at most 256 colours every row is one
// palette index a pixel (8-bit palette PNG); with an empty palette it is
// three bytes a pixel, red, green, blue.
struct PngFile;

// Frees the writer; the stream stays open and the caller's.
struct PngFileClose {
    void operator()(PngFile* png) const;
};
using PngFilePtr = std::unique_ptr<PngFile, PngFileClose>;

// The largest width and height a PNG can hold.
constexpr uint32_t PNG_MAX_SIDE = 0x7FFFFFFF;

// Writes the PNG's header (and palette) to stream. Returns null when width
// or height is 0 or above PNG_MAX_SIDE, the palette has more than 256
// colours, memory runs out or the header cannot be written.
PngFilePtr png_file_open(std::FILE* stream, uint32_t width, uint32_t height, const std::vector<Pixel>& palette);

// Writes the next row: width palette indices, or 3 width bytes without a
// palette. Returns false once any write has failed; nothing more is written.
bool png_file_write_row(PngFile& png, const uint8_t* row);

// Ends the picture after its last row and flushes the stream. Returns false
// when a row is missing or any write has failed.
bool png_file_finish(PngFile& png);
