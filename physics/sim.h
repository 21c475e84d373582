// physics/sim.h - a simulation session without a window: the one way the
// tools (talvex-sim, talvex-solve and its level measures), the level tests,
// the physics tests, the level fuzzer and the world benchmark run a level.
//
// It drives the same world and world_step as the game: load a level, cut
// ropes as the scissors button does (by slot, or by a tap through rope_pick
// as the player selects one), step, read level_outcome. A solver can branch
// cheaply with sim_snapshot / sim_restore, which copy every object of the
// world (no reload, no catalogue lookups).
//
// A typical search:
//   sim_set_quiet(true);
//   sim_load_bytes(bytes, size);            // outcome reset to 0
//   world_snapshot* root = sim_snapshot_new();
//   sim_snapshot(root);
//   for each candidate: sim_restore(root); sim_cut_tap(x, y);
//                       int k = sim_run_until_outcome(3600);  // step or -1
//   sim_snapshot_free(root);
//
// Everything here works on the one global world (world/world.h), on the
// game thread (or a tool's main thread). The catalogue must be built first
// (build_catalogue; without a registry its handles are all nullptr and the
// physics still runs).
#pragma once

#include <cstdint>
#include <string>

// Builds the catalogue without resources and silences the log and the
// sounds: what a tool or test that runs levels from bytes needs first. Safe
// to call more than once.
void sim_setup_headless();

// Loads a level from the raw bytes of a level resource and sets
// level_outcome to 0, as the gameplay screen does. Returns load_level's result.
int sim_load_bytes(const uint8_t* bytes, uint32_t length);
// Loads "level_<n>" from the registry's packs; outcome reset to 0.
int sim_load_level(int level_number);

// The scissors cut of the rope in `slot`: 0 when a rope was there, else -1.
int sim_cut_slot(int slot);
// A tap at screen pixel (x, y) selects a rope (rope_pick) and cuts it.
// Returns the slot cut, or -1 when the tap selects no rope.
int sim_cut_tap(int x, int y);

// One world step (step time 0, as the gameplay screen passes).
void sim_step();
// Steps up to max_steps times, stopping after the first step at the end of
// which level_outcome is not 0. Returns that step's number (counting the
// steps of this call from 0), or -1 when the outcome stayed 0.
int sim_run_until_outcome(int max_steps);

// One cut of a scripted play. It happens just before world step `step`
// (steps count from 0): the rope in `slot`, or, when slot is -1, the rope
// that a tap at screen pixel (x, y) selects (sim_cut_tap).
struct sim_cut {
  int step;
  int slot;
  int x, y;
};

// Plays `count` cuts (sorted by step) on the level just loaded, stepping up
// to max_steps times and stopping after the step that decides the outcome.
// Returns level_outcome (1 won, -1 lost, 0 undecided); *at (if given) gets
// the number of steps run (the deciding step + 1, or max_steps); picked (if
// given, count entries) gets the slot each cut removed, -1 for none.
int sim_play(const sim_cut* cuts, int count, int max_steps, int* at = nullptr,
             int* picked = nullptr);

// Silences the simulation's sounds (a hook that drops them); false restores
// playing through the effect voices.
void sim_set_quiet(bool quiet);

// A copy of the whole world (every object of the four tables, the counts
// and level_outcome). About 40 KB; allocate once and reuse.
struct world_snapshot;
world_snapshot* sim_snapshot_new();
void sim_snapshot_free(world_snapshot* s);
// Copies the world into s.
void sim_snapshot(world_snapshot* s);
// Makes the world exactly what it was when s was taken. Objects are reused
// where the slot is filled in both, allocated or freed where not; no rule
// (node_removed) runs for objects freed here.
void sim_restore(const world_snapshot* s);

// Appends the trace lines of the world after step `step`, all numbers raw:
//   step <k> outcome <o>
//   n <slot> <pos.x> <pos.y> <vel.x> <vel.y> <scored>      (each node)
//   g <slot> <pos.x> <pos.y> <vel.x> <vel.y> <angle> <angular_velocity>
//   r <slot> <previous_length>
//   i <slot> <pos.x> <pos.y>
// A node's position is as stored (in its carrier's frame when carried).
void sim_append_trace(int step, std::string& out);
