#pragma once
// The callbacks a graphics device runs around its resources: after they were made (again), before
// they are released, and when its dynamic resources reset. Each list holds at most kMaxCallback
// entries; a registration beyond that logs "Callback registration failed. Increase kMaxCallback."
// and is refused. Main thread.
#include "Runtime/Core/Containers/CallbackArray.h"

CallbackArray& GetResetGfxDeviceDynamicResourcesCallbacks();
CallbackArray& GetInitializeGfxDeviceResourcesCallbacks();
CallbackArray& GetCleanupGfxDeviceResourcesCallbacks();
