// Program entry. The command tail is built from the arguments as DOS would
// have handed it: the arguments joined by single blanks, in CP866.
#include <memory>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "platform/devices/clock.h"
#include "platform/hosts/console.h"
#include "platform/signals.h"
#include "platform/context.h"
#include "platform/cp866.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/memory.h"
#include "platform/devices/sound.h"
#include "platform/imaging/pcx_kit.h"
#ifdef PAGIMA_WINDOW_MODULE
#include "platform/hosts/window_module.h"
#endif

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream would otherwise be
  // taken by the first file, and the console would write into a picture.
  pagima::OpenClosedStandardStreams();
  pagima::InstallSignalHandlers();
  std::string tail;
  std::string host_tail;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    if (i > 1) host_tail += ' ';
    const std::string argument = argv[i];
    host_tail += argument;
    // Host arguments are UTF-8; one that is not valid UTF-8 or has no
    // CP866 form is passed on as its bytes.
    tail += pagima::Utf8ToCp866(argument).value_or(argument);
  }
  // Drive C: is the host's whole tree; its current directory is the
  // process's working directory.
  pagima::VirtualDrive drive("/");
  pagima::HostMemory memory;
  pagima::HostConsole console;
  pagima::HostClock clock;
  pagima::HostSound sound;
  pagima::Platform platform;
  platform.files = &drive;
  platform.memory = &memory;
  platform.console = &console;
  platform.clock = &clock;
  platform.sound = &sound;
  pagima::PcxImagingKit imaging(platform);
  platform.imaging = &imaging;
#ifdef PAGIMA_WINDOW_MODULE
  // The dialogue's devices live in a window, opened only when the dialogue
  // starts, through a module loaded then: a batch run maps nothing of it.
  // The window stays open until the run ends.
  pagima::WindowModule window;
  platform.open_display = [&](pagima::Platform& target, std::string& why) { return window.Open(target, why); };
#else
  platform.open_display = [](pagima::Platform&, std::string& why) {
    why = "this build has no window: it was built without SDL2";
    return false;
  };
#endif
  // The host command line converts several texts at once, each thread
  // with a drive of its own over the same tree, naming its temporaries
  // from a series of its own.
  platform.more_files = [series = 0u]() mutable {
    auto more = std::make_unique<pagima::VirtualDrive>("/");
    more->UseTemporarySeries(++series);
    return std::unique_ptr<pagima::DriveFiles>(std::move(more));
  };
  return console.StatusAfterOutput(pagima::RunProgram(platform, tail, host_tail, arguments));
}
