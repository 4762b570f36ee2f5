#pragma once
// A fixture for the layer check: an engine header that reaches into the game.
#include "game/stage/stage_manager.h"
