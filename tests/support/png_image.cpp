/*
 * Decodes a PNG in libpng's two steps, which share one png_image, and packs each pixel into an
 * integer.
 */
#include "tests/support/png_image.h"

#include <png.h>

PngImage png_image_read(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Must be set before PNG_IMAGE_SIZE, which takes the buffer's three bytes per pixel from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    PngImage out{image.width, image.height, std::vector<uint32_t>(size_t{image.width} * image.height)};
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return out;
}
