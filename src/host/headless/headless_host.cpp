#include "host/headless/headless_host.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace koru {

uint32_t HeadlessHost::millis() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t HeadlessHost::performance_counter() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

bool HeadlessHost::frame_completed() {
  ++frames_completed_;
  return frame_limit_ == 0 || frames_completed_ < frame_limit_;
}

void HeadlessHost::message_box(std::string_view text, std::string_view caption, MessageIcon) {
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

LocalTime HeadlessHost::local_time() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

GlyphRasteriser* HeadlessHost::glyph_rasteriser() {
  if (!glyphs_) glyphs_ = std::make_unique<FreeTypeGlyphs>();
  return glyphs_.get();
}

void HeadlessHost::show_notice(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace koru
