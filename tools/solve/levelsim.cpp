// tools/solve/levelsim.cpp - the headless level runner.
#include "tools/solve/levelsim.h"

#include "physics/rope.h"
#include "physics/step.h"
#include "base/log.h"
#include "world/catalogue.h"
#include "world/world.h"

namespace {

void quiet_sink(int, const char*, void*) {}

}  // namespace

// The static flag makes every call after the first return at once, so load() can call this each
// time while the catalogue is built and the log silenced only once.
void ls_init() {
  static bool done = false;
  if (done) return;
  done = true;
  log_set_sink(quiet_sink, nullptr);
  log_set_stderr(false);
  build_catalogue();
}

bool ls_session::load(const byte_block& level) {
  ls_init();
  // The bytes are kept so that restore() can reload the very same level later.
  level_ = level;
  steps_ = 0;
  const int r = load_level(0, level_.data(), static_cast<uint32_t>(level_.size()));
  // Cleared after the load, so a new load starts undecided whatever the previous session ended
  // with.
  level_outcome = 0;
  return r == 0;
}

void ls_session::step() {
  world_step(0);
  // steps_ counts world steps since the last load; save() stores it and restore() puts it back.
  ++steps_;
}

bool ls_session::cut(int slot) {
  // Rejects slots outside 0..rope_count-1 and empty slots, so cutting one slot twice returns false
  // the second time.
  if (slot < 0 || slot >= rope_count || !ropes[slot]) return false;
  delete_rope_slot(slot);
  return true;
}

int ls_session::tap(int x, int y) {
  // rope_pick gives a negative slot when the tap hits no rope; nothing is then deleted and that
  // value is returned as it is.
  const int slot = rope_pick(x, y);
  if (slot >= 0) delete_rope_slot(slot);
  return slot;
}

int ls_session::outcome() const { return level_outcome; }

void ls_session::save(ls_snapshot& s) const {
  // Each list is sized to the world's current slot count, so snapshot entries match slot indices
  // one to one; an empty slot stores only present = false.
  s.nodes.resize(static_cast<size_t>(node_count));
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    ls_snapshot::node_state& o = s.nodes[static_cast<size_t>(i)];
    o.present = n != nullptr;
    if (n) {
      o.scored = n->scored;
      o.position = n->position;
      o.velocity = n->velocity;
    }
  }
  s.ropes.resize(static_cast<size_t>(rope_count));
  for (int i = 0; i < rope_count; ++i) {
    const rope* r = ropes[i];
    ls_snapshot::rope_state& o = s.ropes[static_cast<size_t>(i)];
    o.present = r != nullptr;
    if (r) {
      o.rest = r->rest_length;
      o.previous = r->previous_length;
    }
  }
  s.rigs.resize(static_cast<size_t>(rig_count));
  for (int i = 0; i < rig_count; ++i) {
    const rig* g = rigs[i];
    ls_snapshot::rig_state& o = s.rigs[static_cast<size_t>(i)];
    o.present = g != nullptr;
    if (g) {
      o.position = g->position;
      o.velocity = g->velocity;
      o.angle = g->angle;
      o.angular_velocity = g->angular_velocity;
      o.cos = g->cos;
      o.sin = g->sin;
    }
  }
  s.images.resize(static_cast<size_t>(scene_image_count));
  for (int i = 0; i < scene_image_count; ++i) {
    const scene_image* m = scene_images[i];
    ls_snapshot::image_state& o = s.images[static_cast<size_t>(i)];
    o.present = m != nullptr;
    if (m) o.position = m->position;
  }
  s.outcome = level_outcome;
  s.step = steps_;
}

void ls_session::restore(const ls_snapshot& s) {
  // The reload puts every object back at the level's start; the loops below then delete and
  // overwrite until the world matches the snapshot.
  load_level(0, level_.data(), static_cast<uint32_t>(level_.size()));
  // Objects only ever disappear during play, so deleting what had gone and
  // copying the moving state of the rest rebuilds the saved world.
  for (int i = 0; i < rope_count && i < static_cast<int>(s.ropes.size()); ++i)
    if (!s.ropes[static_cast<size_t>(i)].present) delete_rope_slot(i);
  // Each loop is bounded by both the world's count and the snapshot's size, so no element past
  // either end is read.
  for (int i = 0; i < rig_count && i < static_cast<int>(s.rigs.size()); ++i)
    if (!s.rigs[static_cast<size_t>(i)].present && rigs[i]) delete_rig_slot(i);
  for (int i = 0; i < node_count && i < static_cast<int>(s.nodes.size()); ++i)
    if (!s.nodes[static_cast<size_t>(i)].present && nodes[i]) delete_node_slot(i);
  for (int i = 0; i < rope_count && i < static_cast<int>(s.ropes.size()); ++i) {
    rope* r = ropes[i];
    if (!r) continue;
    r->rest_length = s.ropes[static_cast<size_t>(i)].rest;
    r->previous_length = s.ropes[static_cast<size_t>(i)].previous;
  }
  for (int i = 0; i < rig_count && i < static_cast<int>(s.rigs.size()); ++i) {
    rig* g = rigs[i];
    if (!g) continue;
    const ls_snapshot::rig_state& o = s.rigs[static_cast<size_t>(i)];
    g->position = o.position;
    g->velocity = o.velocity;
    g->angle = o.angle;
    g->angular_velocity = o.angular_velocity;
    g->cos = o.cos;
    g->sin = o.sin;
  }
  for (int i = 0; i < node_count && i < static_cast<int>(s.nodes.size()); ++i) {
    node* n = nodes[i];
    if (!n) continue;
    const ls_snapshot::node_state& o = s.nodes[static_cast<size_t>(i)];
    n->scored = o.scored;
    n->position = o.position;
    n->velocity = o.velocity;
  }
  for (int i = 0; i < scene_image_count && i < static_cast<int>(s.images.size()); ++i) {
    scene_image* m = scene_images[i];
    if (m) m->position = s.images[static_cast<size_t>(i)].position;
  }
  // The outcome and the step counter come from the snapshot, not from the reload.
  level_outcome = s.outcome;
  steps_ = s.step;
}

int ls_play(const byte_block& level, const std::vector<ls_tap>& taps, int max_steps, int* at,
            std::vector<int>* picked) {
  ls_session s;
  if (picked) picked->clear();
  // A level the loader refuses gives -1 with *at set to 0, before any step.
  if (!s.load(level)) {
    if (at) *at = 0;
    return -1;
  }
  size_t next = 0;
  for (int step = 0; step < max_steps; ++step) {
    // Every tap whose step is at or before the current one is applied before this world step, so
    // several taps can land on one step; e.g. a tap for step 0 and an outcome on that first step
    // report *at = 1.
    while (next < taps.size() && taps[next].step <= step) {
      const int slot = s.tap(taps[next].x, taps[next].y);
      if (picked) picked->push_back(slot);
      ++next;
    }
    s.step();
    if (s.outcome() != 0) {
      if (at) *at = step + 1;
      return s.outcome();
    }
  }
  // Undecided after max_steps: returns 0 with *at = max_steps.
  if (at) *at = max_steps;
  return 0;
}
