// world/validate.cpp - world_validate: the tables checked against their rules.
#include "base/log.h"
#include "world/world.h"

namespace {

// Logs the broken rule with its slot and returns -1, so callers can return its result directly.
// Slot -1 marks a rule about the whole world.
int broken(const char* rule, int slot) {
  log_message(log_error, "world_validate: %s (slot %d)", rule, slot);
  return -1;
}

// A count equal to world_slots is allowed and means the table reaches its last slot.
bool count_ok(int count) { return count >= 0 && count <= world_slots; }

// A pointer counts as live only when the table slot its own index names holds that same pointer.
bool node_live(const node* n) {
  return n && n->index >= 0 && n->index < world_slots && nodes[n->index] == n;
}

bool rig_live(const rig* g) { return g && g->index >= 0 && g->index < world_slots && rigs[g->index] == g; }

// Every slot from count up to world_slots must be empty. The first occupied slot found is the one
// reported.
template <typename T>
int empty_above(T* const* table, int count, const char* rule) {
  for (int i = count; i < world_slots; ++i)
    if (table[i]) return broken(rule, i);
  return 0;
}

int check_nodes() {
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    if (!n) continue;
    if (n->index != i) return broken("a node's index names another slot", i);
    if (!n->type) return broken("a node has no type", i);
    // A null carrier means an uncarried node. A non-null carrier must be live in the rig table.
    if (n->carrier && !rig_live(n->carrier)) return broken("a node's carrier is not in the rig table", i);
  }
  return 0;
}

int check_ropes() {
  for (int i = 0; i < rope_count; ++i) {
    const rope* r = ropes[i];
    if (!r) continue;
    if (r->index != i) return broken("a rope's index names another slot", i);
    if (!r->type) return broken("a rope has no type", i);
    if (!node_live(r->node_a) || !node_live(r->node_b))
      return broken("a rope's end is not in the node table", i);
  }
  return 0;
}

int check_rigs_and_images() {
  for (int i = 0; i < rig_count; ++i) {
    const rig* g = rigs[i];
    if (!g) continue;
    if (g->index != i) return broken("a rig's index names another slot", i);
    if (!g->type) return broken("a rig has no type", i);
  }
  // Scene images carry no index, so only their type is checked.
  for (int i = 0; i < scene_image_count; ++i)
    if (scene_images[i] && !scene_images[i]->type) return broken("a scene image has no type", i);
  return 0;
}

}  // namespace

int world_validate() {
  // Counts are checked first because every later loop uses them as bounds into the 256-slot
  // arrays.
  if (!count_ok(node_count) || !count_ok(rope_count) || !count_ok(rig_count) ||
      !count_ok(scene_image_count))
    return broken("a count lies outside 0..256", -1);
  if (empty_above(nodes, node_count, "a node lies at or above node_count") ||
      empty_above(ropes, rope_count, "a rope lies at or above rope_count") ||
      empty_above(rigs, rig_count, "a rig lies at or above rig_count") ||
      empty_above(scene_images, scene_image_count, "a scene image lies at or above its count"))
    return -1;
  // The rigs before the nodes that point at them, the nodes before the ropes.
  if (check_rigs_and_images() || check_nodes() || check_ropes()) return -1;
  // The rule is checked last, so it is reported only when the tables pass.
  if (level_outcome < -1 || level_outcome > 1) return broken("level_outcome is not -1, 0 or 1", -1);
  return 0;
}
