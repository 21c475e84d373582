// ui/gameplay.cpp - one level: the ready screen, the play loop with rope
// selection, cutting and the pause menu, the outcome, the fades, and the
// end-of-game screen.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/log.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "physics/rope.h"
#include "physics/step.h"
#include "shell/frame.h"
#include "ui/buttons.h"
#include "ui/fade.h"
#include "ui/screen_kit.h"
#include "ui/screens.h"
#include "world/draw.h"
#include "world/world.h"

uint16_t save_buffer[frame_pixels];

namespace {

constexpr int go_ticks = 10000;       // "Text_Go" shows for the first second
constexpr int outcome_hold = 10000;   // taps are ignored this long after the outcome
constexpr int leave_fade = 5000;      // fade when leaving a level
constexpr int level_songs = 4;

void play(zu_packres* sound) {
  if (sound) zu_samp_play(sound);
}

// The pictures of the play loop and of the pause menu, in their lookup order.
namespace play_pic {
enum { text_go, text_success, text_failure, scissors, menu, count };
}
namespace pause_pic {
enum { plank1, red_on, green_on, font_regular, count };
}

const screen_button play_list[] = {
    {play_scissors, 196, 276, 240, 320, play_pic::scissors, 196, 276, false},
    {play_menu, 0, 286, 36, 320, play_pic::menu, 0, 284, true},
};
// The lines are the words "Resume", "Restart" and "Quit" themselves.
const screen_button pause_list[] = {
    {pause_resume, 71, 113, 170, 130, -1, 95, 113, true},
    {pause_restart, 71, 141, 170, 158, -1, 95, 141, false},
    {pause_quit, 71, 169, 170, 186, -1, 105, 169, false},
};

}  // namespace

const button_table play_buttons = {play_list, 2};
const button_table pause_buttons = {pause_list, 3};

int play_clock_advance(play_clock* clock, int dt) {
  clock->elapsed += dt;
  int steps = 0;
  while (clock->elapsed - clock->consumed > play_step_ticks) {
    clock->consumed += play_step_ticks;
    ++steps;
  }
  return steps;
}

int fade_out(int duration) {
  std::memcpy(save_buffer, back_buffer, sizeof save_buffer);
  frame_ticks();
  int elapsed = 0;
  while (elapsed < duration) {
    std::memcpy(back_buffer, save_buffer, sizeof back_buffer);
    fade_frame(fade_to_dark, elapsed, duration);
    present();
    elapsed += frame_ticks();
    if (dispatch_messages() < 0) return -1;
  }
  clear_events();
  return 0;
}

int ready_screen(int music_index) {
  zu_packres* text_ready = getres(type_imag, "Text_Ready");
  zu_packres* snd_ready = getres(type_samp, "snd_Ready");
  if (!text_ready) report_missing("picture", "Text_Ready");
  if (!snd_ready) report_missing("sound", "snd_Ready");
  if (!text_ready || !snd_ready) return -10;
  getobject(text_ready);

  std::memcpy(save_buffer, back_buffer, sizeof save_buffer);
  frame_ticks();
  int shown = 0;
  bool song_started = false;
  bool sound_played = false;
  while (shown < 40000) {
    if (shown <= 10000) {
      // The previous screen and its music fade out over one second.
      std::memcpy(back_buffer, save_buffer, sizeof back_buffer);
      fade_frame(fade_to_dark, shown, 10000);
    } else if (shown > 30000) {
      // The level fades in with its music during the fourth second.
      if (!song_started) {
        char song[32];
        std::snprintf(song, sizeof song, "Music_%d", music_index + 1);
        zu_midi_play(getres(type_midi, song));
        song_started = true;
      }
      draw_world(back_buffer, 0);
      fade_frame(fade_from_dark, shown - 30000, 10000);
    }
    if (shown > 10000) {
      if (!sound_played) {
        zu_samp_play(snd_ready);
        sound_played = true;
      }
      put_picture(text_ready, 40, 113, key_mode);
    }
    present();
    shown += frame_ticks();
    if (dispatch_messages() < 0) return -1;
  }
  clear_events();
  return 0;
}

