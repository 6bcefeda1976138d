// A fresh folder for a test's files, removed with everything in it at destruction.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#endif

#include "authoring/authoring.h"

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "solidar-XXXXXX").string();
        if (MakeFolder(pattern.data()) == nullptr) {
            std::perror("mkdtemp");  // nothing the test does could mean anything without it
            std::abort();
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    // Writes bytes into name (folders made as needed) and returns the file's path.
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::string file = File(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        solidar_authoring::WriteFile(file, bytes);
        return file;
    }
    std::string WriteText(const std::string &name, const std::string &text) const {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
#ifdef _WIN32
    // Windows has no mkdtemp: a name the runtime makes unique, then the folder.
    static char *MakeFolder(char *pattern) {
        return _mktemp(pattern) != nullptr && _mkdir(pattern) == 0 ? pattern : nullptr;
    }
#else
    static char *MakeFolder(char *pattern) { return mkdtemp(pattern); }
#endif

    std::string path_;
};
