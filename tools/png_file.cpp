#include "tools/png_file.h"

#include <csetjmp>
#include <new>

#include <png.h>
#include <zlib.h>

// libpng reports an error by a longjmp back to the setjmp of the call that
// entered it. Every entry point below sets its own, and none of them holds
// an object with a destructor across the libpng calls, so the jump skips
// only C frames and plain locals.
struct PngFile {
    std::FILE* stream = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint32_t height = 0;
    uint32_t rows_written = 0;
    bool failed = false;
};

namespace {

void write_bytes(png_structp png, png_bytep data, size_t size) {
    PngFile* file = static_cast<PngFile*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, size, file->stream) != size)
        png_error(png, "write error");
}

void flush_stream(png_structp png) {
    PngFile* file = static_cast<PngFile*>(png_get_io_ptr(png));
    if (std::fflush(file->stream) != 0)
        png_error(png, "write error");
}

// Errors become a failed file; warnings (none are expected) say nothing.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void on_warning(png_structp, png_const_charp) {}

bool start(PngFile* file, uint32_t width, uint32_t height, const std::vector<Pixel>& palette) {
    png_color colors[256];
    const int count = static_cast<int>(palette.size());
    for (int i = 0; i < count; ++i) {
        colors[i].red = static_cast<png_byte>(palette[i] >> 16);
        colors[i].green = static_cast<png_byte>(palette[i] >> 8);
        colors[i].blue = static_cast<png_byte>(palette[i]);
    }
    if (setjmp(png_jmpbuf(file->png)))
        return false;
    png_set_write_fn(file->png, file, write_bytes, flush_stream);
    png_set_user_limits(file->png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    // The pictures are long runs of a few colours: run-length matching
    // packs them nearly as tight as the default and several times faster.
    png_set_compression_level(file->png, 6);
    png_set_compression_strategy(file->png, Z_RLE);
    png_set_filter(file->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(file->png, file->info, width, height, 8, count > 0 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (count > 0)
        png_set_PLTE(file->png, file->info, colors, count);
    png_write_info(file->png, file->info);
    return true;
}

}  // namespace

PngFilePtr png_file_open(std::FILE* stream, uint32_t width, uint32_t height, const std::vector<Pixel>& palette) {
    if (width == 0 || height == 0 || width > PNG_MAX_SIDE || height > PNG_MAX_SIDE || palette.size() > 256)
        return nullptr;
    PngFilePtr file(new (std::nothrow) PngFile{});
    if (!file)
        return nullptr;
    file->stream = stream;
    file->height = height;
    file->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (file->png)
        file->info = png_create_info_struct(file->png);
    if (!file->info || !start(file.get(), width, height, palette))
        return nullptr;
    return file;
}

void PngFileClose::operator()(PngFile* file) const {
    if (file->png)
        png_destroy_write_struct(&file->png, file->info ? &file->info : nullptr);
    delete file;
}

bool png_file_write_row(PngFile& file, const uint8_t* row) {
    if (file.failed || file.rows_written >= file.height)
        return false;
    if (setjmp(png_jmpbuf(file.png))) {
        file.failed = true;
        return false;
    }
    png_write_row(file.png, row);
    ++file.rows_written;
    return true;
}

bool png_file_finish(PngFile& file) {
    if (file.failed || file.rows_written != file.height)
        return false;
    if (setjmp(png_jmpbuf(file.png))) {
        file.failed = true;
        return false;
    }
    png_write_end(file.png, file.info);
    if (std::fflush(file.stream) != 0 || std::ferror(file.stream))
        file.failed = true;
    return !file.failed;
}
