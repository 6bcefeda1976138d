// rig_pictures: the pictures the real-engine test makes and compares.
//   rig_pictures room DIR WIDTH HEIGHT R G B FLOOR_TOP [striped]
//   rig_pictures room-size ROOM.crm WIDTH HEIGHT
//   rig_pictures compare [--swap-red-blue] [--second-down N] A B TOLERANCE MAX_PIXELS [DIFF.png]
//       exit 1 when more pixels differ (--swap-red-blue: a pixel equal with red and blue
//       swapped is equal; --second-down: B's row y + N against A's row y)
//   rig_pictures png IN OUT.png
//   rig_pictures scene IN.json OUT.json WIDTH HEIGHT DEPTH
#include <allegro.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pictures.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: rig_pictures room DIR WIDTH HEIGHT R G B FLOOR_TOP [striped]\n"
                 "       rig_pictures room-size ROOM.crm WIDTH HEIGHT\n"
                 "       rig_pictures compare [--swap-red-blue] [--second-down N] A B TOLERANCE MAX_PIXELS [DIFF.png]\n"
                 "       rig_pictures png IN OUT.png\n"
                 "       rig_pictures scene IN.json OUT.json WIDTH HEIGHT DEPTH\n");
    return 2;
}

int Fail(const std::string &error) {
    std::fprintf(stderr, "rig_pictures: %s\n", error.c_str());
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    install_allegro(SYSTEM_NONE, &errno, atexit);
    register_png_file_type();
    const std::string command = argv[1];
    std::string error;
    if (command == "room" && (argc == 9 || argc == 10)) {
        const int rgb[3] = {std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
        const bool striped = argc == 10 && std::string(argv[9]) == "striped";
        if (!WriteRoomPictures(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), rgb, std::atoi(argv[8]),
                               striped, &error))
            return Fail(error);
        return 0;
    }
    if (command == "room-size" && argc == 5) {
        if (!SetRoomSize(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), &error)) return Fail(error);
        return 0;
    }
    CompareOptions options;
    while (command == "compare" && argc > 2 && std::string(argv[2]).rfind("--", 0) == 0) {
        const std::string option = argv[2];
        if (option == "--swap-red-blue") {
            options.swapRedBlue = true;
        } else if (option == "--second-down" && argc > 3) {
            options.secondDown = std::atoi(argv[3]);
            --argc;
            ++argv;
        } else {
            return Usage();
        }
        --argc;
        ++argv;
    }
    if (command == "compare" && (argc == 6 || argc == 7)) {
        options.tolerance = std::atoi(argv[4]);
        PictureDifference d;
        if (!ComparePictures(argv[2], argv[3], options, argc == 7 ? argv[6] : "", &d, &error)) return Fail(error);
        std::printf("%d pixels differ by more than %s (largest channel difference %d)", d.pixels, argv[4],
                    d.largest);
        if (d.pixels > 0) {
            std::printf(" within %d,%d-%d,%d; unlike the corner: %d,%d-%d,%d in the first, %d,%d-%d,%d in the second",
                        d.box[0], d.box[1], d.box[2], d.box[3], d.firstCovers[0], d.firstCovers[1],
                        d.firstCovers[2], d.firstCovers[3], d.secondCovers[0], d.secondCovers[1],
                        d.secondCovers[2], d.secondCovers[3]);
        }
        std::printf("\n");
        return d.pixels > std::atoi(argv[5]) ? 1 : 0;
    }
    if (command == "png" && argc == 4) {
        if (!ConvertToPng(argv[2], argv[3], &error)) return Fail(error);
        return 0;
    }
    if (command == "scene" && argc == 7) {
        if (!WriteSceneForScreen(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                                 &error))
            return Fail(error);
        return 0;
    }
    return Usage();
}
