// physics/rules.cpp - the outcome rules.
#include "physics/rules.h"

#include "physics/sound.h"
#include "world/catalogue.h"
#include "world/world.h"

void success_check() {
  for (int i = 0; i < node_count; ++i) {
    const node* n = nodes[i];
    // Returns at the first unpotted coloured ball; the level is won only when the loop finds none.
    if (n && !n->scored && is_coloured_kind(n->type->kind)) return;
  }
  level_outcome = 1;
}

void contact_scoring_rule(node* t, node* s) {
  if (level_outcome != 0) return;
  // Both potted or both unpotted: the contact changes nothing.
  if ((t->scored != 0) == (s->scored != 0)) return;
  if (t->type == s->type) {
    t->scored = 1;
    s->scored = 1;
    physics_play_full(pot_sound);
    success_check();
  } else {
    level_outcome = -1;
  }
}

void pot_rule(node* b, int32_t mask) {
  // A ball that is already potted, or a segment with no pot bits, has no effect.
  if (b->scored || mask == 0 || level_outcome != 0) return;
  // Colour bits in order: red, blue, gold, green, purple.
  static constexpr int32_t bit_kind[5][2] = {
      {pot_accepts_red, kind_red},     {pot_accepts_blue, kind_blue},
      {pot_accepts_gold, kind_gold},   {pot_accepts_green, kind_green},
      {pot_accepts_purple, kind_purple}};
  // The ball is potted when any set bit of the mask matches its kind.
  for (const auto& bk : bit_kind)
    if ((mask & bk[0]) && b->type->kind == bk[1]) b->scored = 1;
  if (b->scored) {
    physics_play_full(pot_sound);
    success_check();
  } else {
    // A pot that does not accept this kind loses the level.
    level_outcome = -1;
  }
}
