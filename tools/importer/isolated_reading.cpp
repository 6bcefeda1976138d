#include "importer/isolated_reading.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Exporter.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "formats/byte_cursor.h"
#include "formats/byte_writer.h"
#include "importer/scene_reading.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOLIDAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOLIDAR_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef SOLIDAR_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace solidar_importer {

const char *const ReaderFailed = "the model reader failed on this file: ";

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// How the child ends besides by a signal.
constexpr int ExitDone = 0;         // the whole answer is on the pipe
constexpr int ExitOutOfMemory = 3;  // an allocation failed under the memory limit
constexpr int ExitSanitizer = 4;    // a sanitizer stopped a fault

constexpr uint8_t AnswerScene = 'S';
constexpr uint8_t AnswerRefused = 'E';  // assimp's own reason follows
constexpr int MetadataDepth = 8;        // nested metadata kept this deep
constexpr int PollMilliseconds = 10;

// The file a read opens, refused unless regular, so that a FIFO named by a model (an OBJ's
// material library, a glTF buffer) cannot hold the child either.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
public:
    // assimp's own test opens the file, which would wait on a FIFO
    bool Exists(const char *file) const override {
        struct stat status;
        return stat(file, &status) == 0 && S_ISREG(status.st_mode);
    }
    Assimp::IOStream *Open(const char *file, const char *mode) override {
        std::string ignored;
        if (std::strchr(mode, 'r') != nullptr && !CheckSourceFile(file, &ignored)) return nullptr;
        return DefaultIOSystem::Open(file, mode);
    }
};

void WriteU64(solidar::ByteWriter &out, uint64_t v) {
    out.U32(uint32_t(v));
    out.U32(uint32_t(v >> 32));
}

bool ReadU64(solidar::ByteCursor &in, uint64_t &v) {
    uint32_t low, high;
    if (!in.ReadU32(low) || !in.ReadU32(high)) return false;
    v = uint64_t(high) << 32 | low;
    return true;
}

void WriteText(solidar::ByteWriter &out, const char *text, size_t length) {
    out.U32(uint32_t(length));
    out.Append(text, length);
}

bool ReadText(solidar::ByteCursor &in, std::string &text) {
    uint32_t length;
    return in.ReadU32(length) && in.Fits(length, 1) && in.ReadString(length, text) && text.size() == length;
}

size_t ScalarSize(aiMetadataType type) {
    switch (type) {
        case AI_BOOL: return sizeof(bool);
        case AI_INT32: return sizeof(int32_t);
        case AI_UINT64: return sizeof(uint64_t);
        case AI_FLOAT: return sizeof(float);
        case AI_DOUBLE: return sizeof(double);
        case AI_AIVECTOR3D: return sizeof(aiVector3D);
        default: return 0;
    }
}

// Every entry: key, type, value (a scalar's bytes, a string, or nested metadata).
void WriteMetadata(solidar::ByteWriter &out, const aiMetadata *metadata, int depth) {
    if (metadata == nullptr || depth > MetadataDepth) {
        out.U32(0);
        return;
    }
    out.U32(metadata->mNumProperties);
    for (unsigned i = 0; i < metadata->mNumProperties; ++i) {
        const aiMetadataEntry &entry = metadata->mValues[i];
        WriteText(out, metadata->mKeys[i].data, metadata->mKeys[i].length);
        out.U32(uint32_t(entry.mType));
        if (entry.mType == AI_AISTRING) {
            const aiString &text = *static_cast<const aiString *>(entry.mData);
            WriteText(out, text.data, text.length);
        } else if (entry.mType == AI_AIMETADATA) {
            WriteMetadata(out, static_cast<const aiMetadata *>(entry.mData), depth + 1);
        } else {
            out.Append(static_cast<const char *>(entry.mData), ScalarSize(entry.mType));
        }
    }
}

template <typename T>
bool SetScalar(aiMetadata &metadata, unsigned index, const std::string &key, solidar::ByteCursor &in) {
    T value;
    if (!in.Fits(1, sizeof value)) return false;
    std::memcpy(&value, in.Peek(), sizeof value);
    in.Skip(sizeof value);
    return metadata.Set(index, key, value);
}

