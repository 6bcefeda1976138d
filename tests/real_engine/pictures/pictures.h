// Pictures for the real-engine game and its checks: room backgrounds and masks, the room
// size crmpak leaves at 320x200, the stand-in's scenes at the game's size, and the comparison
// of two screenshots.
#pragma once

#include <string>

// Writes DIR/back.png (the room's colour; stripes of another shade every 40 pixels when
// striped, so that scrolling shows) and the 8-bit masks walk.bmp (area 1 from floorTop
// down), hot.bmp, reg.bmp and wb.bmp (all 0). false with the reason in error.
bool WriteRoomPictures(const std::string &dir, int width, int height, const int rgb[3],
                       int floorTop, bool striped, std::string *error);

// Writes the room's width and height into a room file made by crmpak -c, over the 320x200
// it leaves there (the only such pair in a room with no objects or hotspots).
bool SetRoomSize(const std::string &path, int width, int height, std::string *error);

struct PictureDifference {
    int pixels = 0;       // pixels with a channel further apart than the tolerance
    int largest = 0;      // the largest channel difference anywhere
    int box[4] = {0, 0, -1, -1};  // left, top, right, bottom of those pixels
    // Of each picture, the box of the pixels unlike its top-left one (on a room of one
    // colour: where the characters are).
    int firstCovers[4] = {0, 0, -1, -1};
    int secondCovers[4] = {0, 0, -1, -1};
};

// Compares two pictures of the same size channel by channel (red, green, blue); writes
// diffPath (when not empty): the differing pixels white on the first picture darkened.
// swapRedBlue also takes a pixel as equal when it is with its red and blue swapped, to tell
// such a swap from any other difference; the second picture's row y + secondDown is compared
// with the first's row y (rows past its edges repeat its edge rows).
struct CompareOptions {
    int tolerance = 0;
    bool swapRedBlue = false;
    int secondDown = 0;
};
bool ComparePictures(const std::string &first, const std::string &second, const CompareOptions &options, const std::string &diffPath, PictureDifference *difference,
                     std::string *error);

// The 320x200 scene at in, for a game of that screen: its coordinates multiplied as the
// game's are (screen pixels, width / 320 times the scene's). false with the reason in error.
bool WriteSceneForScreen(const std::string &in, const std::string &out, int width, int height, int depth,
                         std::string *error);

// Any picture Allegro reads, written as PNG.
bool ConvertToPng(const std::string &in, const std::string &out, std::string *error);
