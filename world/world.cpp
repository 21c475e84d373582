// world/world.cpp - the world tables, the record constructors and the level
// loader.
#include "world/world.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/check.h"
#include "base/log.h"
#include "pack/registry.h"

// These are globals and start zeroed, so every slot begins empty and every count begins at 0.
node* nodes[world_slots];
int node_count;
rope* ropes[world_slots];
int rope_count;
rig* rigs[world_slots];
int rig_count;
scene_image* scene_images[world_slots];
int scene_image_count;
int level_outcome;

namespace {

// Records a level's loader skipped: counted, the first one kept for the
// error line at the end of the load, each one a warning.
int g_skipped = 0;
// Receives a full copy of the first skip's formatted text.
char g_first_skip[256];

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void skipped_record(const char* format, ...) {
  // Longer messages are cut to 255 characters by vsnprintf.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log_message(log_warning, "%s", text);
  // Every call raises the count, but only the call that finds it at 0 copies its text.
  if (g_skipped++ == 0) std::memcpy(g_first_skip, text, sizeof text);
}

// Single precision to an integer, truncating toward zero; values beyond the
// 32-bit range stop at its ends.
int32_t truncate_float(float v) {
  // NaN fails v == v, so it becomes 0.
  if (!(v == v)) return 0;
  // 2147483648.0f is exactly 2^31. INT32_MAX cannot be held in a float, so the upper test uses >=.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Whole pixels become 16.16 fixed values: for example, 1.5 becomes 98304, truncated toward zero.
fixed pixels_to_fixed(float v) { return truncate_float(v * 65536.0f); }

fixed rope_distance(const node* a, const node* b) {
  return vec_length(vec_sub(node_world_position(b), node_world_position(a)));
}

// Number of whole records in a payload, at most one table's worth.
int record_count(const char* chunk, uint32_t size, uint32_t record_size) {
  // A partial trailing record is dropped: a size of 50 with 12-byte records gives 4 records.
  uint32_t n = size / record_size;
  if (n > static_cast<uint32_t>(world_slots)) {
    skipped_record("load_level: %s holds %u records; those past %d are skipped", chunk,
                n, world_slots);
    n = world_slots;
  }
  return static_cast<int>(n);
}

void load_nodes(const uint8_t* data, uint32_t size) {
  // The count is the number of records read, so slots of skipped records stay empty below it.
  node_count = record_count("NODS", size, nods_record_size);
  for (int i = 0; i < node_count; ++i) {
    const node_record r = read_node_record(data + static_cast<size_t>(i) * nods_record_size);
    if (r.kind < 0) continue;
    if (r.kind >= node_kind_count) {
      skipped_record("load_level: node %d has kind %d beyond the catalogue; skipped", i,
                  r.kind);
      continue;
    }
    // Only the upper end is checked here. A negative rig means the node is uncarried.
    if (r.rig >= world_slots) {
      skipped_record("load_level: node %d names rig %d beyond the table; skipped", i,
                  r.rig);
      continue;
    }
    node* n = node_init(i, r.kind, r.x, r.y);
    // When allocation fails, the slot stays empty and no warning is given.
    if (!n) continue;
    // The carrier is whatever rigs holds in that slot when NODS is read. An empty slot there
    // leaves carrier nullptr.
    if (r.rig >= 0) n->carrier = rigs[r.rig];
    nodes[i] = n;
  }
}

void load_rigs(const uint8_t* data, uint32_t size) {
  rig_count = record_count("RIGS", size, rigs_record_size);
  for (int i = 0; i < rig_count; ++i) {
    const rig_record r = read_rig_record(data + static_cast<size_t>(i) * rigs_record_size);
    if (r.kind < 0) continue;
    if (r.kind >= rig_kind_count) {
      skipped_record("load_level: rig %d has kind %d beyond the catalogue; skipped", i,
                  r.kind);
      continue;
    }
    // A nullptr from rig_init leaves the slot empty.
    rigs[i] = rig_init(i, r.kind, r.x, r.y, r.angle, r.mode);
  }
}

void load_images(const uint8_t* data, uint32_t size) {
  scene_image_count = record_count("IMGS", size, imgs_record_size);
  for (int i = 0; i < scene_image_count; ++i) {
    const image_record r = read_image_record(data + static_cast<size_t>(i) * imgs_record_size);
    if (r.kind < 0) continue;
    if (r.kind >= scene_image_kind_count) {
      skipped_record(
                  "load_level: scene image %d has kind %d beyond the catalogue; skipped", i, r.kind);
      continue;
    }
    // The position passes through single precision on its way in.
    scene_image* m = scene_image_init(r.kind, static_cast<float>(r.x), static_cast<float>(r.y));
    if (!m) continue;
    // Velocity, move times and layer are taken from the record unchanged.
    m->velocity = {r.vx, r.vy};
    m->move_from = r.move_from;
    m->move_until = r.move_until;
    m->layer = r.layer;
    scene_images[i] = m;
  }
}

// Out-of-range slots give nullptr instead of reading past the table.
node* node_in_slot(int32_t slot) {
  if (slot < 0 || slot >= world_slots) return nullptr;
  return nodes[slot];
}

void load_ropes(const uint8_t* data, uint32_t size) {
  rope_count = record_count("STRS", size, strs_record_size);
  for (int i = 0; i < rope_count; ++i) {
    const rope_record r = read_rope_record(data + static_cast<size_t>(i) * strs_record_size);
    if (r.kind < 0) continue;
    if (r.kind >= rope_kind_count) {
      skipped_record("load_level: rope %d has kind %d beyond the catalogue; skipped", i,
                  r.kind);
      continue;
    }
    // Rope ends are looked up in the node table as it stands, so nodes must be loaded before STRS
    // is read for the rope to be kept.
    node* na = node_in_slot(r.a);
    node* nb = node_in_slot(r.b);
    if (!na || !nb) {
      skipped_record("load_level: rope %d joins nodes %d and %d, not both present; skipped",
                  i, r.a, r.b);
      continue;
    }
    rope* p = rope_init(i, r.kind, na, nb);
    if (!p) continue;
    // The stored lengths replace the distance that rope_init measured.
    p->rest_length = r.rest;
    p->previous_length = r.previous;
    ropes[i] = p;
  }
}

// Reads the chunks after HEAD. Each record chunk is taken once.
void build_from_chunks(zu_chunkreader& reader) {
  // There is one flag per record chunk type, so a repeat is detected per type.
  bool seen_nods = false, seen_rigs = false, seen_imgs = false, seen_strs = false;
  uint32_t tag = 0, size = 0;
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  while (nextchunk(&reader, &tag, &name, &size, &data)) {
    bool* seen = nullptr;
    void (*load)(const uint8_t*, uint32_t) = nullptr;
    if (tag == tag_nods) {
      seen = &seen_nods;
      load = load_nodes;
    } else if (tag == tag_rigs) {
      seen = &seen_rigs;
      load = load_rigs;
    } else if (tag == tag_imgs) {
      seen = &seen_imgs;
      load = load_images;
    } else if (tag == tag_strs) {
      seen = &seen_strs;
      load = load_ropes;
    } else {
      continue;
    }
    if (*seen) {
      // The tag's four bytes are printed lowest first.
      skipped_record("load_level: a second %c%c%c%c chunk is ignored",
                  static_cast<char>(tag), static_cast<char>(tag >> 8),
                  static_cast<char>(tag >> 16), static_cast<char>(tag >> 24));
      continue;
    }
    *seen = true;
    // The chunk's data and size go to that type's loader.
    load(data, size);
  }
}

template <typename T>
int first_empty(T* const* table) {
  for (int i = 0; i < world_slots; ++i)
    if (!table[i]) return i;
  return -1;
}

void raise_count(int& count, int slot) {
  TALVEX_ASSERT(slot >= 0 && slot < world_slots);
  // The count only grows: a count of 3 with slot 7 becomes 8, and slots 3 to 6 stay empty below
  // it.
  if (count < slot + 1) count = slot + 1;
}

}  // namespace

// ---- *_init: the object for a given slot ----------------------------------

node* node_init(int slot, int kind, fixed x, fixed y) {
  // Callers check the kind before calling, and the assert only guards that rule.
  TALVEX_ASSERT(slot >= 0 && slot < world_slots && kind >= 0 && kind < node_kind_count);
  // With nothrow, a failed allocation yields nullptr, which is passed back to the caller.
  node* n = new (std::nothrow) node{};
  if (!n) return nullptr;
  n->scored = 0;
  n->index = slot;
  n->type = &node_types[kind];
  n->position = {x, y};
  n->velocity = {0, 0};
  n->carrier = nullptr;
  return n;
}

rope* rope_init(int slot, int kind, node* a, node* b) {
  TALVEX_ASSERT(slot >= 0 && slot < world_slots && kind >= 0 && kind < rope_kind_count);
  TALVEX_ASSERT(a && b);
  rope* r = new (std::nothrow) rope{};
  if (!r) return nullptr;
  r->index = slot;
  r->type = &rope_types[kind];
  r->node_a = a;
  r->node_b = b;
  // The rest length starts as the current world distance between the nodes, through their
  // carriers. A carrier set after this call does not change it.
  r->rest_length = rope_distance(a, b);
  r->previous_length = r->rest_length;
  return r;
}

rope* rope_init_scaled(int slot, int kind, node* a, node* b, fixed factor) {
  rope* r = rope_init(slot, kind, a, b);
  if (!r) return nullptr;
  // Both lengths are the measured distance scaled by factor.
  r->rest_length = fixed_mul(r->rest_length, factor);
  r->previous_length = r->rest_length;
  return r;
}

rig* rig_init(int slot, int kind, fixed x, fixed y, fixed angle, int mode) {
  TALVEX_ASSERT(slot >= 0 && slot < world_slots && kind >= 0 && kind < rig_kind_count);
  rig* g = new (std::nothrow) rig{};
  if (!g) return nullptr;
  g->index = slot;
  g->type = &rig_types[kind];
  g->mode = mode;
  g->position = {x, y};
  g->velocity = {0, 0};
  g->angle = angle;
  g->angular_velocity = 0;
  // The cosine and sine are cached so node_world_position can use them without recomputing.
  const rotation c = rotation_cache(angle);
  g->cos = c.cos;
  g->sin = c.sin;
  return g;
}

scene_image* scene_image_init(int kind, float x, float y) {
  TALVEX_ASSERT(kind >= 0 && kind < scene_image_kind_count);
  scene_image* m = new (std::nothrow) scene_image{};
  if (!m) return nullptr;
  m->type = &scene_image_types[kind];
  // x and y already hold raw fixed values, so they are truncated, not scaled.
  m->position = {truncate_float(x), truncate_float(y)};
  return m;
}

scene_image* scene_image_init_moving(int kind, float x0, float y0, float x1, float y1, int t0,
                                     int t1) {
  scene_image* m = scene_image_init(kind, x0, y0);
  if (!m) return nullptr;
  // t1 - t0 is taken in 64 bits so it cannot overflow int. With t0 0, t1 100 and x moving from 0
  // to 6553600, the velocity is 65536, one pixel per step. A zero span leaves the velocity at
  // zero.
  const float span = static_cast<float>(static_cast<int64_t>(t1) - t0);
  if (span != 0.0f) m->velocity = {truncate_float((x1 - x0) / span), truncate_float((y1 - y0) / span)};
  m->move_from = t0;
  m->move_until = t1;
  m->layer = 0;
  return m;
}

// ---- positions, and delete_*_slot and clear_world: emptying slots --------

fixed_vec node_world_position(const node* n) {
  // A carried node's position is in its rig's frame and is turned into world coordinates here.
  const rig* g = n->carrier;
  if (!g) return n->position;
  return frame_to_world(n->position, g->position, g->cos, g->sin);
}

void node_set_world_position(node* n, fixed_vec point) {
  const rig* g = n->carrier;
  if (!g) {
    n->position = point;
    return;
  }
  const fixed_vec d = vec_sub(point, g->position);
  // A fresh cache for -angle gives the inverse rotation, since the rig's own cache holds +angle.
  const rotation back = rotation_cache(fixed_neg(g->angle));
  n->position = {fixed_add(fixed_mul(back.cos, d.x), fixed_mul(-back.sin, d.y)),
                 fixed_add(fixed_mul(back.sin, d.x), fixed_mul(back.cos, d.y))};
}

void node_removed(const node* n) {
  // Only an unscored coloured ball changes the outcome, and only while the level is still running
  // (0).
  if (!n->scored && level_outcome == 0 && is_coloured_kind(n->type->kind)) level_outcome = -1;
}

void delete_rope_slot(int slot) {
  // Bad or empty slots are ignored here, where delete_node_slot asserts its range.
  if (slot < 0 || slot >= world_slots || !ropes[slot]) return;
  delete ropes[slot];
  ropes[slot] = nullptr;
}

void delete_node_slot(int i) {
  TALVEX_ASSERT(i >= 0 && i < world_slots);
  node* n = nodes[i];
  if (!n) return;
  // The ropes go first so no rope keeps pointing at the freed node. The scan stops at rope_count.
  for (int k = 0; k < rope_count; ++k) {
    rope* r = ropes[k];
    if (r && (r->node_a == n || r->node_b == n)) delete_rope_slot(k);
  }
  node_removed(n);
  delete n;
  nodes[i] = nullptr;
}

void delete_rig_slot(int j) {
  TALVEX_ASSERT(j >= 0 && j < world_slots);
  rig* g = rigs[j];
  if (!g) return;
  // Each carried node is removed with its ropes and the lost-ball rule before the rig is freed.
  for (int i = 0; i < node_count; ++i)
    if (nodes[i] && nodes[i]->carrier == g) delete_node_slot(i);
  delete g;
  rigs[j] = nullptr;
}

void clear_world() {
  for (int i = 0; i < node_count; ++i) {
    if (nodes[i]) {
      // node_removed runs for each node, so clearing with an unpotted coloured ball present sets a
      // running outcome to -1.
      node_removed(nodes[i]);
      delete nodes[i];
    }
    nodes[i] = nullptr;
  }
  for (int i = 0; i < rope_count; ++i) {
    // Deleting nullptr does nothing, so empty slots need no test.
    delete ropes[i];
    ropes[i] = nullptr;
  }
  for (int i = 0; i < rig_count; ++i) {
    delete rigs[i];
    rigs[i] = nullptr;
  }
  for (int i = 0; i < scene_image_count; ++i) {
    delete scene_images[i];
    scene_images[i] = nullptr;
  }
  node_count = 0;
  rope_count = 0;
  rig_count = 0;
  scene_image_count = 0;
}

// ---- loading --------------------------------------------------------------

int load_level(int level_number, const uint8_t* buffer, uint32_t length) {
  // clear_world may set level_outcome to -1 through node_removed.
  clear_world();
  g_skipped = 0;
  zu_packres* res = nullptr;
  // A null buffer gives a reader of length 0.
  zu_chunkreader reader{buffer, 0, buffer ? length : 0};
  if (level_number != 0) {
    char name[32];
    std::snprintf(name, sizeof name, "level_%d", level_number);
    res = getres(type_ooid, name);
    if (!res) return -1;
    const uint8_t* bytes = getdata(res);
    // The chunk data points into the resource, so res is freed only after the build.
    reader = {bytes, 0, bytes ? res->size : 0};
  }
  uint32_t tag = 0, size = 0;
  const char* name = nullptr;
  const uint8_t* data = nullptr;
  int result = -2;
  // The first chunk must be HEAD, and its contents are not read.
  if (nextchunk(&reader, &tag, &name, &size, &data) && tag == tag_head) {
    build_from_chunks(reader);
    result = 0;
  }
  if (res) freeres(res);
  if (g_skipped > 0) {
    char which[32];
    // The format string is chosen at run time, and "the level" leaves the number unused.
    std::snprintf(which, sizeof which, level_number != 0 ? "level_%d" : "the level", level_number);
    // Every skipped_record message starts with "load_level: ", and that prefix is dropped here.
    log_message(log_error, "ERROR: %s is damaged: %d record%s skipped (the first: %s)", which, g_skipped,
                g_skipped == 1 ? "" : "s", g_first_skip + std::strlen("load_level: "));
  }
  return result;
}

int level_skipped_records() { return g_skipped; }

// ---- world_add_*: into a free slot of the running world -------------------

int world_add_node_at(int slot, int kind, float x, float y) {
  // Unlike world_add_node, this takes the slot it is given, and that slot must be empty.
  if (slot < 0 || slot >= world_slots || nodes[slot] || kind < 0 || kind >= node_kind_count)
    return -1;
  node* n = node_init(slot, kind, pixels_to_fixed(x), pixels_to_fixed(y));
  if (!n) return -1;
  nodes[slot] = n;
  raise_count(node_count, slot);
  return slot;
}

int world_add_node(int kind, float x, float y) {
  const int slot = first_empty(nodes);
  if (slot < 0) return -1;
  return world_add_node_at(slot, kind, x, y);
}

int world_add_rope_scaled(int kind, int a, int b, fixed factor) {
  const int slot = first_empty(ropes);
  // The slot search happens before the kind check, and either failure returns -1.
  if (slot < 0 || kind < 0 || kind >= rope_kind_count) return -1;
  node* na = node_in_slot(a);
  node* nb = node_in_slot(b);
  if (!na || !nb) return -1;
  rope* r = rope_init_scaled(slot, kind, na, nb, factor);
  if (!r) return -1;
  ropes[slot] = r;
  raise_count(rope_count, slot);
  return slot;
}

int world_add_rope(int kind, int a, int b) {
  const int slot = first_empty(ropes);
  // With no free slot or a bad kind, no node is looked up and nothing is allocated.
  if (slot < 0 || kind < 0 || kind >= rope_kind_count) return -1;
  node* na = node_in_slot(a);
  node* nb = node_in_slot(b);
  if (!na || !nb) return -1;
  rope* r = rope_init(slot, kind, na, nb);
  if (!r) return -1;
  ropes[slot] = r;
  raise_count(rope_count, slot);
  return slot;
}

int world_add_rig(int kind, float x, float y, fixed angle, int mode) {
  const int slot = first_empty(rigs);
  if (slot < 0 || kind < 0 || kind >= rig_kind_count) return -1;
  rig* g = rig_init(slot, kind, pixels_to_fixed(x), pixels_to_fixed(y), angle, mode);
  if (!g) return -1;
  rigs[slot] = g;
  raise_count(rig_count, slot);
  return slot;
}

int world_add_scene_image(int kind, float x, float y) {
  const int slot = first_empty(scene_images);
  if (slot < 0 || kind < 0 || kind >= scene_image_kind_count) return -1;
  // Pixels are scaled to raw fixed values here because scene_image_init takes raw values and
  // truncates them.
  scene_image* m = scene_image_init(kind, x * 65536.0f, y * 65536.0f);
  if (!m) return -1;
  scene_images[slot] = m;
  raise_count(scene_image_count, slot);
  return slot;
}
