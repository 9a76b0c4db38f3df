// The window host as a module of its own. A batch run maps nothing of the
// window: SDL, the display's client libraries and the host built on them
// live in a shared module that is loaded only when the dialogue opens.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/context.h"

namespace pagima {

// What the module exports, with C linkage: the release it was built for
// (the program and the module must come from the same build, since they
// share the layout of Platform and the device classes), a call that opens
// the window and hands its devices to the program (null and the reason
// when it cannot), and a call that closes it again.
inline constexpr const char* kWindowReleaseEntry = "pagima_window_release";
inline constexpr const char* kOpenWindowEntry = "pagima_open_window";
inline constexpr const char* kCloseWindowEntry = "pagima_close_window";
using WindowReleaseCall = const char* (*)();
using OpenWindowCall = void* (*)(Platform* platform, std::string* why);
using CloseWindowCall = void (*)(void* window);

// The module's file name and where it is looked for: the installed place,
// relative to the program's own directory, then beside the program (the
// build tree).
inline constexpr const char* kWindowModuleName = "pagima-window.so";
inline constexpr const char* kInstalledModuleDirectory = "../lib/pagima";
// The package that installs the module beside the program.
inline constexpr const char* kWindowPackageName = "pagima-window";
std::vector<std::string> WindowModuleCandidates(const std::string& program_directory);

// The directory of the running program, from /proc/self/exe; empty when
// the host does not say.
std::string ProgramDirectory();

// Loads the module from the first candidate that exists and opens the
// window through it. The window stays open until this object goes; the
// module stays mapped until the process ends, since SDL and the display's
// libraries keep state of their own for the life of the process.
class WindowModule {
 public:
  // Looks where the running program's own directory says, once the
  // dialogue asks for the window (a batch run does not even look).
  WindowModule() = default;
  explicit WindowModule(std::vector<std::string> candidates)
      : candidates_(std::move(candidates)), candidates_known_(true) {}
  ~WindowModule();
  WindowModule(const WindowModule&) = delete;
  WindowModule& operator=(const WindowModule&) = delete;

  // The program's display hook: false and the reason when the module
  // cannot be found or loaded, or the window cannot be opened.
  bool Open(Platform& platform, std::string& why);

 private:
  std::vector<std::string> candidates_;
  bool candidates_known_ = false;
  void* window_ = nullptr;
  CloseWindowCall close_ = nullptr;
};

}  // namespace pagima
