/*
 * Runs the tool through a shell pipe and reads its output to the end before pclose collects the
 * exit status.
 */
#include "support/tool_runs.h"

#include <sys/wait.h>

#include <cstdio>

ToolRun RunSolidar(const std::string &arguments, bool withErrors) {
    std::string command = std::string(SOLIDAR_TOOL_PATH) + " " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
    // This is what the caller gets when popen fails.
    ToolRun run{-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