int pause_menu() {
  using namespace pause_pic;
  static const char* const names[count] = {"Plank1", "Button_Red_On", "Button_Green_On",
                                           "Font_Regular"};
  zu_packres* pic[count];
  if (!lookup_pictures(names, count, pic)) return -10;

  dim_half();  // the frozen game stays visible, dimmed, behind the menu
  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();  // keeps the clock current: the game won't catch up this time
    put_picture(pic[plank1], 0, 96, copy_mode);
    use_large_font(pic[font_regular]);
    static const char* const lines[] = {"Resume", "Restart", "Quit"};
    for (int i = 0; i < pause_buttons.count; ++i) {
      const screen_button& b = pause_buttons.buttons[i];
      put_text(b.draw_x, b.draw_y, lines[i]);
    }
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      key_as_tap(plat_key_escape, cancel_button(pause_buttons), &code, &x, &y);  // Resume
      if (code != stylus_down) continue;
      const screen_button* b = button_at(pause_buttons, x, y);
      if (b) {
        play_sound("snd_OK");
        return b->action;
      }
    }
    if (leave) return -10;
  }
}

int endgame_screen() {
  endgame_shown = 1;
  zu_packres* picture = getres(type_imag, "Endgame");
  if (!picture) {
    report_missing("picture", "Endgame");
    return -10;
  }
  zu_midi_play(getres(type_midi, "Music_End"));
  // The last level's fade-out left the music silent; the closing song is
  // meant to be heard.
  zu_music_volume(65536);
  getobject(picture);
  clear_events();
  frame_ticks();
  int total = 0;
  for (;;) {
    total += frame_ticks();
    put_picture(picture, 0, 0, copy_mode);
    present();
    const bool leave = pump_messages() < 0;
    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (code == stylus_up && total > 20000) return 1;
    }
    if (leave) return -1;
  }
}

namespace {

// Looks up the pictures of play (in play_pic order) and the rope selection
// picture, and decodes them. Returns false after naming every one missing.
bool find_play_pictures(zu_packres* (&pic)[play_pic::count], zu_packres*& selection_image) {
  static const char* const names[play_pic::count] = {"Text_Go", "Text_Success", "Text_Failure",
                                                     "Button_Scissors", "Button_Menu"};
  bool missing = false;
  for (int i = 0; i < play_pic::count; ++i) {
    pic[i] = getres(type_imag, names[i]);
    if (!pic[i]) {
      report_missing("picture", names[i]);
      missing = true;
    }
  }
  selection_image = getres(type_imag, "Rope_Selection");
  if (!selection_image) report_missing("picture", "Rope_Selection");
  if (missing || !selection_image) return false;
  for (zu_packres* p : pic) getobject(p);
  return true;
}

}  // namespace

