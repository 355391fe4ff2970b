#pragma once
// Test-only: a console that keeps what was written.
#include <string>
#include <string_view>

#include "platform/console.h"

namespace zevano::platform::test {

// Records what was written, for tests: colour changes appear as "{c:N}" markers when asked.
class RecordingConsole final : public Console {
public:
  explicit RecordingConsole(bool mark_colors = false) : mark_colors_(mark_colors) {}
  void Write(std::string_view cp437) override { text_.append(cp437); }
  void SetColor(int color) override {
    color_ = color;
    if (mark_colors_)
      text_ += "{c:" + std::to_string(color) + "}";
  }
  void ClearScreen() override {}
  void SetCursorVisible(bool visible) override { cursor_visible_ = visible; }
  void Flush() override {}
  void Alert(std::string_view cp437) override {
    alerts_.append(cp437);
    alerts_ += '\n';
  }
  void Layout(std::string_view controls) override { text_.append(controls); }
  [[nodiscard]] const std::string &Text() const noexcept { return text_; }
  // The alert lines, each ended by LF.
  [[nodiscard]] const std::string &Alerts() const noexcept { return alerts_; }
  [[nodiscard]] int Color() const noexcept { return color_; }
  [[nodiscard]] bool CursorVisible() const noexcept { return cursor_visible_; }
  void Clear() { text_.clear(); }

private:
  bool mark_colors_;
  std::string text_;
  std::string alerts_;
  int color_ = 7;
  bool cursor_visible_ = true;
};

} // namespace zevano::platform::test
