/*
 * Finds the window module, checks and loads it, and opens the window through its exported calls.
 * Open runs in a fixed order: candidate paths, file check, dlopen, entry points, release
 * comparison, and only then the call that receives the platform. A failure ends the sequence with
 * false, and the window and its close call are stored for the destructor only on success.
 */
#include "platform/hosts/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/hosts/elf_file.h"

namespace pagima {

namespace {

// dlerror's text, or `fallback` when it has none.
std::string LoaderError(const char* fallback) {
  // Reading dlerror also clears it, so it is called once and the pointer kept.
  const char* error = dlerror();
  return error != nullptr ? error : fallback;
}

// The entry point `name` of `library`, null after the reason when missing.
template <typename Call>
Call Entry(void* library, const char* name, std::string& why) {
  // Clears any older error, so the reason below belongs to this lookup.
  dlerror();
  void* entry = dlsym(library, name);
  if (entry == nullptr) why = "the window module has no " + std::string(name) + ": " + LoaderError("not found");
  return reinterpret_cast<Call>(entry);
}

}  // namespace

std::vector<std::string> WindowModuleCandidates(const std::string& program_directory) {
  // Without this, the paths would start at the root directory.
  if (program_directory.empty()) return {};
  return {program_directory + "/" + kInstalledModuleDirectory + "/" + kWindowModuleName,
          program_directory + "/" + kWindowModuleName};
}

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().string();
}

WindowModule::~WindowModule() {
  if (window_ != nullptr) close_(window_);
}

bool WindowModule::Open(Platform& platform, std::string& why) {
  // A flag, since an empty list is a valid answer too.
  if (!candidates_known_) {
    candidates_ = WindowModuleCandidates(ProgramDirectory());
    candidates_known_ = true;
  }
  std::string path;
  for (const std::string& candidate : candidates_) {
    std::error_code error;
    // The error_code overload makes a failed look count as absent instead of throwing.
    if (std::filesystem::exists(candidate, error)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    why = "the package " + std::string(kWindowPackageName) + " is not installed: ";
    // Normalising turns /usr/bin/../lib/pagima into /usr/lib/pagima.
    why += candidates_.empty() ? "the window module " + std::string(kWindowModuleName) + " was not found"
                               : "there is no " + std::filesystem::path(candidates_.front()).lexically_normal().string();
    return false;
  }
  // A module cut short would be mapped all the same and end the process
  // at its first touch of a missing page; it is refused with a reason.
  if (const std::string fault = ElfFileFault(path); !fault.empty()) {
    why = "the window module " + std::filesystem::path(path).lexically_normal().string() + " is broken: " + fault;
    return false;
  }
  // Loaded for good: see the class comment.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW makes an unresolved function fail here, with a reason, rather than at its first call.
  if (library == nullptr) {
    why = "cannot load the window module: " + LoaderError(path.c_str());
    return false;
  }
  const auto release = Entry<WindowReleaseCall>(library, kWindowReleaseEntry, why);
  const auto open = Entry<OpenWindowCall>(library, kOpenWindowEntry, why);
  const auto close = Entry<CloseWindowCall>(library, kCloseWindowEntry, why);
  // Tested after all three lookups, so `why` names the last one missing.
  if (release == nullptr || open == nullptr || close == nullptr) return false;
  // Must precede open, which relies on both sides sharing the layout of Platform.
  if (std::strcmp(release(), PAGIMA_VERSION) != 0) {
    why = "the window module " + path + " belongs to release " + release() + ", not " + PAGIMA_VERSION;
    return false;
  }
  void* window = open(&platform, &why);
  if (window == nullptr) return false;
  window_ = window;
  close_ = close;
  return true;
}

}  // namespace pagima
