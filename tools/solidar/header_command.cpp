// solidar header: the script header the plugin hands to the editor, as the editor gets it.
#include <cstdio>
#include <cstring>
#include <string>

#include "solidar/commands.h"
#include "solidar/tool_support.h"
#include "stand_in_engine.h"

int RunHeaderCommand(int argc, char **argv) {
    const char *const usage = "usage: solidar header\n";
    if (argc == 1 && std::strcmp(argv[0], "--help") == 0) {
        std::fputs(usage, stdout);
        std::fputs("  the script header the plugin hands to the editor\n", stdout);
        return 0;
    }
    if (argc != 0) return UnknownArgument(argv[0], usage);
    standin::Plugin plugin;
    std::string error;
    if (!plugin.Load(PluginPath(), &error)) return Fail(error);
    standin::Editor editor(1);
    if (plugin.editorStartup(&editor) != 0 || editor.registered.empty()) {
        std::fputs("solidar: the plugin registered no script header\n", stderr);
        return 1;
    }
    // Written as bytes: the header's CR LF line ends are part of it.
    const std::string &header = editor.registered.front().text;
    std::fwrite(header.data(), 1, header.size(), stdout);
    plugin.editorShutdown();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
