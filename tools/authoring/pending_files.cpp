#include "authoring/pending_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace solidar_authoring {

namespace {

// The temporary files of every live PendingFiles, for the signal handler: a list that
// grows at its head, each entry complete before it is linked, so the handler can walk it
// at any moment. Entries are unlinked with the signals blocked.
struct TemporaryName {
    TemporaryName *next;
    char path[1];  // allocated longer
};
TemporaryName *volatile temporaryNames = nullptr;

#ifdef _WIN32
// Windows has no signal masks (the test programs built for it use these writers too).
struct SignalsBlocked {
    SignalsBlocked() {}
};
#else
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};
#endif

// Uses only calls that are allowed in a signal handler, so it frees nothing. The raised signal
// stays blocked until the handler returns; then the default action ends the process, and its
// parent sees death by that signal.
void RemoveTemporariesAndDie(int signal) {
    for (TemporaryName *n = temporaryNames; n != nullptr; n = n->next) unlink(n->path);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void Register(const std::string &path) {
    static bool handlersInstalled = false;
    SignalsBlocked blocked;
    if (!handlersInstalled) {
        handlersInstalled = true;
#ifdef _WIN32
        for (int s : {SIGINT, SIGTERM}) ::signal(s, RemoveTemporariesAndDie);
#else
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action = {};
            action.sa_handler = RemoveTemporariesAndDie;
            sigemptyset(&action.sa_mask);
            sigaction(s, &action, nullptr);
        }
#endif
    }
    void *memory = std::malloc(sizeof(TemporaryName) + path.size());
    if (memory == nullptr) return;  // only the interrupt clean-up is lost
    TemporaryName *name = static_cast<TemporaryName *>(memory);
    std::memcpy(name->path, path.c_str(), path.size() + 1);
    name->next = temporaryNames;
    temporaryNames = name;
}

void Unregister(const std::string &path) {
    SignalsBlocked blocked;
    // Walks the links rather than the entries, so removing the head and removing a later entry are
    // the same assignment.
    for (TemporaryName *volatile *link = &temporaryNames; *link != nullptr; link = &(*link)->next) {
        if (path == (*link)->path) {
            TemporaryName *gone = *link;
            *link = gone->next;
            std::free(gone);
            return;
        }
    }
}

std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

PendingFiles::~PendingFiles() { Discard(); }

std::string PendingFiles::Add(const std::string &finalPath, std::string *error) {
    // The temporary shares the final file's folder, and so normally its file system, which rename
    // needs. For "out/a.esq" the pattern starts with "out/"; a bare name gives the current folder.
    std::string pattern = FolderOf(finalPath) + ".solidar-XXXXXX";
    std::unique_ptr<char[]> name(new char[pattern.size() + 1]);
    std::memcpy(name.get(), pattern.c_str(), pattern.size() + 1);
    int file = -1;
    {
        SignalsBlocked blocked;  // not interrupted between creating and registering
        file = mkstemp(name.get());
        if (file >= 0) Register(name.get());
    }
    if (file < 0) {
        *error = finalPath + ": " + std::strerror(errno);
        return "";
    }
    close(file);
    entries_.push_back({name.get(), finalPath});
    return entries_.back().temporary;
}

bool PendingFiles::Commit(std::string *error) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry &entry = entries_[i];
        // mkstemp makes the file readable by its owner only; outputs get the usual mode.
        mode_t mask = umask(0);
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // mode 0644.
        umask(mask);
        chmod(entry.temporary.c_str(), 0666 & ~mask);
        if (std::rename(entry.temporary.c_str(), entry.final.c_str()) != 0) {
            *error = entry.final + ": " + std::strerror(errno);
            // If the third rename fails, the first two final files go here and Discard removes the
            // remaining temporaries. The message is built first, because unlink may change errno
            // and erase invalidates entry.
            for (size_t done = 0; done < i; ++done) unlink(entries_[done].final.c_str());
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(i));
            Discard();
            return false;
        }
        Unregister(entry.temporary);
    }
    entries_.clear();
    return true;
}

void PendingFiles::Discard() {
    for (const Entry &entry : entries_) {
        unlink(entry.temporary.c_str());
        Unregister(entry.temporary);
    }
    entries_.clear();
}

bool MakeParentFolder(const std::string &path, std::string *error) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code code;
    if (folder.empty() || std::filesystem::is_directory(folder, code) || std::filesystem::create_directories(folder, code))
        return true;
    *error = folder.string() + ": " + code.message();
    return false;
}

}  // namespace solidar_authoring
