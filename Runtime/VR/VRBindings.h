#pragma once
// The internal calls of the managed VR classes (VRSettings, VRDevice, VRStats and InputTracking in
// TavloEngine.VR). Every call works on the VR module's device and answers its neutral value (false,
// 0, an empty text, the origin, the identity) when there is none. Main thread, as scripts run.

// The 23 calls, registered by the VR module's internal-call registrar.
void ExportVRBindings();
// The groups of the same family whose managed classes the engine assembly does not have: they
// register nothing and are not called.
void ExportGestureBindings();
void ExportGestureSourceBindings();
void ExportHolographicSettingsBindings();
void ExportSpatialMappingBindings();
void ExportTransformLockBindings();
void ExportWebCamBindings();
void ExportWorldManagerBindings();

// The tracked node a script's node number asks for; the empty name outside 0-5.
const char* VRScriptNodeName(int node);
