#pragma once
// The pool of client devices that graphics jobs record into in parallel. A job's device is
// reserved on the main thread (ExecuteAsync) and given back by the render thread once it has run
// the job's last command, so a device returns to the pool only when its stream is drained. Any
// thread may call these; one lock guards both lists, and new devices are made outside it.
class GfxDevice;

// The most recently released device, else a new one (InitializeGfxDevice with the job-client flag).
GfxDevice* ReserveClientDevice();
// Gives a reserved device back; does nothing on the main thread or for a device not reserved.
void ReleaseClientDevice(GfxDevice* device);
// Destroys every pooled device, released and reserved; device shutdown calls it.
void ReleaseThreadedDevices(GfxDevice* mainDevice);

// Counts of the two lists, for checks.
int GetReservedClientDeviceCount();
int GetReleasedClientDeviceCount();
