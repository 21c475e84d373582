// physics/ball.cpp - the node step and the impulse operations.
#include "physics/ball.h"

#include "physics/rules.h"
#include "physics/sound.h"
#include "world/world.h"

namespace {

// Fixed-point values with 65536 as one, so 4096 is a sixteenth and 1024 a sixty-fourth.
constexpr fixed least_contact_distance = 4096;  // 0.0625
constexpr fixed separation_margin = 1024;       // 0.015625
constexpr fixed collide_sound_threshold = 4096;

bool is_static(const node* n) { return (n->type->flags & node_static) != 0; }

// Resolves one contact between t (the ball stepping) and s (a lower slot).
void resolve_pair(node* t, node* s, fixed_vec d_vec, fixed d) {
  const node_type* tt = t->type;
  const node_type* st = s->type;
  contact_scoring_rule(t, s);

  // Overlap depth plus a small margin, so the pair ends slightly apart rather than exactly
  // touching.
  const fixed pen = fixed_add(fixed_sub(fixed_add(st->radius, tt->radius), d), separation_margin);
  // Example: mass 3 for t and 1 for s give wt = 0.75 and ws = 0.25, so t moves a quarter of pen
  // and s three quarters.
  const fixed wt = fixed_div(tt->mass, fixed_add(st->mass, tt->mass));
  const fixed ws = fixed_div(st->mass, fixed_add(tt->mass, st->mass));
  // Unit normal pointing from s towards t, since d_vec is t's position minus s's; node_step floors
  // d, so the division stays bounded.
  const fixed_vec n = {fixed_div(d_vec.x, d), fixed_div(d_vec.y, d)};

  // The heavier ball moves the smaller part of the overlap.
  const fixed a = fixed_mul(pen, ws);
  t->position = vec_add(t->position, {fixed_mul(n.x, a), fixed_mul(n.y, a)});
  const fixed b = fixed_mul(pen, wt);
  s->position = vec_sub(s->position, {fixed_mul(n.x, b), fixed_mul(n.y, b)});

  const fixed e = fixed_mul(tt->bounce, st->bounce);
  const fixed it = fixed_div(fixed_one, tt->mass);
  const fixed is = fixed_div(fixed_one, st->mass);
  // vn is the relative speed along the normal. j is the impulse size from the combined inverse
  // masses and the product of the two bounce values.
  const fixed vn = fixed_sub(vec_dot(t->velocity, n), vec_dot(s->velocity, n));
  const fixed j = fixed_mul(fixed_add(e, fixed_one), fixed_div(vn, fixed_add(is, it)));

  // Approaching balls give vn below zero, so j is negative: t is pushed along n, away from s, and
  // s the opposite way.
  node_apply_impulse(t, {fixed_mul(fixed_neg(n.x), j), fixed_mul(fixed_neg(n.y), j)});
  node_apply_impulse(s, {fixed_mul(n.x, j), fixed_mul(n.y, j)});

  // The sound volume is an eighth of the impulse size; soft contacts under the threshold stay
  // silent.
  const fixed v = fixed_abs(j) >> 3;
  if (v > collide_sound_threshold) physics_play(tt->collide_sound, v);
}

}  // namespace

void node_apply_impulse(node* n, fixed_vec impulse) {
  // A node on a rig passes the impulse to the rig at the node's world position, so the rig both
  // moves and turns.
  if (n->carrier) {
    rig_apply_impulse(n->carrier, impulse, node_world_position(n));
    return;
  }
  const fixed m = n->type->mass;
  n->velocity = vec_add(n->velocity, {fixed_div(impulse.x, m), fixed_div(impulse.y, m)});
}

void rig_apply_impulse(rig* g, fixed_vec impulse, fixed_vec point) {
  const fixed m = g->type->mass;
  g->velocity = vec_add(g->velocity, {fixed_div(impulse.x, m), fixed_div(impulse.y, m)});
  const fixed torque = vec_cross(vec_sub(point, g->position), impulse);
  const int32_t inertia = g->type->inertia;
  // inertia 0 would divide by zero, and INT32_MIN / -1 overflows, so both cases leave the spin
  // unchanged.
  if (inertia == 0 || (inertia == -1 && torque == INT32_MIN)) return;
  // The torque is divided as a plain integer, not through fixed_div.
  g->angular_velocity = fixed_add(g->angular_velocity, torque / inertia);
}

int node_step(node* t, fixed gravity, int k) {
  if (is_static(t)) {
    t->velocity = {0, 0};
    return 0;
  }
  const fixed rt = t->type->radius;
  // Only slots below both node_count and k are tested against t.
  for (int i = 0; i < node_count && i < k; ++i) {
    node* s = nodes[i];
    if (!s || is_static(s)) continue;
    const fixed_vec d_vec = vec_sub(node_world_position(t), node_world_position(s));
    const fixed reach = fixed_add(s->type->radius, rt);
    // A pair whose x or y distance alone reaches the sum of the radii cannot
    // touch; this skips the square root without changing any result.
    if (axis_reaches(d_vec, reach)) continue;
    fixed d = vec_length(d_vec);
    // Floors the distance, so the normal in resolve_pair never divides by a near-zero length.
    if (d < least_contact_distance) d = least_contact_distance;
    if (d >= reach) continue;
    resolve_pair(t, s, d_vec, d);
  }
  // Position moves by the old velocity before gravity is added, so gravity shows in the next
  // step's move.
  t->position = vec_add(t->position, t->velocity);
  t->velocity.y = fixed_add(t->velocity.y, gravity);
  // -1 tells the caller the ball left the play field vertically.
  if (t->position.y > play_field_limit || t->position.y < -play_field_limit) return -1;
  return 0;
}
