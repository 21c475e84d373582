// physics/sim.cpp - the simulation session.
#include "physics/sim.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "base/log.h"
#include "physics/rope.h"
#include "physics/sound.h"
#include "physics/step.h"
#include "world/catalogue.h"
#include "world/world.h"

// Records are held by value. Their pointers refer to the objects that existed when the snapshot
// was taken, so the links between objects are also stored as slot numbers and rebuilt on restore.
struct world_snapshot {
  node node_records[world_slots];
  rope rope_records[world_slots];
  rig rig_records[world_slots];
  scene_image image_records[world_slots];
  // Cross references as slot numbers (-1 none).
  int16_t carrier_slot[world_slots];
  int16_t rope_a[world_slots];
  int16_t rope_b[world_slots];
  bool has_node[world_slots];
  bool has_rope[world_slots];
  bool has_rig[world_slots];
  bool has_image[world_slots];
  int node_count, rope_count, rig_count, scene_image_count;
  int outcome;
};

namespace {

// Hooks that discard everything: one silences sounds, the other the log.
void drop_sound(zu_packres*, fixed, void*) {}
void drop_log(int, const char*, void*) {}

// Makes table[i] hold a copy of `record` (or be empty), reusing the object.
template <typename T>
void restore_slot(T** table, int i, bool present, const T& record) {
  // An empty slot in the snapshot frees whatever object the world holds there.
  if (!present) {
    delete table[i];
    table[i] = nullptr;
    return;
  }
  // An existing object is overwritten in place. Restoring into an unchanged world therefore
  // allocates nothing.
  if (!table[i]) table[i] = new T{};
  *table[i] = record;
}

}  // namespace

void sim_setup_headless() {
  log_set_sink(drop_log, nullptr);
  log_set_stderr(false);
  build_catalogue();
  sim_set_quiet(true);
}

int sim_load_bytes(const uint8_t* bytes, uint32_t length) {
  // load_level's result is returned unchanged, and the outcome is reset even when loading fails.
  const int r = load_level(0, bytes, length);
  level_outcome = 0;
  return r;
}

int sim_load_level(int level_number) {
  const int r = load_level(level_number, nullptr, 0);
  level_outcome = 0;
  return r;
}

int sim_cut_slot(int slot) {
  // Out-of-range slots and empty slots return -1 without touching the world.
  if (slot < 0 || slot >= world_slots || !ropes[slot]) return -1;
  delete_rope_slot(slot);
  return 0;
}

int sim_cut_tap(int x, int y) {
  const int slot = rope_pick(x, y);
  if (slot >= 0) delete_rope_slot(slot);
  return slot;
}

void sim_step() { world_step(0); }

// The return value is the step index within this call. For example, an outcome decided on the
// third step returns 2.
int sim_run_until_outcome(int max_steps) {
  for (int k = 0; k < max_steps; ++k) {
    world_step(0);
    if (level_outcome != 0) return k;
  }
  return -1;
}

int sim_play(const sim_cut* cuts, int count, int max_steps, int* at, int* picked) {
  int next = 0;
  for (int k = 0; k < max_steps; ++k) {
    // Every cut whose step has been reached runs before this step, in array order. This relies on
    // cuts being sorted by step.
    for (; next < count && cuts[next].step <= k; ++next) {
      const sim_cut& c = cuts[next];
      int slot = c.slot;
      if (slot < 0) {
        slot = sim_cut_tap(c.x, c.y);
      } else if (sim_cut_slot(slot) != 0) {
        slot = -1;
      }
      if (picked) picked[next] = slot;
    }
    world_step(0);
    if (level_outcome != 0) {
      // at counts the steps run including the deciding one, so it is k + 1.
      if (at) *at = k + 1;
      // Cuts scheduled after the deciding step never happen; each is reported as -1.
      for (; picked && next < count; ++next) picked[next] = -1;
      return level_outcome;
    }
  }
  for (; picked && next < count; ++next) picked[next] = -1;
  if (at) *at = max_steps;
  return level_outcome;
}

void sim_set_quiet(bool quiet) { physics_set_sound_hook(quiet ? drop_sound : nullptr, nullptr); }

