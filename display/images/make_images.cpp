// Makes the bitmap files of the scuttel's look: about.bmp (3841), frames.bmp
// (3842) and mask.bmp (3843), into the folder given (default: the current
// one). The build embeds the files of display/images; a test checks that
// they are what this program makes.

#include <cstdio>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/images/art.h"

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_images: cannot open file\n%s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_images: write error on file\n%s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make_images [FOLDER]\n");
        return 2;
    }
    const std::string folder = argc == 2 ? std::string(argv[1]) + "/" : std::string();
    std::unique_ptr<Surface> frames = art_frames();
    std::unique_ptr<Surface> mask = frames ? art_mask(*frames) : nullptr;
    std::unique_ptr<Surface> about = art_about();
    if (!frames || !mask || !about) {
        std::fprintf(stderr, "make_images: not enough memory\n");
        return 1;
    }
    const bool ok = write_file(folder + "about.bmp", bitmap_encode(*about)) &&
                    write_file(folder + "frames.bmp", bitmap_encode(*frames)) &&
                    write_file(folder + "mask.bmp", bitmap_encode(*mask));
    return ok ? 0 : 1;
}
