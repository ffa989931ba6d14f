/*
 * Turns a bitmap number into a surface: bitmap_file picks the embedded bytes for the number, and
 * bitmap_load passes them to bitmap_decode, so each load decodes afresh.
 */
#include "display/bitmap.h"

#include <new>

// The files, embedded at build time (cmake/embed_files.cmake).
extern const uint8_t scuttel_bitmap_3841[];
extern const size_t scuttel_bitmap_3841_size;
extern const uint8_t scuttel_bitmap_3842[];
extern const size_t scuttel_bitmap_3842_size;
extern const uint8_t scuttel_bitmap_3843[];
extern const size_t scuttel_bitmap_3843_size;

std::span<const uint8_t> bitmap_file(int32_t resource) {
    switch (resource) {
    case BITMAP_ABOUT:
        return {scuttel_bitmap_3841, scuttel_bitmap_3841_size};
    case BITMAP_FRAMES:
        return {scuttel_bitmap_3842, scuttel_bitmap_3842_size};
    case BITMAP_MASK:
        return {scuttel_bitmap_3843, scuttel_bitmap_3843_size};
    default:
        return {};
    }
}

std::unique_ptr<Surface> bitmap_load(int32_t resource) {
    const std::span<const uint8_t> file = bitmap_file(resource);
    // An unknown number comes back as an empty span and ends here as null, the same result as a
    // failed decode.
    if (file.empty())
        return nullptr;
    return bitmap_decode(file);
}
