// Program entry. The command tail is built from the arguments as DOS would
// have handed it: the arguments joined by single blanks, in CP866.
#include <string>

#include "app/start_up.h"
#include "platform/console.h"
#include "platform/context.h"
#include "platform/cp866.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    const std::string argument = argv[i];
    // Host arguments are UTF-8; one that is not valid UTF-8 or has no
    // CP866 form is passed on as its bytes.
    tail += pagima::Utf8ToCp866(argument).value_or(argument);
  }
  pagima::HostMemory memory;
  pagima::HostConsole console;
  pagima::Platform platform;
  platform.memory = &memory;
  platform.console = &console;
  return pagima::RunProgram(platform, tail);
}