namespace {

// The preview's part of the play loop.
struct preview_state {
  bool frozen = false;  // Space or S stopped the clock
  int due_steps = 0;    // S presses while frozen, each one step
  int next_tap = 0;     // the next solution tap to play
};

// Plays the solution taps due before simulation step `step`: each selects
// a rope the way the player's tap does and cuts it at once.
void play_due_taps(const preview_play& p, preview_state& ps, int step, zu_packres* snd_cut) {
  while (ps.next_tap < p.solution_count && p.solution[ps.next_tap].step <= step) {
    const preview_tap& t = p.solution[ps.next_tap++];
    if (level_outcome != 0) continue;
    const int slot = rope_pick(t.x, t.y);
    if (slot >= 0) {
      play(snd_cut);
      delete_rope_slot(slot);
    }
  }
}

// A preview key: a preview_result to end the play with, or 99 to go on.
constexpr int go_on = 99;
int preview_key(int key, preview_state& ps) {
  switch (key) {
    case plat_key_escape:
      return preview_end;
    case 'r':
    case 'R':
      return preview_restart;
    case 'p':
    case 'P':
      return preview_solution;
    case ' ':
      ps.frozen = !ps.frozen;
      ps.due_steps = 0;
      return go_on;
    case 's':
    case 'S':
      if (ps.frozen)
        ++ps.due_steps;
      else
        ps.frozen = true;
      return go_on;
    default:
      return go_on;
  }
}

// The preview's status line at the top of the frame: paused with the step
// reached, or the stored solution playing.
void draw_preview_status(zu_packres* font, const preview_play& p, const preview_state& ps, int step) {
  if (!font || (!ps.frozen && !p.play_solution)) return;
  char line[48];
  std::snprintf(line, sizeof line, "%s%sstep %d", p.play_solution ? "solution " : "",
                ps.frozen ? "paused " : "", step);
  use_small_font(font);
  put_text(4, 4, line);
}

// The play loop of the game (preview nullptr: level `level` of the pack,
// after the ready screen) and of the preview.
int run_level(int level, const preview_play* pv) {
  using namespace play_pic;
  zu_packres* pic[count];
  zu_packres* selection_image = nullptr;
  if (!find_play_pictures(pic, selection_image)) return -10;
  zu_packres* snd_cut = getres(type_samp, "snd_Cut_Rope");
  zu_packres* snd_success = getres(type_samp, "snd_Success");
  zu_packres* snd_die = getres(type_samp, "snd_Die");
  zu_packres* status_font = pv ? getres(type_imag, "font_sys") : nullptr;
  if (status_font) getobject(status_font);

  frame_ticks();
  if (pv) {
    if (load_level(0, pv->level, pv->size) != 0) {
      log_message(log_error, "preview: the compiled level does not load");
      return preview_failed;
    }
  } else if (load_level(level, nullptr, 0) != 0) {
    char name[32];
    std::snprintf(name, sizeof name, "level_%d", level);
    report_missing("level", name);
    return -10;
  }
  level_outcome = 0;

  if (pv) {
    // No ready screen: a preview restarts at once, with the level's song.
    char song[32];
    std::snprintf(song, sizeof song, "Music_%d", pv->song % level_songs + 1);
    zu_music_volume(65536);
    zu_midi_play(getres(type_midi, song));
  } else if (ready_screen((level - 1) % level_songs) != 0) {
    return -10;
  }

  clear_events();
  frame_ticks();
  play_clock clock = {0, 0};
  preview_state ps;
  int step = 0;  // simulation steps run
  int outcome_time = 0;
  int selected = -1;
  for (;;) {
    const int dt = frame_ticks();
    int steps;
    if (pv && ps.frozen) {
      steps = ps.due_steps;
      ps.due_steps = 0;
      clock.elapsed += steps * play_step_ticks;
      clock.consumed += steps * play_step_ticks;
    } else {
      steps = play_clock_advance(&clock, dt);
    }
    for (int i = 0; i < steps; ++i) {
      if (pv && pv->play_solution) play_due_taps(*pv, ps, step, snd_cut);
      world_step(0);
      ++step;
    }
    const int elapsed = clock.elapsed;

    // A level of the preview may have no theme to cover the whole frame.
    if (pv) std::memset(back_buffer, 0, sizeof back_buffer);
    draw_world(back_buffer, 0);
    if (elapsed < go_ticks) put_picture(pic[text_go], 75, 115, key_mode);
    if (level_outcome == -1)
      put_picture(pic[text_failure], 12, 115, key_mode);
    else if (level_outcome == 1)
      put_picture(pic[text_success], 25, 115, key_mode);
    if (level_outcome != 0 && outcome_time == 0) {
      zu_music_volume(0);
      play(level_outcome == 1 ? snd_success : snd_die);
      outcome_time = elapsed;
    }
    if (selected >= 0) {
      if (ropes[selected]) {
        draw_button(play_buttons.buttons[play_scissors], pic);
        draw_rope_highlight(ropes[selected], back_buffer, selection_image);
      } else {
        selected = -1;  // the rope went with a deleted node
      }
    }
    draw_button(play_buttons.buttons[play_menu], pic);
    if (pv) draw_preview_status(status_font, *pv, ps, step);
    present();
    const bool quit = pump_messages() < 0;
    if (pv && !quit && pv->changed && pv->changed(pv->user)) return preview_reload;

    int code, x, y;
    while (pop_event(&code, &x, &y)) {
      if (pv && code == key_press) {
        const int r = preview_key(x, ps);
        if (r != go_on) return r;
        continue;
      }
      // Esc during play is the menu button.
      if (outcome_time == 0) key_as_tap(plat_key_escape, cancel_button(play_buttons), &code, &x, &y);
      if (code != stylus_down) continue;
      if (outcome_time != 0) {
        if (elapsed - outcome_time > outcome_hold) {
          if (pv) return preview_restart;  // the designer goes again at once
          fade_out(leave_fade);
          return level_outcome;
        }
        continue;
      }
      const screen_button* b = button_at(play_buttons, x, y);
      if (b && b->action == play_scissors && selected < 0) b = nullptr;  // no scissors shown
      if (b && b->action == play_scissors) {
        if (ropes[selected]) {
          play(snd_cut);
          delete_rope_slot(selected);
          selected = -1;
        }
      } else if (b && b->action == play_menu) {
        const int choice = pause_menu();
        if (choice == 1) return 0;
        if (choice == 2) {
          if (pv) return preview_end;
          fade_out(leave_fade);
          return -1;
        }
        if (choice != 0) return pv && !content_fault() ? preview_end : -10;
      } else {
        selected = rope_pick(x, y);
        if (selected >= 0) play_sound("snd_SelectRope");
      }
    }
    if (quit) return pv ? preview_end : -10;
  }
}

// Breaks `text` into lines of at most `width` characters, at spaces where
// it can; writes them into `out` separated by '\n'.
void break_lines(const char* text, int width, char* out, size_t cap) {
  size_t n = 0;
  int column = 0;
  for (const char* c = text; *c && n + 2 < cap; ++c) {
    if (*c == '\n') {
      out[n++] = '\n';
      column = 0;
      continue;
    }
    if (column == width) {
      // Move the last word to the next line when it began on this one.
      size_t space = n;
      while (space > 0 && out[space - 1] != ' ' && out[space - 1] != '\n') --space;
      if (space > 0 && out[space - 1] == ' ' && n - space < static_cast<size_t>(width)) {
        out[space - 1] = '\n';
        column = static_cast<int>(n - space);
      } else {
        out[n++] = '\n';
        column = 0;
      }
      if (*c == ' ') continue;
    }
    out[n++] = (*c >= 32 && *c <= 126) ? *c : '?';
    ++column;
  }
  out[n] = '\0';
}

}  // namespace

