// Makes the program's icon in the usual sizes of the hicolor icon theme:
//   make_icons FOLDER NAME
// writes FOLDER/SIZExSIZE/apps/NAME.png for every size, as 8-bit RGBA PNG,
// and FOLDER/scalable/apps/NAME.svg, from the scuttel's art (art_icon,
// art_icon_svg), so the icon always shows the scuttel the window shows.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "display/images/art.h"

namespace {

constexpr int32_t SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Writes pixels (0xAARRGGBB, size x size) to path as a PNG. On failure
// reports it on stderr and returns false; a half-written file is removed.
bool write_png(const std::string& path, const std::vector<uint32_t>& pixels, int32_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_icons: cannot open file\n%s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(size) * 4);
    bool ok = png != nullptr && info != nullptr;
    // libpng reports its errors by a long jump back here.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
                png_byte* out = &row[static_cast<size_t>(x) * 4];
                out[0] = static_cast<png_byte>(p >> 16);
                out[1] = static_cast<png_byte>(p >> 8);
                out[2] = static_cast<png_byte>(p);
                out[3] = static_cast<png_byte>(p >> 24);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "make_icons: write error on file\n%s\n", path.c_str());
        std::remove(path.c_str());
    }
    return ok;
}

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_icons: cannot open file\n%s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_icons: write error on file\n%s\n", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool make_folder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "make_icons: cannot make folder\n%s\n", dir.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons FOLDER NAME\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string name = argv[2];
    for (int32_t size : SIZES) {
        const std::string side = std::to_string(size);
        const std::string dir = folder + "/" + side + "x" + side + "/apps";
        if (!make_folder(dir) || !write_png(dir + "/" + name + ".png", art_icon(size), size))
            return 1;
    }
    const std::string scalable = folder + "/scalable/apps";
    if (!make_folder(scalable) || !write_text(scalable + "/" + name + ".svg", art_icon_svg()))
        return 1;
    return 0;
}
