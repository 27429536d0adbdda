#pragma once
// UI code includes this for colour fields; the codec itself lives with the Color type.
#include "platform/render/ColorField.h"
