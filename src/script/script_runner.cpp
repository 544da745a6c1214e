// The script's Lua state and its coroutine, resumed after the frames it waits for; the
// sound levels of the last frames.

#include "script/script_runner.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace koru {
namespace {

// About ten seconds of the machine's frames.
constexpr std::size_t kLevelFrames = 600;

}  // namespace

ScriptRunner::ScriptRunner(bool end_with_script) : end_with_script_(end_with_script) {
  lua_ = luaL_newstate();
  luaL_openlibs(lua_);
  // Determinism: the random numbers start from the same seed in every run, and the
  // script ends the run with stop(), which lets the machine shut down as usual.
  luaL_dostring(lua_, "math.randomseed(0) os.exit = nil");
  open_script_functions(lua_, *this);
  thread_ = lua_newthread(lua_);
  luaL_ref(lua_, LUA_REGISTRYINDEX);  // the thread lives as long as the state
}

ScriptRunner::~ScriptRunner() {
  finish();
  lua_close(lua_);
}

bool ScriptRunner::load(const std::string& path) {
  path_ = path;
  if (luaL_loadfilex(thread_, path.c_str(), "t") != LUA_OK) {
    const char* message = lua_tostring(thread_, -1);
    fail(message ? message : "the script cannot be read");
    lua_pop(thread_, 1);
    return false;
  }
  return true;
}

void ScriptRunner::fail(const std::string& message) {
  outcome_ = Outcome::kFailed;
  status_ = kScriptFailedStatus;
  error_ = message;
}

void ScriptRunner::resume() {
  int results = 0;
  int r = lua_resume(thread_, lua_, 0, &results);
  if (r == LUA_YIELD) {
    lua_pop(thread_, results);
    if (stop_requested_) outcome_ = Outcome::kStopped;
    return;
  }
  if (r == LUA_OK) {
    lua_pop(thread_, results);
    outcome_ = Outcome::kFinished;
    return;
  }
  const char* message = lua_tostring(thread_, -1);
  fail(message ? message : "the script failed with an error that is no text");
}

bool ScriptRunner::frame_completed() {
  ++frames_;
  levels_.push_back(current_);
  if (levels_.size() > kLevelFrames) levels_.pop_front();
  current_ = Level{};
  if (outcome_ == Outcome::kRunning && !pending_error_.empty()) fail(pending_error_);
  if (outcome_ == Outcome::kRunning) {
    if (!started_) {
      started_ = true;
      resume();
    } else if (wait_ > 0 && --wait_ == 0) {
      resume();
    }
  }
  if (outcome_ == Outcome::kRunning) return true;
  return outcome_ == Outcome::kFinished && !end_with_script_;
}

void ScriptRunner::audio_frames(const int16_t* frames, size_t count, uint32_t rate) {
  if (capture_.is_open()) capture_.append(frames, count, rate);
  for (size_t i = 0; i < 2 * count; ++i) {
    int32_t s = frames[i];
    current_.sum_squares += static_cast<double>(s) * s;
    current_.peak = std::max(current_.peak, s < 0 ? -s : s);
  }
  current_.samples += 2 * count;
}

ScriptRunner::Level ScriptRunner::level(uint32_t frames) const {
  Level out;
  std::size_t n = std::min<std::size_t>(frames, levels_.size());
  for (std::size_t i = levels_.size() - n; i < levels_.size(); ++i) {
    out.sum_squares += levels_[i].sum_squares;
    out.peak = std::max(out.peak, levels_[i].peak);
    out.samples += levels_[i].samples;
  }
  return out;
}

bool ScriptRunner::finish() { return !capture_.is_open() || capture_.close(); }

std::string ScriptRunner::where(lua_State* L) const {
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;
    if (std::string_view(ar.source) == "=koru") continue;  // the functions written in Lua
    return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
  }
  return path_ + ": ";
}

}  // namespace koru
