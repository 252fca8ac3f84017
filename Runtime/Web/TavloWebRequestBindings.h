#pragma once
// The internal calls of the managed web request classes (TavloEngine.Networking), registered by the
// module's script-call callback. They live with the other bindings.
void ExportUploadHandlerBindings();
void ExportDownloadHandlerBindings();
void ExportWebRequestBindings();
