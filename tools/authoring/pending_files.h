// Output files written under a temporary name beside their final path and renamed into
// place only when all of them are complete, so that a failed or interrupted run leaves
// no half-written file. Uncommitted temporary files are removed by the destructor and,
// while any exist, when the process is interrupted (SIGINT, SIGTERM, SIGHUP).
#pragma once

#include <string>
#include <vector>

namespace solidar_authoring {

class PendingFiles {
public:
    PendingFiles() = default;
    ~PendingFiles();
    PendingFiles(const PendingFiles &) = delete;
    PendingFiles &operator=(const PendingFiles &) = delete;

    // Makes an empty temporary file in finalPath's folder, to be renamed to finalPath by
    // Commit; returns its path, or "" with the reason in error.
    std::string Add(const std::string &finalPath, std::string *error);
    // Renames every file to its final path, in the order added; false with the reason in
    // error, every file of the set removed (those renamed already included).
    bool Commit(std::string *error);
    // Removes every uncommitted temporary file.
    void Discard();

private:
    struct Entry {
        std::string temporary;
        std::string final;
    };
    std::vector<Entry> entries_;
};

// Makes the folder that path's file goes into when it is missing; false with the reason.
bool MakeParentFolder(const std::string &path, std::string *error);

}  // namespace solidar_authoring
