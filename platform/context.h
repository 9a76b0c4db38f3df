// The services a routine may use, handed to it by reference. The program
// builds one Platform over the real host (or a window); tests build one over
// fake devices. A routine touches the machine only through these.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pagima {

class DriveFiles;   // platform/dos/host_files.h: a drive's DOS and host file services
class Memory;       // platform/dos/memory.h
class Console;      // platform/hosts/console.h: DOS console output and key input
class Video;        // platform/devices/video.h: BIOS video, text memory, graphics
class MouseDriver;  // platform/devices/mouse_driver.h
class Keyboard;     // platform/devices/keyboard.h: BIOS keyboard buffer and shift state
class Clock;        // platform/devices/clock.h: time of day, yielding waits
class Sound;        // platform/devices/sound.h: beep and tones
class ImagingKit;   // platform/imaging/imaging_kit.h: PCX pictures in buffers, viewed

struct Platform {
  DriveFiles* files = nullptr;
  Memory* memory = nullptr;
  Console* console = nullptr;
  Video* video = nullptr;
  MouseDriver* mouse = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Sound* sound = nullptr;
  ImagingKit* imaging = nullptr;

  // Another file service over the same files, for a thread of its own
  // (each service is used from one thread at a time). Empty when there is
  // only the one above.
  std::function<std::unique_ptr<DriveFiles>()> more_files;
  // The host's standard streams as descriptors: the host command line
  // reads a text from the one and writes a picture to the other.
  int standard_input = 0;
  int standard_output = 1;

  // Opens the devices of the dialogue (video, mouse, keyboard, sound) on a
  // display, filling them in above. Called once, when a command line asks
  // for the dialogue and video is still empty; batch runs never call it.
  // Empty when the program has no display to offer. Gives false and the
  // reason when none can be opened.
  std::function<bool(Platform&, std::string& why)> open_display;
};

}  // namespace pagima