// The metadata WriteMetadata wrote, or null when the bytes do not hold it whole.
aiMetadata *ReadMetadata(solidar::ByteCursor &in, int depth) {
    uint32_t count;
    // an entry takes at least its key's length and its type
    if (depth > MetadataDepth || !in.ReadU32(count) || !in.Fits(count, 8)) return nullptr;
    std::unique_ptr<aiMetadata> metadata(aiMetadata::Alloc(count));
    if (!metadata) metadata.reset(new aiMetadata);
    for (unsigned i = 0; i < count; ++i) {
        std::string key;
        uint32_t type;
        if (!ReadText(in, key) || !in.ReadU32(type)) return nullptr;
        bool ok = false;
        switch (type) {
            case AI_BOOL: ok = SetScalar<bool>(*metadata, i, key, in); break;
            case AI_INT32: ok = SetScalar<int32_t>(*metadata, i, key, in); break;
            case AI_UINT64: ok = SetScalar<uint64_t>(*metadata, i, key, in); break;
            case AI_FLOAT: ok = SetScalar<float>(*metadata, i, key, in); break;
            case AI_DOUBLE: ok = SetScalar<double>(*metadata, i, key, in); break;
            case AI_AIVECTOR3D: ok = SetScalar<aiVector3D>(*metadata, i, key, in); break;
            case AI_AISTRING: {
                std::string text;
                ok = ReadText(in, text) && text.size() < MAXLEN && metadata->Set(i, key, aiString(text));
                break;
            }
            case AI_AIMETADATA: {
                std::unique_ptr<aiMetadata> nested(ReadMetadata(in, depth + 1));
                ok = nested && metadata->Set(i, key, *nested);
                break;
            }
            default: break;
        }
        if (!ok) return nullptr;
    }
    return metadata.release();
}

bool WriteAll(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

long PageSize() { return sysconf(_SC_PAGESIZE); }

// Field `field` of /proc/PID/statm (0 the address space, 1 the resident set) in bytes,
// or 0 when it cannot be read.
uint64_t StatmBytes(pid_t pid, int field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    uint64_t pages = 0;
    for (int i = 0; i <= field; ++i)
        if (!(in >> pages)) return 0;
    return pages * uint64_t(PageSize());
}

[[noreturn]] void OutOfMemory() { _exit(ExitOutOfMemory); }

#ifdef SOLIDAR_ADDRESS_SANITIZER
void SanitizerStopped() { _exit(ExitSanitizer); }
#endif

void LimitChild(const ReadLimits &limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives an import that was stopped
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {0, 1, 2}) dup2(null, fd);  // assertion and sanitizer reports say nothing to the user
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // a backstop to the parent's clock for time spent computing
    rlimit cpu = {rlim_t(limits.seconds) + 1, rlim_t(limits.seconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#ifdef SOLIDAR_ADDRESS_SANITIZER
    // The sanitizer reserves far more address space than any limit; the parent watches the
    // resident memory instead.
    __sanitizer_set_death_callback(&SanitizerStopped);
#else
    const rlim_t space = rlim_t(StatmBytes(getpid(), 0)) + rlim_t(limits.megabytes) * 1024 * 1024;
    rlimit memory = {space, space};
    setrlimit(RLIMIT_AS, &memory);
#endif
    std::set_new_handler(&OutOfMemory);
}

// The child's whole work: never returns.
// What the binary form leaves out that the import tells the user about: mesh names, and
// whether meshes and clips have morph data (the import warns that it drops it).
void WriteDroppedByBinaryForm(solidar::ByteWriter &out, const aiScene &scene) {
    out.U32(scene.mNumMeshes);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        WriteText(out, scene.mMeshes[m]->mName.data, scene.mMeshes[m]->mName.length);
        out.U32(scene.mMeshes[m]->mNumAnimMeshes);
    }
    out.U32(scene.mNumAnimations);
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        out.U32(scene.mAnimations[a]->mNumMeshChannels);
        out.U32(scene.mAnimations[a]->mNumMorphMeshChannels);
    }
}

constexpr uint32_t MaxStandIns = 65536;  // morph records a mesh or clip may claim

template <typename Record>
void StandIn(Record **&records, unsigned &count, uint32_t wanted) {
    if (count != 0 || wanted == 0) return;
    records = new Record *[wanted];
    for (uint32_t i = 0; i < wanted; ++i) records[i] = new Record();
    count = wanted;
}