int play_level(int level) { return run_level(level, nullptr); }

int preview_level(const preview_play& p) { return run_level(0, &p); }

int preview_message(const char* text, bool (*changed)(void* user), void* user, const char* footer) {
  zu_packres* font = getres(type_imag, "font_sys");
  if (!font) {
    report_missing("picture", "font_sys");
    return -10;
  }
  getobject(font);
  static char lines[4096];
  break_lines(text, (frame_width - 8) / 8, lines, sizeof lines);
  clear_events();
  frame_ticks();
  for (;;) {
    frame_ticks();
    for (int i = 0; i < frame_pixels; ++i) back_buffer[i] = 0x0843;  // a dark blue-grey
    use_small_font(font);
    int y = 8;
    for (const char* line = lines; *line && y < frame_height - 40;) {
      const char* end = std::strchr(line, '\n');
      const size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
      char one[64];
      const size_t k = n < sizeof one - 1 ? n : sizeof one - 1;
      std::memcpy(one, line, k);
      one[k] = '\0';
      put_text(4, y, one);
      y += 10;
      line += n;
      if (*line == '\n') ++line;
    }
    if (footer) {
      put_text(4, frame_height - 18, footer);
    } else {
      put_text(4, frame_height - 30, "Waiting for the next save.");
      put_text(4, frame_height - 18, "Esc ends the preview.");
    }
    present();
    const bool quit = pump_messages() < 0;
    if (!quit && changed && changed(user)) return 1;
    int code, x, y2;
    while (pop_event(&code, &x, &y2))
      if (code == key_press && x == plat_key_escape) return -1;
    if (quit) return -1;
  }
}
