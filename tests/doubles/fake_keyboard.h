// Scripted keys for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "platform/devices/keyboard.h"

namespace pagima {

// Scripted keys for tests. Each step of the script happens when the program
// looks at the keyboard and finds the buffer empty, so keys arrive one at a
// time, after anything the program flushed at its start. Quiet(n) makes the
// next n looks find nothing. Reading the shift state does not move the
// script on, so a lock key scripted before a key is in force when that
// key's sample reads the shift state. A look after the script has run out counts as
// an idle look; too many of them mean the routine under test never ends,
// and the keyboard throws std::runtime_error to stop the test.
class FakeKeyboard final : public Keyboard {
 public:
  static constexpr long kMaxIdleLooks = 200000;

  FakeKeyboard& Type(std::string_view characters);  // ordinary keys
  FakeKeyboard& TypeExtended(std::uint8_t code);
  FakeKeyboard& TypeInsert();      // Ins: flips Insert, buffers the key
  FakeKeyboard& TypeScrollLock();  // flips Scroll Lock
  FakeKeyboard& Quiet(int looks);
  // Runs an action when the script gets there (for a test to look at the
  // screen while the routine waits); buffers nothing.
  FakeKeyboard& Do(std::function<void()> action);

  bool ScriptDone() const { return script_.empty(); }
  long looks() const { return looks_; }

 protected:
  void Pump() override;
  void PumpShiftState() override {}

 private:
  enum class Step : std::uint8_t { kKey, kInsert, kScrollLock, kQuiet, kAction };

  struct Entry {
    Step step;
    Keystroke key;
    int quiet;
    std::function<void()> action;
  };
  std::deque<Entry> script_;
  long looks_ = 0;
  long idle_looks_ = 0;
};

}  // namespace pagima
