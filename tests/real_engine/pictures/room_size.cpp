/*
 * Changes a room file's size in place: reads all its bytes, finds the one spot where 320 and 200
 * stand side by side as 16-bit numbers, and writes the new width and height over them.
 */
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "pictures.h"

bool SetRoomSize(const std::string &path, int width, int height, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        *error = path + ": cannot read";
        return false;
    }
    // Low byte first: 320 is 64, 1 (64 + 1 * 256).
    const unsigned char pair[4] = {320 & 0xff, 320 >> 8, 200, 0};
    size_t found = bytes.size();
    int count = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::equal(pair, pair + 4, bytes.begin() + i)) {
            found = i;
            ++count;
        }
    // With no match or several, the right spot is unknown, so the file is left untouched.
    if (count != 1) {
        *error = path + ": the pair 320, 200 occurs " + std::to_string(count) + " times, not once";
        return false;
    }
    bytes[found] = width & 0xff;
    bytes[found + 1] = (width >> 8) & 0xff;
    bytes[found + 2] = height & 0xff;
    bytes[found + 3] = (height >> 8) & 0xff;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = path + ": cannot write";
        return false;
    }
    return true;
}
