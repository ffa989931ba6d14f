/*
 * Draws a recording as a PNG in memory, without a file of its own, and encodes it as base64 text.
 * Each failure on the way gives the same empty string.
 */
#include "tools/grade_picture.h"

#include <cstdio>
#include <cstdlib>

#include "link/recording.h"
#include "tools/render.h"

std::string grade_base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // Three bytes make 24 bits, read as four digits of 6 bits. The two bytes "Ma" give
        // 0x4D6100, so T, W, E and one "=" for the byte that is not there.
        uint32_t word = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1)
            word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2)
            word |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(word >> 18) & 63];
        out += digits[(word >> 12) & 63];
        out += left > 1 ? digits[(word >> 6) & 63] : '=';
        out += left > 2 ? digits[word & 63] : '=';
    }
    return out;
}

std::string grade_picture(const std::string& recording_path) {
    Recording recording;
    std::string error;
    if (!recording_read(recording_path, recording, error))
        return "";
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&bytes, &size);
    if (!stream)
        return "";
    const int status = render_recording_png(stream, recording, -1, true, true, 1, error);
    // Closed before bytes and size are used, since a memory stream settles them only on a flush or
    // close.
    const bool closed = std::fclose(stream) == 0;
    std::string png = status == 0 && closed ? std::string(bytes, size) : std::string();
    // The buffer belongs to the caller of open_memstream, so it is freed after a failed drawing
    // too.
    std::free(bytes);
    return png.empty() ? "" : grade_base64(png);
}
