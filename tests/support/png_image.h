#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// A picture read from a PNG file, as 0x00RRGGBB pixels row by row.
struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // empty when the file could not be read
};

// Reads the PNG at path in any of its colour types; an empty picture when
// it is no PNG.
PngImage png_image_read(const std::filesystem::path& path);
