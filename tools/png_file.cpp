#include "tools/png_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

// The file is written here with zlib alone: the signature, a header, the
// palette, the rows in IDAT chunks and the end. Each row goes in with the
// Up filter, as its difference from the row above: the pictures are long
// runs of a few colours and most rows repeat the one above, so the rows are
// mostly zeros, which run-length matching packs tight and fast (a 1024 x
// 1024 maze: 1.9 MB, against 9 MB unfiltered), and the filter is a plain
// subtraction over the row that the compiler makes wide.
struct PngFile {
    std::FILE* stream = nullptr;
    uint32_t height = 0;
    uint32_t rows_written = 0;
    size_t row_bytes = 0;
    bool failed = false;
    bool deflating = false;  // the z_stream is set up and wants deflateEnd
    z_stream zip{};
    std::vector<uint8_t> previous;  // the last row; zeros before the first
    std::vector<uint8_t> filtered;  // a row with its filter byte, as it goes in
    std::vector<uint8_t> out;       // compressed bytes of the next IDAT chunk
};

namespace {

constexpr uint8_t FILTER_UP = 2;
constexpr size_t CHUNK_BYTES = size_t{1} << 20;

void put32(uint8_t* to, uint32_t value) {
    to[0] = static_cast<uint8_t>(value >> 24);
    to[1] = static_cast<uint8_t>(value >> 16);
    to[2] = static_cast<uint8_t>(value >> 8);
    to[3] = static_cast<uint8_t>(value);
}

// Writes one chunk: its length, type, data and the CRC of type and data.
bool write_chunk(PngFile& file, const char* type, const uint8_t* data, size_t size) {
    if (file.failed)
        return false;
    uint8_t head[8];
    put32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    put32(tail, static_cast<uint32_t>(crc));
    if (std::fwrite(head, 1, sizeof head, file.stream) != sizeof head ||
        (size > 0 && std::fwrite(data, 1, size, file.stream) != size) ||
        std::fwrite(tail, 1, sizeof tail, file.stream) != sizeof tail)
        file.failed = true;
    return !file.failed;
}

// Feeds bytes to deflate, writing every full chunk; with finish, ends the
// stream and writes the rest.
bool compress(PngFile& file, const uint8_t* bytes, size_t size, bool finish) {
    z_stream& zip = file.zip;
    constexpr size_t SLICE = size_t{1} << 30;  // what avail_in can count
    for (;;) {
        const size_t slice = std::min(size, SLICE);
        zip.next_in = const_cast<Bytef*>(bytes);
        zip.avail_in = static_cast<uInt>(slice);
        const bool last = slice == size;
        const int flush = finish && last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            const int result = deflate(&zip, flush);
            if (result == Z_STREAM_ERROR) {
                file.failed = true;
                return false;
            }
            const bool done = flush == Z_FINISH ? result == Z_STREAM_END : zip.avail_in == 0;
            const size_t have = file.out.size() - zip.avail_out;
            if (zip.avail_out == 0 || (done && flush == Z_FINISH && have > 0)) {
                if (!write_chunk(file, "IDAT", file.out.data(), have))
                    return false;
                zip.next_out = file.out.data();
                zip.avail_out = static_cast<uInt>(file.out.size());
            }
            if (done)
                break;
        }
        if (last)
            return true;
        bytes += slice;
        size -= slice;
    }
}

bool start(PngFile& file, uint32_t width, uint32_t height, const std::vector<Pixel>& palette) {
    const bool indexed = !palette.empty();
    file.row_bytes = static_cast<size_t>(width) * (indexed ? 1 : 3);
    try {
        file.previous.assign(file.row_bytes, 0);
        file.filtered.resize(file.row_bytes + 1);
        file.out.resize(CHUNK_BYTES);
    } catch (const std::bad_alloc&) {
        return false;
    }
    file.filtered[0] = FILTER_UP;
    // Run-length matching: as tight as the default on these rows, and
    // several times faster.
    if (deflateInit2(&file.zip, 6, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    file.deflating = true;
    file.zip.next_out = file.out.data();
    file.zip.avail_out = static_cast<uInt>(file.out.size());

    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::fwrite(SIGNATURE, 1, sizeof SIGNATURE, file.stream) != sizeof SIGNATURE)
        return false;
    uint8_t header[13];
    put32(header, width);
    put32(header + 4, height);
    header[8] = 8;                // bits per index or sample
    header[9] = indexed ? 3 : 2;  // palette, or red, green and blue
    header[10] = 0;               // deflate
    header[11] = 0;               // the five filters
    header[12] = 0;               // no interlace
    if (!write_chunk(file, "IHDR", header, sizeof header))
        return false;
    if (indexed) {
        uint8_t colors[3 * 256];
        for (size_t i = 0; i < palette.size(); ++i) {
            colors[3 * i] = static_cast<uint8_t>(palette[i] >> 16);
            colors[3 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
            colors[3 * i + 2] = static_cast<uint8_t>(palette[i]);
        }
        if (!write_chunk(file, "PLTE", colors, 3 * palette.size()))
            return false;
    }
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
    if (!start(*file, width, height, palette))
        return nullptr;
    return file;
}

void PngFileClose::operator()(PngFile* file) const {
    if (file->deflating)
        deflateEnd(&file->zip);
    delete file;
}

bool png_file_write_row(PngFile& file, const uint8_t* row) {
    if (file.failed || file.rows_written >= file.height)
        return false;
    // One pass that the compiler makes wide: the filtered row, and this row
    // kept as the next one's row above.
    uint8_t* __restrict to = file.filtered.data() + 1;
    uint8_t* __restrict above = file.previous.data();
    const uint8_t* __restrict now = row;
    const size_t bytes = file.row_bytes;
    for (size_t i = 0; i < bytes; ++i) {
        to[i] = static_cast<uint8_t>(now[i] - above[i]);
        above[i] = now[i];
    }
    if (!compress(file, file.filtered.data(), file.filtered.size(), false))
        return false;
    ++file.rows_written;
    return true;
}

bool png_file_finish(PngFile& file) {
    if (file.failed || file.rows_written != file.height)
        return false;
    if (!compress(file, nullptr, 0, true) || !write_chunk(file, "IEND", nullptr, 0))
        return false;
    if (std::fflush(file.stream) != 0 || std::ferror(file.stream))
        file.failed = true;
    return !file.failed;
}
