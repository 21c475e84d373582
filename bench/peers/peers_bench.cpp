// The world step against Box2D 2.4 and Chipmunk 7 on one scene: N balls of
// radius 8, each on a 16-px rope from its own pin, packed in a hexagonal
// grid 15.9 px apart (so neighbours touch) over a ground. Every engine runs
// the same scene at 60 steps a second with the same gravity.
//
// One run interleaves the engines: each round builds every scene afresh,
// lets it run 30 steps, then times 600 steps in thread CPU time (the wall
// clock of a shared machine says more about its neighbours). The table gives
// the median of the rounds, in ns per step and per ball, and each peer's time
// divided by talvex's.
//
//   build/bench/peers_bench [rounds] [engine]
// 5 rounds unless told; naming one engine (talvex, Box2D, Chipmunk) runs only
// that one, for a profiler.
#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "physics/sim.h"
#include "world/catalogue.h"
#include "world/world.h"

namespace {

constexpr int warm_steps = 30;
constexpr int timed_steps = 600;
constexpr int columns = 12;
constexpr double spacing = 15.9;        // px between neighbouring balls
constexpr double ball_radius = 8.0;     // px
constexpr double rope_length = 16.0;    // px, pin to ball
constexpr double step_seconds = 1.0 / 60.0;
constexpr double gravity = 0.05 * 60.0 * 60.0;  // talvex's 0.05 px per step per step, in px/s^2

struct point {
  double x, y;  // px, y down
};

// Ball centres, row by row; odd rows shifted by half a spacing.
std::vector<point> ball_centres(int n) {
  std::vector<point> p;
  const double row_height = spacing * 0.8660254037844386;
  for (int i = 0; i < n; ++i) {
    const int row = i / columns, col = i % columns;
    p.push_back({24.0 + spacing * col + (row & 1 ? spacing / 2 : 0.0), 40.0 + row_height * row});
  }
  return p;
}

// The top of the ground: just under the lowest row of balls.
double ground_y(const std::vector<point>& balls) {
  double y = 0;
  for (const point& b : balls) y = std::max(y, b.y);
  return y + ball_radius + 1.0;
}

double thread_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs warm_steps untimed, then returns the CPU ns of one of timed_steps.
template <typename Step>
double time_steps(Step step) {
  for (int k = 0; k < warm_steps; ++k) step();
  const double t0 = thread_ns();
  for (int k = 0; k < timed_steps; ++k) step();
  return (thread_ns() - t0) / timed_steps;
}

// ---- talvex: pins of kind 0, blue balls (kind 1), hemp ropes (kind 0),
// the space theme's ground strip (scene image 12, its edge 8.5 px above its
// centre) ----
double run_talvex(int n) {
  const std::vector<point> balls = ball_centres(n);
  clear_world();
  world_add_scene_image(12, 120.0f, static_cast<float>(ground_y(balls) + 8.5));
  for (const point& b : balls) {
    const int pin = world_add_node(0, static_cast<float>(b.x), static_cast<float>(b.y - rope_length));
    const int ball = world_add_node(1, static_cast<float>(b.x), static_cast<float>(b.y));
    world_add_rope(0, pin, ball);
  }
  level_outcome = 0;
  const double ns = time_steps(sim_step);
  clear_world();
  return ns;
}

// ---- Box2D: metres of 16 px (its tolerances suit bodies near 1 m) ----
constexpr float box_scale = 1.0f / 16.0f;

double run_box2d(int n) {
  const std::vector<point> balls = ball_centres(n);
  b2World world(b2Vec2(0.0f, static_cast<float>(gravity) * box_scale));
  world.SetAllowSleeping(false);  // talvex steps every ball every time; so must the peers
  b2BodyDef ground_def;
  b2Body* ground = world.CreateBody(&ground_def);
  b2EdgeShape edge;
  const float gy = static_cast<float>(ground_y(balls)) * box_scale;
  edge.SetTwoSided(b2Vec2(0.0f, gy), b2Vec2(240.0f * box_scale, gy));
  ground->CreateFixture(&edge, 0.0f);
  b2CircleShape circle;
  circle.m_radius = static_cast<float>(ball_radius) * box_scale;
  for (const point& p : balls) {
    b2BodyDef pin_def;
    pin_def.position.Set(static_cast<float>(p.x) * box_scale,
                         static_cast<float>(p.y - rope_length) * box_scale);
    b2Body* pin = world.CreateBody(&pin_def);
    b2BodyDef ball_def;
    ball_def.type = b2_dynamicBody;
    ball_def.position.Set(static_cast<float>(p.x) * box_scale, static_cast<float>(p.y) * box_scale);
    b2Body* ball = world.CreateBody(&ball_def);
    ball->CreateFixture(&circle, 1.0f);
    b2DistanceJointDef rope;
    rope.Initialize(pin, ball, pin->GetPosition(), ball->GetPosition());
    rope.minLength = 0.0f;
    rope.maxLength = rope.length;
    rope.collideConnected = false;
    world.CreateJoint(&rope);
  }
  return time_steps([&] { world.Step(static_cast<float>(step_seconds), 8, 3); });
}

// ---- Chipmunk: pixels as they are ----
double run_chipmunk(int n) {
  const std::vector<point> balls = ball_centres(n);
  cpSpace* space = cpSpaceNew();
  cpSpaceSetGravity(space, cpv(0, gravity));  // it never lets bodies sleep unless told
  cpBody* fixed_body = cpSpaceGetStaticBody(space);
  const double gy = ground_y(balls);
  cpShape* ground = cpSpaceAddShape(space, cpSegmentShapeNew(fixed_body, cpv(0, gy), cpv(240, gy), 0));
  std::vector<cpShape*> shapes{ground};
  std::vector<cpBody*> bodies;
  std::vector<cpConstraint*> joints;
  for (const point& p : balls) {
    cpBody* ball = cpSpaceAddBody(space, cpBodyNew(1.0, cpMomentForCircle(1.0, 0, ball_radius, cpvzero)));
    cpBodySetPosition(ball, cpv(p.x, p.y));
    shapes.push_back(cpSpaceAddShape(space, cpCircleShapeNew(ball, ball_radius, cpvzero)));
    joints.push_back(cpSpaceAddConstraint(
        space, cpSlideJointNew(fixed_body, ball, cpv(p.x, p.y - rope_length), cpvzero, 0, rope_length)));
    bodies.push_back(ball);
  }
  const double ns = time_steps([&] { cpSpaceStep(space, step_seconds); });
  for (cpConstraint* j : joints) {
    cpSpaceRemoveConstraint(space, j);
    cpConstraintFree(j);
  }
  for (cpShape* s : shapes) {
    cpSpaceRemoveShape(space, s);
    cpShapeFree(s);
  }
  for (cpBody* b : bodies) {
    cpSpaceRemoveBody(space, b);
    cpBodyFree(b);
  }
  cpSpaceFree(space);
  return ns;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* only = argc > 2 ? argv[2] : nullptr;
  build_catalogue();
  sim_set_quiet(true);
  const int sizes[] = {16, 64, 128};
  constexpr int engines = 3;
  const char* names[engines] = {"talvex", "Box2D", "Chipmunk"};
  double (*const run[engines])(int) = {run_talvex, run_box2d, run_chipmunk};
  std::vector<double> samples[3][engines];
  for (int r = 0; r < rounds; ++r)
    for (int s = 0; s < 3; ++s)
      for (int e = 0; e < engines; ++e)
        samples[s][e].push_back(!only || std::strcmp(only, names[e]) == 0 ? run[e](sizes[s]) : 1.0);

  std::printf("World step, CPU ns per step (median of %d interleaved rounds of %d steps)\n", rounds,
              timed_steps);
  std::printf("%5s %12s %12s %12s %9s %9s %9s %9s\n", "N", names[0], names[1], names[2], "ns/ball",
              "B2/talvex", "Cp/talvex", "per-ball");
  double first_per_ball = 0;
  for (int s = 0; s < 3; ++s) {
    double m[engines];
    for (int e = 0; e < engines; ++e) m[e] = median(samples[s][e]);
    const double per_ball = m[0] / sizes[s];
    if (s == 0) first_per_ball = per_ball;
    std::printf("%5d %12.0f %12.0f %12.0f %9.1f %9.2f %9.2f %8.2fx\n", sizes[s], m[0], m[1], m[2],
                per_ball, m[1] / m[0], m[2] / m[0], per_ball / first_per_ball);
  }
  std::printf("(per-ball: talvex's ns per ball relative to N = %d)\n", sizes[0]);
  return 0;
}
