// physics/rules.h - the rules that decide a level's outcome.
//
// A level is won when every coloured ball (blue, gold, red, green, purple)
// counts as potted, and lost at the first wrong event: a ball touching the
// accepting floor of a pot that does not take its kind, any ball touching a
// potted ball of another type, or a coloured ball deleted unpotted
// (node_removed, world/world.h). Once level_outcome is not 0 no rule changes
// it. The node step calls contact_scoring_rule and the rig step pot_rule,
// each before the contact is resolved.
#pragma once

#include <cstdint>

struct node;

// Two touching balls: one potted and one not, of the same node type, makes
// both potted; of different types, loses the level.
void contact_scoring_rule(node* t, node* s);
// Ball b touching a rig segment whose pot_mask is `mask` (0: does nothing).
void pot_rule(node* b, int32_t mask);
// Wins the level when no unpotted coloured ball remains.
void success_check();
