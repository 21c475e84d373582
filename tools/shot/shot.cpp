// tools/shot/shot.cpp - script parsing and the scripted run of the game.
#include "tools/shot/shot.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/headless.h"
#include "game/link_play.h"
#include "game/preview.h"
#include "game/startup.h"

namespace {
// A script of more frames than this (about three days at 60 frames a second)
// is refused, so frame numbers never overflow.
constexpr int max_frames = 16 * 1024 * 1024;
}  // namespace

int shot_parse(const std::string& text, shot_script& out, std::string& error) {
  out = shot_script{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int frame = 0;
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    auto fail = [&](const char* why) {
      error = "line " + std::to_string(number) + ": " + why;
      return -1;
    };
    int a = 0, b = 0;
    if (frame >= max_frames) return fail("the script runs past its frame limit");
    if (command == "ticks" || command == "wait") {
      if (!(words >> a) || a < 0) return fail("expected a number of 0 or more");
      if (command == "wait" && a > max_frames - frame) return fail("the script runs past its frame limit");
      if (command == "ticks")
        out.ticks[frame] = a;
      else
        frame += a;
    } else if (command == "down" || command == "move" || command == "up" || command == "tap") {
      if (!(words >> a >> b)) return fail("expected X Y");
      if (a < 0 || a >= 240 || b < 0 || b >= 320) return fail("X Y outside the 240 x 320 frame");
      if (command == "down") out.events.push_back({frame, plat_msg_stylus_down, a, b});
      if (command == "move") out.events.push_back({frame, plat_msg_stylus_move, a, b});
      if (command == "up") out.events.push_back({frame, plat_msg_stylus_up, a, b});
      if (command == "tap") {
        out.events.push_back({frame, plat_msg_stylus_down, a, b});
        ++frame;
        out.events.push_back({frame, plat_msg_stylus_up, a, b});
      }
    } else if (command == "shot") {
      std::string name;
      if (!(words >> name)) return fail("expected a name");
      out.shots.emplace_back(frame, name);
    } else if (command == "key") {
      std::string k;
      if (!(words >> k)) return fail("expected a key");
      int code = 0;
      if (k == "esc") code = plat_key_escape;
      else if (k == "enter") code = plat_key_enter;
      else if (k == "backspace") code = plat_key_backspace;
      else if (k == "space") code = ' ';
      else if (k.size() == 1 && k[0] > 32 && k[0] < 127) code = k[0];
      else return fail("expected esc, enter, backspace, space or one character");
      out.events.push_back({frame, plat_msg_key, code, 0});
    } else if (command == "focus") {
      std::string how;
      if (!(words >> how) || (how != "lost" && how != "gained")) return fail("expected lost or gained");
      out.events.push_back({frame, how == "lost" ? plat_msg_focus_lost : plat_msg_focus_gained, 0, 0});
    } else if (command == "quit") {
      out.events.push_back({frame, plat_msg_quit, 0, 0});
    } else {
      return fail("unknown command");
    }
    std::string extra;
    if (words >> extra) return fail("unexpected words at the end");
  }
  out.end_frame = frame;
  return 0;
}

namespace {

struct run_state {
  const shot_script* script;
  shot_run_result* result;
  std::vector<uint16_t> last;  // the last frame shown
  size_t next_shot = 0;
};

void take_due_shots(run_state& s, int presented) {
  // A shot at cursor f shows the frame presented just before the messages of
  // frame f arrive: the one with index f - 1.
  const auto& shots = s.script->shots;
  while (s.next_shot < shots.size() && shots[s.next_shot].first <= presented) {
    s.result->shots[shots[s.next_shot].second] = s.last;
    ++s.next_shot;
  }
}

void on_frame(int frame, const uint16_t* pixels, void* user) {
  run_state& s = *static_cast<run_state*>(user);
  if (pixels) s.last.assign(pixels, pixels + frame_pixels);
  take_due_shots(s, frame + 1);
  // Ticks per frame take effect at the presents from their frame on (the
  // hook runs before this present advances the clock).
  auto it = s.script->ticks.find(frame);
  if (it != s.script->ticks.end()) headless_set_ticks_per_frame(it->second);
  // The tape quits at the end of the script; after that the game is asked
  // again every frame until it has ended (a fade may swallow one quit).
  if (frame + 1 > s.script->end_frame && headless_script_pending() == 0) plat_post_quit();
}

void on_audio(const int16_t* block, int count, void* user) {
  auto* audio = static_cast<std::vector<int16_t>*>(user);
  audio->insert(audio->end(), block, block + count);
}

}  // namespace

shot_run_result shot_run(const shot_script& script, const std::string& pack_dir,
                         const std::string& data_dir, const std::string& link, const std::string& level) {
  shot_run_result result;
  run_state state{&script, &result, std::vector<uint16_t>(frame_pixels, 0), 0};
  headless_reset();
  headless_set_exe_dir(pack_dir);
  headless_set_user_dir(data_dir);
  auto first = script.ticks.find(0);
  if (first != script.ticks.end()) headless_set_ticks_per_frame(first->second);
  for (const auto& e : script.events)
    headless_script(e.frame, static_cast<plat_message_kind>(e.kind), e.x, e.y);
  headless_script(script.end_frame, plat_msg_quit);
  headless_set_frame_hook(on_frame, &state);
  headless_set_audio_sink(on_audio, &result.audio);
  plat_open_display();
  take_due_shots(state, 0);
  if (!level.empty())
    result.status = preview_routine(level.c_str(), nullptr, nullptr);
  else
    result.status = link.empty() ? main_routine() : link_play_routine(link.c_str());
  plat_close_display();
  result.frames = headless_frame_count();
  // Shots scripted after the game ended show its last frame.
  take_due_shots(state, 1 << 30);
  headless_set_frame_hook(nullptr, nullptr);
  headless_set_audio_sink(nullptr, nullptr);
  return result;
}