world_snapshot* sim_snapshot_new() { return new world_snapshot(); }
void sim_snapshot_free(world_snapshot* s) { delete s; }

void sim_snapshot(world_snapshot* s) {
  s->node_count = node_count;
  s->rope_count = rope_count;
  s->rig_count = rig_count;
  s->scene_image_count = scene_image_count;
  s->outcome = level_outcome;
  for (int i = 0; i < world_slots; ++i) {
    s->has_node[i] = nodes[i] != nullptr;
    if (nodes[i]) {
      s->node_records[i] = *nodes[i];
      // The carrier's index is stored because carriers are looked up in rigs on restore.
      s->carrier_slot[i] = static_cast<int16_t>(nodes[i]->carrier ? nodes[i]->carrier->index : -1);
    }
    s->has_rope[i] = ropes[i] != nullptr;
    if (ropes[i]) {
      s->rope_records[i] = *ropes[i];
      s->rope_a[i] = static_cast<int16_t>(ropes[i]->node_a->index);
      s->rope_b[i] = static_cast<int16_t>(ropes[i]->node_b->index);
    }
    s->has_rig[i] = rigs[i] != nullptr;
    if (rigs[i]) s->rig_records[i] = *rigs[i];
    s->has_image[i] = scene_images[i] != nullptr;
    if (scene_images[i]) s->image_records[i] = *scene_images[i];
  }
}

void sim_restore(const world_snapshot* s) {
  for (int i = 0; i < world_slots; ++i) {
    // Rigs and images are restored first, because node carrier pointers point into rigs. Nodes
    // come next, because ropes point at nodes.
    restore_slot(rigs, i, s->has_rig[i], s->rig_records[i]);
    restore_slot(scene_images, i, s->has_image[i], s->image_records[i]);
  }
  for (int i = 0; i < world_slots; ++i) {
    restore_slot(nodes, i, s->has_node[i], s->node_records[i]);
    // The copied record still holds the carrier pointer from the snapshot's time, so it is
    // replaced with the rig now in that slot.
    if (s->has_node[i]) nodes[i]->carrier = s->carrier_slot[i] >= 0 ? rigs[s->carrier_slot[i]] : nullptr;
  }
  for (int i = 0; i < world_slots; ++i) {
    restore_slot(ropes, i, s->has_rope[i], s->rope_records[i]);
    if (s->has_rope[i]) {
      // Rope ends are rebound to the restored node objects.
      ropes[i]->node_a = nodes[s->rope_a[i]];
      ropes[i]->node_b = nodes[s->rope_b[i]];
    }
  }
  // Counts and the outcome are set last, after every table slot is rebuilt.
  node_count = s->node_count;
  rope_count = s->rope_count;
  rig_count = s->rig_count;
  scene_image_count = s->scene_image_count;
  level_outcome = s->outcome;
}

void sim_append_trace(int step, std::string& out) {
  char line[160];
  // Each trace line fits in the 160-byte buffer; snprintf truncates anything longer.
  std::snprintf(line, sizeof line, "step %d outcome %d\n", step, level_outcome);
  out += line;
  // Only slots below each count are walked, and empty slots are skipped.
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    if (!n) continue;
    std::snprintf(line, sizeof line, "n %d %d %d %d %d %d\n", i, n->position.x, n->position.y,
                  n->velocity.x, n->velocity.y, n->scored);
    out += line;
  }
  for (int i = 0; i < rig_count; ++i) {
    const rig* g = rigs[i];
    if (!g) continue;
    std::snprintf(line, sizeof line, "g %d %d %d %d %d %d %d\n", i, g->position.x, g->position.y,
                  g->velocity.x, g->velocity.y, g->angle, g->angular_velocity);
    out += line;
  }
  for (int i = 0; i < rope_count; ++i) {
    const rope* r = ropes[i];
    if (!r) continue;
    std::snprintf(line, sizeof line, "r %d %d\n", i, r->previous_length);
    out += line;
  }
  for (int i = 0; i < scene_image_count; ++i) {
    const scene_image* m = scene_images[i];
    if (!m) continue;
    std::snprintf(line, sizeof line, "i %d %d %d\n", i, m->position.x, m->position.y);
    out += line;
  }
}
