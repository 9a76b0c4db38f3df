#include "platform/dos/temporary_names.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>

namespace pagima {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
// What a PAGIMA process's command name begins with, as /proc shows it.
constexpr std::string_view kProgramName = "pagima";

// A positive decimal number without leading zeros taken off the front of
// `text`; nothing when there is none.
std::optional<unsigned long> TakeNumber(std::string_view& text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || text.front() == '0') return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::string TemporaryName(pid_t pid, unsigned n) {
  return std::string(kTemporaryPrefix) + std::to_string(pid) + "-" + std::to_string(n) + std::string(kTemporarySuffix);
}

std::optional<pid_t> PidOfTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return std::nullopt;
  name.remove_prefix(kTemporaryPrefix.size());
  const std::optional<unsigned long> pid = TakeNumber(name);
  if (!pid || *pid > static_cast<unsigned long>(INT32_MAX) || !name.starts_with('-')) return std::nullopt;
  name.remove_prefix(1);
  if (!TakeNumber(name) || name != kTemporarySuffix) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

bool IsProcessGone(pid_t pid) {
  if (pid == ::getpid()) return false;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  if (comm) {
    std::string name;
    std::getline(comm, name);
    return !std::string_view(name).starts_with(kProgramName);
  }
  // No such entry in /proc: gone, if the host confirms it.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace pagima
