// Runs the solidar tool as a user does, for the tests of its commands.
#pragma once

#include <string>

struct ToolRun {
    int status;  // the exit code, -1 when it did not exit
    std::string output;
};

// "solidar ARGUMENTS" (already quoted) with its stdout and, when withErrors, its stderr.
ToolRun RunSolidar(const std::string &arguments, bool withErrors = true);