// Puts back what WriteDroppedByBinaryForm wrote; false when the bytes do not fit the scene.
// Morph data comes back as empty records: the import only counts them.
bool RestoreDroppedByBinaryForm(solidar::ByteCursor &in, aiScene &scene) {
    uint32_t meshes = 0, animations = 0;
    if (!in.ReadU32(meshes) || meshes != scene.mNumMeshes) return false;
    std::vector<std::string> names(meshes);
    std::vector<uint32_t> morphTargets(meshes);
    for (uint32_t m = 0; m < meshes; ++m)
        if (!ReadText(in, names[m]) || names[m].size() >= MAXLEN || !in.ReadU32(morphTargets[m]) ||
            morphTargets[m] > MaxStandIns)
            return false;
    if (!in.ReadU32(animations) || animations != scene.mNumAnimations) return false;
    std::vector<uint32_t> meshChannels(animations), morphChannels(animations);
    for (uint32_t a = 0; a < animations; ++a)
        if (!in.ReadU32(meshChannels[a]) || !in.ReadU32(morphChannels[a]) || meshChannels[a] > MaxStandIns ||
            morphChannels[a] > MaxStandIns)
            return false;
    for (uint32_t m = 0; m < meshes; ++m) {
        scene.mMeshes[m]->mName.Set(names[m]);
        StandIn(scene.mMeshes[m]->mAnimMeshes, scene.mMeshes[m]->mNumAnimMeshes, morphTargets[m]);
    }
    for (uint32_t a = 0; a < animations; ++a) {
        StandIn(scene.mAnimations[a]->mMeshChannels, scene.mAnimations[a]->mNumMeshChannels, meshChannels[a]);
        StandIn(scene.mAnimations[a]->mMorphMeshChannels, scene.mAnimations[a]->mNumMorphMeshChannels, morphChannels[a]);
    }
    return true;
}

[[noreturn]] void ReadInChild(int fd, const std::string &path, const ReadLimits &limits) {
    LimitChild(limits);
    Assimp::Importer importer;
    importer.SetIOHandler(new RegularFilesOnly);
    const aiScene *scene = ReadScene(importer, path);
    solidar::ByteWriter answer;
    const aiExportDataBlob *blob = nullptr;
    Assimp::Exporter exporter;
    if (scene != nullptr) blob = exporter.ExportToBlob(scene, "assbin");
    if (blob == nullptr) {
        std::string reason = scene == nullptr ? importer.GetErrorString() : exporter.GetErrorString();
        answer.U8(AnswerRefused);
        WriteText(answer, reason.data(), reason.size());
    } else {
        answer.U8(AnswerScene);
        WriteU64(answer, blob->size);
        answer.Append(static_cast<const char *>(blob->data), blob->size);
        WriteMetadata(answer, scene->mMetaData, 0);
        answer.U32(scene->mNumTextures);  // the names materials find embedded textures by
        for (unsigned t = 0; t < scene->mNumTextures; ++t)
            WriteText(answer, scene->mTextures[t]->mFilename.data, scene->mTextures[t]->mFilename.length);
        WriteDroppedByBinaryForm(answer, *scene);
    }
    _exit(WriteAll(fd, answer.Bytes().data(), answer.Size()) ? ExitDone : 1);
}

enum class Stopped { No, Time, Memory };

// Reads the child's answer until it closes the pipe, stopping when it goes past the limits.
// The child starts with the parent's resident memory (inherited), which does not count.
Stopped Collect(int fd, pid_t child, uint64_t inherited, const ReadLimits &limits, Clock::time_point deadline,
                Bytes &answer) {
    const uint64_t memory = uint64_t(limits.megabytes) * 1024 * 1024;
    uint8_t buffer[65536];
    for (;;) {
        if (Clock::now() >= deadline) return Stopped::Time;
        if (StatmBytes(child, 1) > inherited + memory || answer.size() > memory) return Stopped::Memory;
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, PollMilliseconds) <= 0) continue;  // a failed poll waits for the deadline too
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Stopped::No;
        answer.insert(answer.end(), buffer, buffer + n);
    }
}

// The child's status once it has ended: killed first when stopped, or when it is still
// there at the deadline (it closes the pipe only as it ends).
int WaitFor(pid_t child, Clock::time_point deadline, Stopped &stopped) {
    if (stopped != Stopped::No) kill(child, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, stopped == Stopped::No ? WNOHANG : 0);
        if (ended == child || (ended < 0 && errno != EINTR)) return status;
        if (ended == 0 && Clock::now() >= deadline) {
            stopped = Stopped::Time;
            kill(child, SIGKILL);
        } else if (ended == 0) {
            poll(nullptr, 0, PollMilliseconds);
        }
    }
}

