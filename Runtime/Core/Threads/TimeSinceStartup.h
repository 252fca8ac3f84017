#pragma once
// The player's clock: seconds since its first call. Monotonic (never less than a value it has
// returned before, on any thread) and safe to call from any thread.
double GetTimeSinceStartup();
