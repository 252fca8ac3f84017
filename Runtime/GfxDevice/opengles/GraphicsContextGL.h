#pragma once
// GL context handles: the process-wide master context (created by the shell from its window and
// shared by every other context) and main context (the one the device renders into), with their
// activation, presentation and destruction. A handle is a typed pointer to the platform's record,
// passed by value; the null handle means none. Main thread, except what a threaded device's render
// thread does through ActivateGraphicsContext and ContextGLES.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GraphicsContextGL;
struct GraphicsContext_Tag;
using GraphicsContextHandle = ObjectHandle<GraphicsContext_Tag, void*>;

inline GraphicsContextGL* GetGraphicsContextGL(GraphicsContextHandle handle)
{
    return static_cast<GraphicsContextGL*>(handle.object);
}

void SetMasterContextLevel(int level);
int GetMasterContextLevel();
// The forced level when set, else the level of the last context made.
int GetRequestedDeviceLevel();
GraphicsContextHandle GetMainGraphicsContext();
void SetMainGraphicsContext(GraphicsContextHandle handle);
GraphicsContextHandle GetMasterGraphicsContext();
bool IsMasterGraphicsContextValid();
void AssignMasterGraphicsContextGL(GraphicsContextGL* context);
bool ActivateGraphicsContextGL(GraphicsContextGL* context, int flags);
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipDeviceNotify, int flags);
// False when there is no master: nothing was made current.
bool ActivateMasterContextGL();
bool ActivateMainContextGL();
void DestroyContextGL(GraphicsContextHandle& handle, bool flag = false);
void DestroyMainContextGL();
void CleanupMasterContext();
void PresentContextGL(GraphicsContextHandle handle);
void MakeMasterGLContext(int level);

namespace gl
{
// The current context's identifier; 0xdeaddeaddeaddead when none is current.
uint64_t GetCurrentContext();
// The identifier a context record's GL context has when current (0xdeaddeaddeaddead for null).
uint64_t GetContextHandle(const GraphicsContextGL* context);
} // namespace gl