// What ended a child that gave no whole answer, or "" when it ended well.
std::string Failure(int status, Stopped stopped, const ReadLimits &limits) {
    const std::string seconds = "took more than " + std::to_string(limits.seconds) + " s";
    const std::string megabytes = "needed more than " + std::to_string(limits.megabytes) + " MB";
    if (stopped == Stopped::Time) return seconds;
    if (stopped == Stopped::Memory) return megabytes;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU) return seconds;
        return "crashed with signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    if (!WIFEXITED(status)) return "stopped";
    switch (WEXITSTATUS(status)) {
        case ExitDone: return "";
        case ExitOutOfMemory: return megabytes;
        case ExitSanitizer: return "crashed (stopped by a sanitizer)";
        default: return "stopped with exit status " + std::to_string(WEXITSTATUS(status));
    }
}

// Rebuilds the scene of the child's answer in importer; null with the reason.
const aiScene *SceneOfAnswer(Assimp::Importer &importer, const Bytes &answer, std::string *error) {
    solidar::ByteCursor in(answer);
    uint8_t kind = 0;
    if (in.ReadU8(kind) && kind == AnswerRefused) {
        std::string reason;
        if (ReadText(in, reason) && in.Remaining() == 0) {
            *error = reason.empty() ? "assimp read no scene" : reason;
            return nullptr;
        }
    }
    uint64_t size = 0;
    if (kind == AnswerScene && ReadU64(in, size) && in.Fits(size, 1)) {
        const uint8_t *blob = in.Peek();
        in.Skip(size);
        std::unique_ptr<aiMetadata> metadata(ReadMetadata(in, 0));
        uint32_t textures = 0;
        std::vector<std::string> textureNames;
        bool whole = metadata && in.ReadU32(textures) && in.Fits(textures, 4);
        for (uint32_t t = 0; whole && t < textures; ++t) {
            textureNames.emplace_back();
            whole = ReadText(in, textureNames.back()) && textureNames.back().size() < MAXLEN;
        }
        const aiScene *scene = nullptr;
        // Not validated again: the child's reading did that before the other steps, and the
        // binary form loses the type of some material properties, which validation refuses.
        if (whole) scene = importer.ReadFileFromMemory(blob, size, 0, "assbin");
        aiScene *owned = const_cast<aiScene *>(scene);  // importer's, made here
        if (scene != nullptr && scene->mRootNode != nullptr && scene->mNumTextures == textures &&
            RestoreDroppedByBinaryForm(in, *owned) && in.Remaining() == 0) {
            delete owned->mMetaData;
            owned->mMetaData = metadata.release();
            for (uint32_t t = 0; t < textures; ++t) owned->mTextures[t]->mFilename.Set(textureNames[t]);
            return scene;
        }
    }
    *error = std::string(ReaderFailed) + "it handed back a damaged scene" +
             (importer.GetErrorString()[0] != 0 ? std::string(" (") + importer.GetErrorString() + ")" : "");
    return nullptr;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool CheckSourceFile(const std::string &path, std::string *error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    struct stat status;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    if (!regular) *error = S_ISDIR(status.st_mode) ? "a folder, not a model file" : "not a regular file";
    return regular;
}

bool CheckOutputIsNotInput(const std::string &input, const std::string &output, std::string *error) {
    struct stat in, out;
    if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0 || !SameFile(in, out)) return true;
    *error = "this is the input file: give the output another name";
    return false;
}

const aiScene *ReadSceneIsolated(Assimp::Importer &importer, const std::string &path, const ReadLimits &limits,
                                 std::string *error) {
    if (!CheckSourceFile(path, error)) return nullptr;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the model reader: ") + std::strerror(errno);
        return nullptr;
    }
    const uint64_t inherited = StatmBytes(getpid(), 1);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        ReadInChild(pipeEnds[1], path, limits);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        *error = std::string("cannot start the model reader: ") + std::strerror(errno);
        return nullptr;
    }
    Bytes answer;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    Stopped stopped = Collect(pipeEnds[0], child, inherited, limits, deadline, answer);
    close(pipeEnds[0]);
    const int status = WaitFor(child, deadline, stopped);
    const std::string failure = Failure(status, stopped, limits);
    if (!failure.empty()) {
        *error = ReaderFailed + failure;
        return nullptr;
    }
    return SceneOfAnswer(importer, answer, error);
}

}  // namespace solidar_importer
