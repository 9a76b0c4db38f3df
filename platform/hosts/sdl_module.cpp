// The entry points of the window module (platform/hosts/window_module.h):
// the only names the module shows to the program that loads it.
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/hosts/sdl_host.h"
#include "platform/hosts/window_module.h"

#define PAGIMA_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

PAGIMA_MODULE_ENTRY const char* pagima_window_release() { return PAGIMA_VERSION; }

PAGIMA_MODULE_ENTRY void* pagima_open_window(pagima::Platform* platform, std::string* why) {
  // Nothing may leave a C entry point by an exception.
  try {
    std::unique_ptr<pagima::SdlHost> host;
    if (!pagima::OpenWindowDisplay(*platform, host, *why)) return nullptr;
    return host.release();
  } catch (const std::exception& failure) {
    *why = failure.what();
  } catch (...) {
    *why = "the window could not be opened";
  }
  return nullptr;
}

PAGIMA_MODULE_ENTRY void pagima_close_window(void* window) { delete static_cast<pagima::SdlHost*>(window); }

static_assert(std::is_same_v<decltype(&pagima_window_release), pagima::WindowReleaseCall>);
static_assert(std::is_same_v<decltype(&pagima_open_window), pagima::OpenWindowCall>);
static_assert(std::is_same_v<decltype(&pagima_close_window), pagima::CloseWindowCall>);
