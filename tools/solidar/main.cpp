/*
 * Picks the subcommand named by the first argument and hands it the remaining ones; what the
 * subcommand returns becomes the exit code. The version and help options are answered here without
 * running a command. Finding the plugin and printing the version are kept outside the anonymous
 * namespace, since other commands call on them too.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "solidar/commands.h"
#include "solidar/tool_support.h"
#include "stand_in_engine.h"

namespace {

const char *const UsageText =
    "usage: solidar info MODEL [--animation FILE] [--budget MB] [--json]\n"
    "       solidar preview SCENE.json -o OUT [--frames N] [--fps N] [--transparent]\n"
    "       solidar import IN -o OUT.ms3d [--height PIXELS | --scale S] [--up y|z]\n"
    "                      [--facing +z|-z|+x|-x] [--animspeed N] [--clip NAME]... [--in-place]\n"
    "                      [--add FILE]... [--no-sheet] [--json]\n"
    "       solidar sheet MODEL [--animation FILE [START END]] [--clip NAME ...] [--frames N]\n"
    "                     [--light MODE ...] [--background R,G,B] [--back-faces] [--budget MB]\n"
    "                     [-o OUT.png]\n"
    "       solidar header\n"
    "       solidar --version\n"
    "  solidar COMMAND --help tells more of each command\n";

}  // namespace

const char *PluginPath() {
    const char *path = std::getenv("SOLIDAR_PLUGIN");
    // A variable that is set but empty counts as unset, so the built-in default path is used.
    return (path && *path) ? path : SOLIDAR_PLUGIN_DEFAULT_PATH;
}

void PrintVersion() {
    standin::Plugin plugin;
    std::string error;
    // A plugin that fails to load is no error here: the reason is printed in place of the name,
    // and --version still exits with 0.
    if (plugin.Load(PluginPath(), &error))
        std::printf("solidar, with the %s plugin at %s\n", plugin.getPluginName(), PluginPath());
    else
        std::printf("solidar, without a plugin: %s\n", error.c_str());
}

int main(int argc, char **argv) {
    if (argc < 2) return UsageError("which command?", UsageText);
    const char *command = argv[1];
    if (std::strcmp(command, "--version") == 0) {
        PrintVersion();
        return 0;
    }
    if (std::strcmp(command, "--help") == 0) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    // Drops the program and command names: "solidar info a.ms3d --json" has argc 4, and the
    // command gets 2 arguments, the first being a.ms3d.
    if (std::strcmp(command, "info") == 0) return RunInfoCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "preview") == 0) return RunPreviewCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "import") == 0) return RunImportCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "sheet") == 0) return RunSheetCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "header") == 0) return RunHeaderCommand(argc - 2, argv + 2);
    return UsageError(std::string(command[0] == '-' ? "unknown option " : "unknown command ") + command, UsageText);
}
