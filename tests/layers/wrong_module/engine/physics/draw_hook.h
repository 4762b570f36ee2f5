// A physics header that reaches into the renderer: the layer check must refuse it.
#pragma once
#include "engine/core/object.h"
#include "engine/render/mesh.h"
