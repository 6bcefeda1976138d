// solidar preview SCENE.json -o OUT [--frames N] [--fps N] [--transparent]: runs a scene
// through the stand-in engine and the real plugin, calling the plugin's script functions as
// a game script would, and writes what the game shows.
#include <allegro.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "authoring/pending_files.h"
#include "model/names.h"
#include "solidar/commands.h"
#include "solidar/frame_writers.h"
#include "solidar/scene.h"
#include "solidar/scene_runner.h"
#include "solidar/tool_support.h"
#include "stand_in_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int DefaultFps = standin::FramesPerSecond;  // the engine's: the GIF plays at game speed
constexpr int MaxGifFps = 50;                         // GIF delays are whole centiseconds, 2 at least

const char *const UsageText =
    "usage: solidar preview SCENE.json -o OUT [--frames N] [--fps N] [--transparent]\n"
    "  OUT ending in .png: the last frame; .gif: every frame, animated; any other name or\n"
    "  a name ending in /: a folder of frame-0001.png, frame-0002.png, ... (made when missing)\n"
    "  --frames N     engine frames to run (default: the scene's \"frames\")\n"
    "  --fps N        frames a second the GIF plays at (default 40, the engine's, 1 to 50)\n"
    "  --transparent  PNG output: the room left transparent, only the characters drawn\n";

struct Options {
    std::string scene;
    std::string out;
    int frames = 0;  // 0: the scene's
    int fps = DefaultFps;
    bool transparent = false;
};

enum class OutputKind { Png, Gif, Folder };

// What a game end has to undo; the plugin ends the game from inside a frame.
struct Run {
    solidar_authoring::PendingFiles files;
    std::string createdFolder;  // removed again when the run fails and leaves it empty
};

// createdFolder is set only when this run made the folder, so one that was there before is left
// alone even if empty. Call this after files.Discard(), as leftover output would keep the folder
// from being empty. Errors are swallowed, because the run is already failing for another reason.
void RemoveCreatedFolder(const Run &run) {
    std::error_code ignored;
    if (!run.createdFolder.empty() && fs::is_empty(run.createdFolder, ignored)) fs::remove(run.createdFolder, ignored);
}

// Must not return into the frame that ended the game, so it leaves through std::exit. That does
// not unwind the stack: the locals of RunPreviewCommand are never destroyed, which is why the
// files and folder are cleaned up by hand first. context is the Run given to SceneRunner::Start.
void GameEnded(const char *message, void *context) {
    Run &run = *static_cast<Run *>(context);
    run.files.Discard();
    RemoveCreatedFolder(run);
    std::fprintf(stderr, "solidar: game ended: %s\n", message);
    std::fflush(stderr);
    std::exit(1);
}

// 0 to go on, else the exit code.
int ParseOptions(int argc, char **argv, Options *options) {
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(UsageText, stdout);
            // Exits directly because a return of 0 would tell the caller to go on with the
            // preview.
            std::exit(0);
        } else if (arg == "--version") {
            PrintVersion();
            std::exit(0);
        } else if (arg == "-o" && hasValue) {
            options->out = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            if (!ParseWholeNumber(argv[++i], 1, MaxSceneFrames, &options->frames)) {
                std::fprintf(stderr, "solidar: --frames must be a number from 1 to %d\n", MaxSceneFrames);
                return 2;
            }
        } else if (arg == "--fps" && hasValue) {
            if (!ParseWholeNumber(argv[++i], 1, MaxGifFps, &options->fps)) {
                std::fprintf(stderr, "solidar: --fps must be a number from 1 to %d\n", MaxGifFps);
                return 2;
            }
        } else if (arg == "--transparent") {
            options->transparent = true;
        } else if (options->scene.empty() && arg[0] != '-') {
            // Only the first word without a leading dash is the scene; a second one falls through
            // to UnknownArgument.
            options->scene = arg;
        } else if (arg == "-o" || arg == "--frames" || arg == "--fps") {
            // Reached only when the option is the last word, since the branches above take it
            // whenever a value follows.
            return UsageError(arg + " needs a value", UsageText);
        } else {
            return UnknownArgument(arg, UsageText);
        }
    }
    if (options->scene.empty()) return UsageError("which SCENE.json?", UsageText);
    return options->out.empty() ? UsageError("where to? (-o OUT)", UsageText) : 0;
}

// Draws "[#####     ] 40/150" over itself on a terminal.
void ShowProgress(int done, int total) {
    constexpr int Width = 30;
    // For 40 of 150 frames this is 40 * 30 / 150 = 8 marks, followed by 22 spaces. The product is
    // taken as long long so that a large frame count cannot overflow int.
    int filled = static_cast<int>(static_cast<long long>(done) * Width / total);
    std::fprintf(stderr, "\r[%.*s%*s] %d/%d", filled, "##############################", Width - filled, "", done, total);
    // After the last frame the bar is overwritten with 54 spaces and the cursor returns to the
    // start of the line, leaving it free for what is printed next.
    if (done == total) std::fprintf(stderr, "\r%*s\r", Width + 24, "");
    std::fflush(stderr);
}

}  // namespace

