// Built only by the test layers_upward_include_fails_to_build, which expects
// this file NOT to compile: it stands in world/ and includes a header of ui/,
// a layer above world/, which the world library cannot see.
#include "ui/screens.h"
#include "world/world.h"
