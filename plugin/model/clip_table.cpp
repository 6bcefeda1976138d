/*
 * Finds the clip table inside a model's comment, turns its lines into clips and looks clips up by
 * name. ReadFileClips is the way in from a file: ParseClipTable has ClipTableLines cut out the
 * lines after the start line, then gives each one to ParseClipLine, so that a bad line costs only
 * itself. Nothing is kept between calls.
 */
#include "model/clip_table.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "model/ms3d_comment.h"
#include "model/names.h"

namespace solidar {

namespace {

constexpr char TableStart[] = "solidar clips 1";
constexpr char ClipWord[] = "clip ";

// A frame number at text: decimal digits only, within what a script can pass; text moves
// past it.
bool ReadFrame(const char *&text, int32_t &out) {
    // strtol alone would also take leading spaces and a sign, so the first character must be a
    // digit.
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Where long has 32 bits an overflow shows in errno; where it has 64 the comparison catches
    // it.
    if (errno != 0 || value > INT32_MAX) return false;
    out = int32_t(value);
    text = end;
    return true;
}

bool ParseClipLine(const std::string &line, Clip &clip) {
    if (line.compare(0, sizeof ClipWord - 1, ClipWord) != 0) return false;
    const char *text = line.c_str() + sizeof ClipWord - 1;
    // "clip 10 42 Walk fast" gives first 10, last 42 and the name "Walk fast"; each ++ steps over
    // the one space just tested.
    if (!ReadFrame(text, clip.first) || *text++ != ' ' || !ReadFrame(text, clip.last) || *text++ != ' ')
        return false;
    clip.name.assign(text, line.c_str() + line.size() - text);
    return !clip.name.empty() && clip.first <= clip.last;
}

}  // namespace

std::vector<std::string> ClipTableLines(const std::string &comment) {
    std::vector<std::string> lines;
    bool inTable = false;
    size_t at = 0;
    while (at < comment.size()) {
        size_t end = comment.find('\n', at);
        if (end == std::string::npos) end = comment.size();
        std::string line = comment.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // saved by a Windows editor
        at = end + 1;
        // The start line itself is not returned, and it must match whole: with a trailing space
        // there is no table.
        if (inTable) lines.push_back(std::move(line));
        else inTable = line == TableStart;
    }
    return lines;
}

std::vector<Clip> ParseClipTable(const std::string &comment) {
    std::vector<Clip> clips;
    for (const std::string &line : ClipTableLines(comment)) {
        Clip clip;
        if (ParseClipLine(line, clip)) clips.push_back(std::move(clip));
    }
    return clips;
}

const Clip *FindClip(const std::vector<Clip> &clips, const std::string &name) {
    for (const Clip &clip : clips)
        if (clip.name == name) return &clip;
    const std::string lower = LowerAscii(name.c_str());
    for (const Clip &clip : clips)
        if (LowerAscii(clip.name.c_str()) == lower) return &clip;
    return nullptr;
}

bool ReadFileClips(const char *path, std::vector<Clip> &clips) {
    clips.clear();
    if (!HasExtension(path, ".ms3d")) return true;
    std::string comment;
    if (!ReadMs3dComment(path, comment)) return false;
    clips = ParseClipTable(comment);
    return true;
}

std::string ClipNames(const std::vector<Clip> &clips) {
    std::string names;
    for (const Clip &clip : clips) names += (names.empty() ? "" : ", ") + clip.name;
    return names.empty() ? "none" : names;
}

}  // namespace solidar
