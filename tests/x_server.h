// A private X server for the window tests: an Xvfb started on a display
// number it picks itself (-displayfd), and a few Xlib calls that find a
// window by its title, read its pixels and ask it to close the way a
// window manager's close button does. Every wait is bounded; the server is
// killed when the object goes, whatever the test did.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pagima::testing {

using Millis = std::chrono::milliseconds;

// Polls `ready` every few milliseconds until it holds or `limit` has passed.
inline bool WaitFor(const std::function<bool()>& ready, Millis limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(Millis(5));
  }
  return true;
}

// Ends a child: SIGTERM, then SIGKILL when it has not gone within `grace`.
// Gives its wait status, or -1 when it could not be reaped.
inline int EndChild(pid_t pid, Millis grace = Millis(2000)) {
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return status;
  kill(pid, SIGTERM);
  if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, grace)) return status;
  kill(pid, SIGKILL);
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Waits up to `limit` for a child to end by itself; its wait status, or
// nothing when it is still running.
inline std::optional<int> AwaitChild(pid_t pid, Millis limit) {
  int status = 0;
  if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return status;
  return std::nullopt;
}

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class XServer {
 public:
  // Starts Xvfb with one screen of the given size; display() is empty when
  // it did not come up.
  explicit XServer(const char* screen = "1600x1200x24") {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      close(pipe_fds[0]);
      const std::string fd = std::to_string(pipe_fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    if (pid_ < 0) {
      close(pipe_fds[0]);
      return;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + Millis(15000);
    while (std::chrono::steady_clock::now() < end) {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[16];
      const ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
      if (got <= 0) break;
      number.append(chunk, static_cast<std::size_t>(got));
      if (number.find('\n') != std::string::npos) break;
    }
    close(pipe_fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (connection_ != nullptr) XCloseDisplay(connection_);
    EndChild(pid_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }

  // The test's own connection to the server.
  Display* connection() {
    if (connection_ == nullptr && !display_.empty()) {
      // A failed request is the test's failure to report, not a reason
      // for Xlib to end the process.
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      connection_ = XOpenDisplay(display_.c_str());
    }
    return connection_;
  }

  // The first mapped top-level window whose title starts with `title`.
  std::optional<Window> FindWindow(const std::string& title) {
    Display* x = connection();
    if (x == nullptr) return std::nullopt;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return std::nullopt;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
      if (Title(children[i]).starts_with(title)) found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  std::optional<Window> AwaitWindow(const std::string& title, Millis limit = Millis(15000)) {
    std::optional<Window> found;
    WaitFor([&] { return (found = FindWindow(title)).has_value(); }, limit);
    return found;
  }

  // The window's title as the program set it (UTF-8).
  std::string Title(Window window) {
    Display* x = connection();
    const Atom net_name = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(x, window, net_name, 0, 1024, False, utf8, &type, &format, &items, &left, &data) ==
            Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(x, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  struct Pixel {
    int red;
    int green;
    int blue;
    friend bool operator==(const Pixel&, const Pixel&) = default;
  };

  // The window's pixels as the server shows them on the screen, row after
  // row; empty when the window is not wholly on the screen.
  std::vector<Pixel> Grab(Window window, int& width, int& height) {
    Display* x = connection();
    std::vector<Pixel> pixels;
    XWindowAttributes attributes{};
    width = 0;
    height = 0;
    if (XGetWindowAttributes(x, window, &attributes) == 0) return pixels;
    width = attributes.width;
    height = attributes.height;
    const Window root = DefaultRootWindow(x);
    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(x, window, root, 0, 0, &left, &top, &child);
    if (left < 0 || top < 0 || left + width > DisplayWidth(x, 0) || top + height > DisplayHeight(x, 0)) return pixels;
    XImage* image = XGetImage(x, root, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long value = XGetPixel(image, column, row);
        pixels.push_back(Pixel{static_cast<int>((value & image->red_mask) >> 16),
                               static_cast<int>((value & image->green_mask) >> 8),
                               static_cast<int>(value & image->blue_mask)});
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // What a window manager's close button sends: WM_PROTOCOLS with
  // WM_DELETE_WINDOW. The window itself stays; the program decides.
  void RequestClose(Window window) {
    Display* x = connection();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  Display* connection_ = nullptr;
};

}  // namespace pagima::testing
