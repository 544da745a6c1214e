#pragma once
// The run ends once the text screen shows a text (koru --wait-text TEXT): looked for
// after every completed frame.

#include <string>

#include "platform/run_observer.h"
#include "script/screen_text.h"

namespace koru {

class TextWait : public RunObserver {
 public:
  explicit TextWait(std::string text) : text_(std::move(text)) {}
  bool frame_completed() override {
    if (!seen_ && screen_shows(text_)) seen_ = true;
    return !seen_;
  }
  bool seen() const { return seen_; }

 private:
  std::string text_;
  bool seen_ = false;
};

}  // namespace koru
