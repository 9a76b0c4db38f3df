/*
 * The script methods append entries to a queue, and Pump plays them from the front, at most one
 * buffered key or quiet look per call. Scroll Lock changes and actions use up no look, so the loop
 * goes straight on to the entry behind them.
 */
#include "doubles/fake_keyboard.h"

#include <stdexcept>
#include <utility>

namespace pagima {

FakeKeyboard& FakeKeyboard::Type(std::string_view characters) {
  for (const char c : characters) script_.push_back({Step::kKey, {static_cast<std::uint8_t>(c), 0}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::TypeExtended(std::uint8_t code) {
  script_.push_back({Step::kKey, {0, code}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::TypeInsert() {
  script_.push_back({Step::kInsert, {}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::TypeScrollLock() {
  script_.push_back({Step::kScrollLock, {}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::Quiet(int looks) {
  if (looks > 0) script_.push_back({Step::kQuiet, {}, looks, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::Do(std::function<void()> action) {
  script_.push_back({Step::kAction, {}, 0, std::move(action)});
  return *this;
}

void FakeKeyboard::Pump() {
  ++looks_;
  if (Buffered() > 0) return;
  while (!script_.empty()) {
    Entry& next = script_.front();
    switch (next.step) {
      case Step::kKey:
        PressKey(next.key.character, next.key.scan);
        script_.pop_front();
        return;
      case Step::kInsert:
        PressInsert();
        script_.pop_front();
        return;
      case Step::kScrollLock:
        PressScrollLock();
        script_.pop_front();
        continue;  // buffers nothing; the next step may follow at once
      case Step::kQuiet:
        // With Quiet(2) the first look leaves 1 and the second drops the entry, so a key behind it
        // comes on the third look.
        if (--next.quiet <= 0) script_.pop_front();
        return;
      case Step::kAction: {
        // Moved out and dequeued before it runs, so the action may extend the script without
        // disturbing its own entry.
        const std::function<void()> action = std::move(next.action);
        script_.pop_front();
        action();
        continue;
      }
    }
  }
  // The count is not reset when more steps are added, so the limit is on idle looks in total.
  if (++idle_looks_ > kMaxIdleLooks) {
    throw std::runtime_error("scripted keyboard: the script ran out and the program is still waiting for keys");
  }
}

}  // namespace pagima