int RunPreviewCommand(int argc, char **argv) {
    Options options;
    if (int code = ParseOptions(argc, argv, &options)) return code;
    Scene scene;
    std::string error;
    if (!ReadSceneFile(options.scene, &scene, &error)) {
        std::fprintf(stderr, "solidar: %s: %s\n", options.scene.c_str(), error.c_str());
        return 2;
    }
    // 0 means --frames was not given, and the scene keeps its own count.
    if (options.frames) scene.frames = options.frames;

    OutputKind kind = solidar::HasExtension(options.out.c_str(), ".gif")   ? OutputKind::Gif
                      : solidar::HasExtension(options.out.c_str(), ".png") ? OutputKind::Png
                                                            : OutputKind::Folder;
    // For a single file this is the folder it goes in, and is empty for a bare name such as
    // out.gif, in which case no folder is made.
    std::string folder = kind == OutputKind::Folder ? options.out : fs::path(options.out).parent_path().string();
    // Catches a mistyped file type: out.jpg is refused instead of becoming a folder of that name,
    // while out.jpg/ is accepted as a folder.
    if (kind == OutputKind::Folder && !fs::path(options.out).extension().empty() && options.out.back() != '/') {
        std::fprintf(stderr, "solidar: %s: OUT must end in .png or .gif, or name a folder\n", options.out.c_str());
        return 2;
    }
    if (options.transparent && kind == OutputKind::Gif) {
        std::fputs("solidar: --transparent is for PNG output\n", stderr);
        return 2;
    }

    // Declared before the runner, which is given its address for GameEnded, so it outlives the
    // runner.
    Run run;
    std::error_code code;
    if (!folder.empty() && !fs::is_directory(folder, code)) {
        if (!fs::create_directories(folder, code)) return Fail(folder + ": " + code.message());
        run.createdFolder = folder;
    }
    auto fail = [&run](const std::string &what) {
        run.files.Discard();
        RemoveCreatedFolder(run);
        return Fail(what);
    };

    SceneRunner runner(std::move(scene), options.transparent);
    // A result of 1 is reported as it stands. Any other failure is put down to the scene: the
    // message names its file and the exit code is 2, as for a scene that cannot be read.
    if (int failure = runner.Start(&GameEnded, &run, &error)) {
        if (failure == 1) return fail(error);
        fail(options.scene + ": " + error);
        return 2;
    }
    for (const std::string &warning : runner.warnings()) std::fprintf(stderr, "warning: %s\n", warning.c_str());

    // The local scene was moved into the runner, so sizes and frame count are read from the
    // runner's copy from here on.
    const Scene &played = runner.scene();
    PngWriter png(options.transparent);
    GifWriter gif;
    if (kind == OutputKind::Gif) {
        std::string temporary = run.files.Add(options.out, &error);
        if (temporary.empty() || !gif.Open(temporary, played.width, played.height, options.fps, &error)) return fail(error);
    }
    const bool progress = isatty(STDERR_FILENO) != 0;
    auto started = std::chrono::steady_clock::now();
    // Start's warnings have been printed already. If it left 2, counting begins at 2, and a third
    // one raised during a frame is printed once, right after that frame.
    size_t warningsShown = runner.warnings().size();
    for (int frame = 0; frame < played.frames; ++frame) {
        runner.Frame(frame);
        for (; warningsShown < runner.warnings().size(); ++warningsShown)
            std::fprintf(stderr, "%swarning: %s\n", progress ? "\r" : "", runner.warnings()[warningsShown].c_str());
        bool ok = true;
        if (kind == OutputKind::Gif) {
            ok = gif.Add(runner.Screen(), &error);
        } else if (kind == OutputKind::Folder || frame == played.frames - 1) {
            // A folder gets one file per frame, numbered from 1, so frame 0 becomes
            // frame-0001.png. A single PNG reaches this block only on the last frame and ignores
            // the name built here.
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.png", frame + 1);
            std::string path = kind == OutputKind::Folder ? (fs::path(folder) / name).string() : options.out;
            std::string temporary = run.files.Add(path, &error);
            ok = !temporary.empty() && png.Save(temporary, runner.Screen(), &error);
        }
        // One failed frame discards the whole run's pending output, including frames already
        // written.
        if (!ok) return fail(error);
        if (progress) ShowProgress(frame + 1, played.frames);
    }
    // Close comes first so that the GIF is complete before it is committed, and if it fails
    // nothing is committed. It is called for PNG output too, where the writer was never opened, so
    // Close has to succeed in that state.
    if (!gif.Close(&error) || !run.files.Commit(&error)) return fail(error);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The total time includes writing and committing the files but not Start. The plugin's share
    // is an average: 0.3 s over 150 frames prints as 2.00 ms.
    std::printf("wrote %s: %d frames of %dx%d in %.2f s, the plugin %.2f ms a frame\n", options.out.c_str(), played.frames,
                played.width, played.height, seconds, runner.pluginSeconds() * 1000 / played.frames);
    return 0;
}
