#pragma once
// The callbacks a graphics device runs when it resets its dynamic resources: at most kMaxCallback
// entries; a registration beyond that logs "Callback registration failed. Increase kMaxCallback."
// and is refused. Main thread.
#include "Runtime/Core/Containers/CallbackArray.h"

CallbackArray& GetResetGfxDeviceDynamicResourcesCallbacks();
