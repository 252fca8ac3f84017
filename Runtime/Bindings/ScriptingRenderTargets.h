#pragma once
// Setting the active render targets from a script's render buffers, for the bindings that take
// them. A script's buffer carries a raw surface pointer that may be stale (its texture released)
// or made up; it is trusted only once it is found among the surfaces of the texture its identifier
// names, or among the back buffer's for identifier 0. Refusals raise ArgumentException, so these
// run only inside an internal call.
#include <cstdint>

struct RenderSurfaceBase;
struct ScriptingRenderBuffer;

// The surface the buffer names when it is one of the surfaces its identifier may name (the back
// buffer's for 0, else those of the live render texture of that identifier); null otherwise.
// Nothing is read through the buffer's pointer.
RenderSurfaceBase* TrustedScriptRenderSurface(const ScriptingRenderBuffer& buffer);

// Raises on an empty list, a buffer that names no surface of its own texture (or of the screen),
// and on screen and texture buffers mixed. Only the first eight colour buffers are looked at.
void CheckRenderBuffersFromScript(uint32_t colorCount, const ScriptingRenderBuffer* colors,
                                  const ScriptingRenderBuffer* depth);

// Consumes the load and store actions the script requested on the surfaces, then sets the targets.
void SetRenderTargetFromScript(uint64_t colorCount, const ScriptingRenderBuffer* colors,
                               const ScriptingRenderBuffer* depth, int mipLevel, int face, int depthSlice);

// The same with the actions given: one load and one store action per colour buffer used; shorter
// action lists are refused.
void SetRenderTargetFromScript(uint64_t colorCount, const ScriptingRenderBuffer* colors,
                               const ScriptingRenderBuffer* depth, int mipLevel, int face, int depthSlice,
                               const int32_t* colorLoadActions, uint32_t colorLoadActionCount,
                               const int32_t* colorStoreActions, uint32_t colorStoreActionCount, int depthLoadAction,
                               int depthStoreAction);
