#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "display/surface.h"

// The program's bitmaps, built into it from display/images/.
constexpr int32_t BITMAP_ABOUT = 3841;   // the About picture, 100 x 100
constexpr int32_t BITMAP_FRAMES = 3842;  // the scuttel's frame sheet, 91 x 104
constexpr int32_t BITMAP_MASK = 3843;    // its mask, 91 x 104

// Makes a new surface of bitmap 3841, 3842 or 3843. Returns null for any
// other number, or when memory runs out.
std::unique_ptr<Surface> bitmap_load(int32_t resource);

// The built-in file of bitmap 3841, 3842 or 3843 as it is in the repo; empty
// for any other number.
std::span<const uint8_t> bitmap_file(int32_t resource);

// Reads an uncompressed 24-bit BMP file (rows bottom up or top down).
// Returns null when the data is no such file or memory runs out.
std::unique_ptr<Surface> bitmap_decode(std::span<const uint8_t> data);

// Writes surface as an uncompressed 24-bit BMP file, rows bottom up, no
// colour table: the same pixels always give the same bytes.
std::vector<uint8_t> bitmap_encode(const Surface& surface);
