// The devices of a batch run as fakes (memory, console, clock, sound),
// wired with a file service into one platform.
#pragma once

#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_memory.h"
#include "doubles/fake_sound.h"
#include "platform/context.h"
#include "platform/devices/clock.h"
#include "platform/devices/sound.h"
#include "platform/dos/host_files.h"
#include "platform/dos/memory.h"
#include "platform/hosts/console.h"

namespace pagima {

struct FakeHost {
  explicit FakeHost(DriveFiles& files) {
    platform.files = &files;
    platform.memory = &memory;
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  FakeMemory memory;
  FakeConsole console;
  FakeClock clock;
  FakeSound sound;
  Platform platform;
};

}  // namespace pagima
