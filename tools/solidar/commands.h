// The subcommands of the solidar tool. Each takes the arguments after its own name and
// returns the process exit code.
#pragma once

int RunInfoCommand(int argc, char **argv);     // solidar info MODEL [--animation FILE] [--json]
int RunPreviewCommand(int argc, char **argv);  // solidar preview SCENE.json -o OUT [...]
int RunHeaderCommand(int argc, char **argv);   // solidar header
int RunImportCommand(int argc, char **argv);   // solidar import IN -o OUT.ms3d [...]
int RunSheetCommand(int argc, char **argv);    // solidar sheet MODEL [...] [-o OUT.png]

// The plugin the commands load: $SOLIDAR_PLUGIN when set, else the one built with the tool.
const char *PluginPath();

// "solidar, with the Solidar 0.93 plugin at PATH" on stdout.
void PrintVersion();
