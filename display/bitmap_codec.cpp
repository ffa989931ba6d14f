/*
 * Converts between surfaces and uncompressed 24-bit BMP bytes. Decoding checks the header fields
 * and the room for the pixel rows before it creates a surface, so the copy loop needs no bounds
 * checks of its own. Encoding appends the headers field by field, then the rows, so the order of
 * the put calls is the file layout. Both sides assemble numbers byte by byte, low byte first,
 * whatever the machine's byte order.
 */
#include "display/bitmap.h"

namespace {

constexpr size_t FILE_HEADER = 14;
constexpr size_t INFO_HEADER = 40;

// Does no bounds check: the caller must have made sure that at + 3 lies inside data.
uint32_t read_u32(std::span<const uint8_t> data, size_t at) {
    return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
           uint32_t{data[at + 3]} << 24;
}

uint16_t read_u16(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_u16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::unique_ptr<Surface> bitmap_decode(std::span<const uint8_t> data) {
    if (data.size() < FILE_HEADER + INFO_HEADER || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    const uint32_t offset = read_u32(data, 10);
    const uint32_t info_size = read_u32(data, 14);
    const int32_t width = static_cast<int32_t>(read_u32(data, 18));
    const int32_t raw_height = static_cast<int32_t>(read_u32(data, 22));
    const uint16_t planes = read_u16(data, 26);
    const uint16_t bits = read_u16(data, 28);
    const uint32_t compression = read_u32(data, 30);
    // A longer info header passes too, since the pixels are found through offset and not by header
    // size.
    if (info_size < INFO_HEADER || planes != 1 || bits != 24 || compression != 0)
        return nullptr;
    // INT32_MIN is refused because the negation below would overflow.
    if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN || width > 65536)
        return nullptr;
    const bool top_down = raw_height < 0;
    const int32_t height = top_down ? -raw_height : raw_height;
    if (height > 65536)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes: width 91 takes 273 bytes, so the stride is 276.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // The offset test comes first so that the subtraction can't wrap. The last row needs its
    // padding too.
    if (offset > data.size() || (data.size() - offset) / stride < static_cast<size_t>(height))
        return nullptr;

    std::unique_ptr<Surface> surface = surface_create(width, height, PIXEL_BLACK);
    if (!surface)
        return nullptr;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t y = top_down ? row : height - 1 - row;
        const uint8_t* p = data.data() + offset + static_cast<size_t>(row) * stride;
        // The file stores blue, green, red.
        for (int32_t x = 0; x < width; ++x, p += 3)
            surface_set_pixel(*surface, x, y, pixel_rgb(p[2], p[1], p[0]));
    }
    return surface;
}

std::vector<uint8_t> bitmap_encode(const Surface& surface) {
    const size_t stride = (static_cast<size_t>(surface.width) * 3 + 3) / 4 * 4;
    const size_t image = stride * static_cast<size_t>(surface.height);
    const size_t offset = FILE_HEADER + INFO_HEADER;
    std::vector<uint8_t> out;
    out.reserve(offset + image);
    out.push_back('B');
    out.push_back('M');
    put_u32(out, static_cast<uint32_t>(offset + image));
    put_u32(out, 0);  // reserved
    put_u32(out, static_cast<uint32_t>(offset));
    put_u32(out, INFO_HEADER);
    put_u32(out, static_cast<uint32_t>(surface.width));
    put_u32(out, static_cast<uint32_t>(surface.height));
    put_u16(out, 1);   // planes
    put_u16(out, 24);  // bits per pixel
    put_u32(out, 0);   // no compression
    put_u32(out, static_cast<uint32_t>(image));
    put_u32(out, 2835);  // 72 dots per inch
    put_u32(out, 2835);
    put_u32(out, 0);  // colours used
    put_u32(out, 0);  // important colours
    for (int32_t y = surface.height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < surface.width; ++x) {
            const Pixel p = surface_pixel(surface, x, y);
            // The low byte of a Pixel is blue, so this gives the order bitmap_decode reads.
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
        // At width 91 this adds 3 zero bytes, from 273 up to 276.
        for (size_t pad = static_cast<size_t>(surface.width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}
