// The hidden names of pictures being written (".pagima-<pid>-<n>.tmp"),
// and whether one was left behind by a process that is gone: SIGKILL
// leaves a named replacement where it stood, and a later run in that
// directory removes it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace pagima {

// Every hidden name begins so: a directory read keeps the names that do.
inline constexpr std::string_view kTemporaryPrefix = ".pagima-";

// The n-th hidden name of the process `pid`.
std::string TemporaryName(pid_t pid, unsigned n);

// The process id in a name of exactly that form (decimal numbers without
// leading zeros, nothing before or after), else nothing.
std::optional<pid_t> PidOfTemporaryName(std::string_view name);

// Whether the process `pid` that made a hidden name is no PAGIMA run any
// more: it is gone, or its pid now belongs to a program of another name.
// False for this process, and for a live process whose name the host does
// not show.
bool IsProcessGone(pid_t pid);

}  // namespace pagima
