#pragma once
// The debug overlay's choice of what it shows: Runtime/GI/OverlayManager.h. The runtime itself is
// Runtime/GI/Enlighten/EnlightenRuntimeManager.h; the scene's GI settings are
// Runtime/Lighting/GISettings.h. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GI/OverlayManager.h"
