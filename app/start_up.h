// Program entry: the command line, the choice of mode, the shared state and
// the program-wide failure handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/host_options.h"
#include "app/program_state.h"
#include "platform/context.h"

namespace pagima {

// The command line as the program keeps it: leading blanks skipped, cut at
// the first carriage return or NUL, ASCII letters upper-cased.
std::string MakeCommandLine(std::string_view tail);

// Decides batch or interactive mode from `CommandLine`: a batch line is "/",
// a code-page letter D, K or W (or U for UTF-8), one blank and the name or
// mask, which goes to `SourceName`; anything else empties `CommandLine`.
void ParseCommandLine(ProgramState& state);

// The usage text, one element per line.
inline constexpr const char* kUsageLines[] = {
    "`PAGIMA.EXE` - converter of `.TXT` to `.PCX` (b&w)",
    "(PAGIMA release " PAGIMA_VERSION " of " PAGIMA_RELEASE_DATE ", written by the PAGIMA project)",
    "Usage: pagima.exe [/? textname.txt]",
    "char `?` is:",
    "     `D` - for DOS-866;",
    "     `W` - for Win-1251;",
    "     `K` - for KOI-8P.",
    "If in a `textname.txt` there are symbols `*` or `?`, the operation",
    "is made with all files, satisfying specified to this mask of search.",
};

// The host's own ways of asking a program for help or its release.
inline constexpr std::string_view kHostHelpOptions[] = {"--help", "-h"};
inline constexpr std::string_view kHostVersionOption = "--version";

// A batch line's file part written as a host path (long names, "/",
// relative or absolute) becomes the DOS path that reaches the same entry.
// A DOS path that reaches the same place, and a name that reaches nothing,
// stay as typed.
void TranslateHostSource(Platform& platform, ProgramState& state);

// Sets up the shared state, then shows the usage text or runs the
// conversions.
void InitialiseProgram(Platform& platform, ProgramState& state);

// The whole run for a command tail (the arguments joined by single blanks);
// returns the process exit status. Every run-time failure ends here, in
// ReportFatalError.
int RunProgram(Platform& platform, std::string_view tail);
// The same for a program started by the host, with `host_tail`, the
// arguments exactly as given (joined by blanks): file names on the command
// line are taken from it, byte for byte.
int RunProgram(Platform& platform, std::string_view tail, std::string_view host_tail);
// The same with the arguments one by one: a first argument that begins
// with "-" makes the host command line (options and names), and a DOS
// mask the shell has expanded is taken name by name.
int RunProgram(Platform& platform, std::string_view tail, std::string_view host_tail,
               const std::vector<std::string>& arguments);

}  // namespace pagima
