/*
 * Encodes an animated GIF through giflib with one global palette. Opening writes the header and
 * maps each colour to its palette index; adding a frame turns a rectangle of the surface into rows
 * of indices, enlarged by scale; finishing closes the encoder and flushes. giflib's output comes
 * back through write_stream, which finds the GifFile in UserData. A failed write sets a flag that
 * stays set, so later frames are refused and finishing reports failure.
 */
#include "tools/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <unordered_map>

struct GifFile {
    std::FILE* stream = nullptr;
    GifFileType* gif = nullptr;
    std::unordered_map<Pixel, uint8_t> index;
    std::vector<GifPixelType> row;
    bool failed = false;
};

namespace {

int write_stream(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* file = static_cast<GifFile*>(gif->UserData);
    if (size <= 0)
        return 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(size), file->stream) != static_cast<size_t>(size)) {
        file->failed = true;
        return 0;
    }
    return size;
}

// The loop extension browsers read: NETSCAPE2.0, loop count 0 (for ever).
bool put_loop(GifFileType* gif) {
    static const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof name, name) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

// gif is null here once gif_file_finish has closed it, or when EGifOpen failed. Otherwise closing
// still writes through write_stream, so the stream must be open and the GifFile is deleted last.
void GifFileClose::operator()(GifFile* file) const {
    if (file->gif) {
        int error = 0;
        EGifCloseFile(file->gif, &error);
    }
    delete file;
}

GifFilePtr gif_file_open(std::FILE* stream, int32_t width, int32_t height, const std::vector<Pixel>& palette) {
    if (width <= 0 || height <= 0 || width > GIF_MAX_SIDE || height > GIF_MAX_SIDE || palette.empty() ||
        palette.size() > 256)
        return nullptr;
    GifFilePtr file(new (std::nothrow) GifFile);
    if (!file)
        return nullptr;
    file->stream = stream;
    int error = 0;
    file->gif = EGifOpen(file.get(), write_stream, &error);
    if (!file->gif)
        return nullptr;
    // A colour map holds a power of two of colours, at least 2.
    int bits = 1;
    // Five colours give bits = 3 and a map of 8, the last three black; a single colour still gets
    // bits = 1 and 2 entries.
    while ((size_t{1} << bits) < palette.size())
        ++bits;
    std::vector<GifColorType> colors(size_t{1} << bits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i) {
        colors[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                     static_cast<GifByteType>(palette[i])};
        // When a colour appears twice in the palette, emplace keeps its first index.
        file->index.emplace(palette[i], static_cast<uint8_t>(i));
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    if (!map)
        return nullptr;
    EGifSetGifVersion(file->gif, true);  // 89a: delays and the loop
    const bool ok = EGifPutScreenDesc(file->gif, width, height, bits, 0, map) == GIF_OK && put_loop(file->gif);
    GifFreeMapObject(map);
    if (!ok || file->failed)
        return nullptr;
    return file;
}

// The caller must pass a rect that lies within surface and is at least 1 wide, since pixels[0] is
// read for each row.
bool gif_file_add_frame(GifFile& file, const Surface& surface, const SurfaceRect& rect, int scale, int delay) {
    if (file.failed)
        return false;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(file.gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
        EGifPutImageDesc(file.gif, rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale, false,
                         nullptr) != GIF_OK) {
        file.failed = true;
        return false;
    }
    file.row.resize(static_cast<size_t>(rect.width) * scale);
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const Pixel* pixels = surface.pixels.data() + static_cast<size_t>(y) * surface.width + rect.x;
        GifPixelType* to = file.row.data();
        // Differs from the first pixel, so the first step always looks its colour up; after that a
        // run of equal pixels costs one lookup.
        Pixel last = pixels[0] ^ 1;
        uint8_t at = 0;
        for (int32_t x = 0; x < rect.width; ++x) {
            if (pixels[x] != last) {
                last = pixels[x];
                auto found = file.index.find(last);
                at = found != file.index.end() ? found->second : 0;
            }
            to = std::fill_n(to, scale, at);
        }
        // Repeating the row gives the height announced in the image descriptor: a 4 x 2 rect at
        // scale 3 makes 6 lines of 12 pixels.
        for (int i = 0; i < scale; ++i)
            if (EGifPutLine(file.gif, file.row.data(), static_cast<int>(file.row.size())) != GIF_OK) {
                file.failed = true;
                return false;
            }
    }
    return !file.failed;
}

bool gif_file_finish(GifFile& file) {
    int error = 0;
    const int closed = EGifCloseFile(file.gif, &error);
    // Cleared even when closing failed, or GifFileClose would close it a second time. No frame may
    // be added after this.
    file.gif = nullptr;
    if (closed != GIF_OK)
        file.failed = true;
    // fwrite may have left bytes in the stream's buffer, so a full disk may show only at this
    // flush.
    if (std::fflush(file.stream) != 0 || std::ferror(file.stream))
        file.failed = true;
    return !file.failed;
}
