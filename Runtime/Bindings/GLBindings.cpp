// Internal calls of TavloEngine.GL: immediate-mode primitives with the vertex channels of the
// pass a script last set up, the device's matrices with a push/pop stack, viewport, clears, a few
// render states, flushes and plug-in events. Every call goes to the calling thread's device.
#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/MatrixStack.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Clear flags: colour, then depth and stencil together.
constexpr uint32_t kClearColorFlag = 1;
// The two bits combine to 6, so depth and stencil are requested as one unit; none of the clears
// below asks for one without the other.
constexpr uint32_t kClearDepthStencilFlags = 2 | 4;

// The primitive of each mode a script may begin; -1 for the modes it may not.
int PrimitiveForMode(int mode)
{
    // The accepted numbers are those OpenGL gives the same primitives: 1 lines, 4 triangles, 5
    // triangle strip, 7 quads. The numbers between them, such as 2, 3 or 6, fall to the default
    // and come back as -1, which the caller must test before casting to GfxPrimitiveType.
    switch (mode)
    {
    case 1:
        return kPrimitiveLines;
    case 4:
        return kPrimitiveTriangles;
    case 5:
        return kPrimitiveTriangleStrip;
    case 7:
        return kPrimitiveQuads;
    default:
        return -1;
    }
}

void GL_BeginInternal(int mode)
{
    const int primitive = PrimitiveForMode(mode);
    // The test stands ahead of the cast below, because -1 is a marker for a refused mode and not a
    // primitive the device could begin.
    if (primitive < 0)
        Scripting::RaiseMonoException("Invalid mode for GL.Begin");
    // The channels are read at this moment, so the material pass has to be set up before Begin; a
    // pass set afterwards does not change the channels handed over here.
    GetGfxDevice().ImmediateBegin(GfxPrimitiveType(primitive), ScriptingCurrentChannels());
}
// Closes what GL_BeginInternal opened. These bindings keep no record of an open primitive, so
// pairing the two calls is up to the script.
void GL_End()
{
    GetGfxDevice().ImmediateEnd();
}
void GL_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}
// Same device call as GL_Vertex3, but the vector comes by address and is read without a null test,
// so the managed side must always pass a real one. The colour and texture coordinate calls that
// take a pointer follow the same rule.
void GL_INTERNAL_CALL_Vertex(const Vector3f* v)
{
    GetGfxDevice().ImmediateVertex(v->x, v->y, v->z);
}
void GL_INTERNAL_CALL_Color(const ColorRGBAf* c)
{
    GetGfxDevice().ImmediateColor(c->r, c->g, c->b, c->a);
}
// Sets the coordinate through the call for all texture units at once; the MultiTexCoord functions
// further down address a single unit instead.
void GL_INTERNAL_CALL_TexCoord(const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoordAll(v->x, v->y, v->z);
}
void GL_TexCoord2(float x, float y)
{
    // The missing third coordinate is filled with zero, so (0.5, 0.25) here equals GL_TexCoord3
    // with (0.5, 0.25, 0).
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}
void GL_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}
// The unit index goes to the device unchanged, and as in GL_TexCoord2 the third coordinate becomes
// zero.
void GL_MultiTexCoord2(int unit, float x, float y)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}
void GL_MultiTexCoord3(int unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}
void GL_INTERNAL_CALL_MultiTexCoord(int unit, const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoord(unit, v->x, v->y, v->z);
}

void GL_LoadOrtho()
{
    LoadFullScreenOrthoMatrix(GetGfxDevice(), -1.0f, 100.0f);
}
void GL_LoadPixelMatrix()
{
    Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    // Without a current camera there is no rectangle to build from, so the call does nothing and
    // the matrices loaded before it stay in force. GL_LoadPixelMatrixArgs needs no camera, as it
    // brings its own edges.
    if (camera != nullptr)
        LoadPixelMatrix(camera->GetCameraRect(true), GetGfxDevice(), true);
}
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    // Turns four edges into origin and size: left 0, right 800, bottom 0, top 600 gives x 0, y 0,
    // width 800, height 600. Edges are not sorted, so bottom 600 with top 0 gives y 600 and height
    // -600, and the negative extent is passed on.
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom), GetGfxDevice(), true);
}
void GL_INTERNAL_CALL_Viewport(const Rectf* rect)
{
    SetGLViewport(GetGfxDevice(), *rect);
}
void GL_INTERNAL_CALL_LoadProjectionMatrix(const float* matrix)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(Matrix4x4f(matrix));
    // Must follow the set: the combined view-projection matrix is derived from the projection, and
    // updating it first would leave it built on the old one.
    device.UpdateViewProjectionMatrix();
}
// Resets the view matrix alone. A world matrix given through GL_INTERNAL_CALL_MultMatrix and the
// current projection both stay as they are.
void GL_LoadIdentity()
{
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
}
// Reads the combined world and view matrix, whereas the setter below stores its argument as the
// view only. What is read equals what was set as long as the world matrix is identity. The output
// must have room for 16 floats, copied in the matrix's own storage order.
void GL_INTERNAL_get_modelview(float* out)
{
    const Matrix4x4f& modelview = GetGfxDevice().GetWorldViewMatrix();
    for (int i = 0; i < 16; ++i)
        out[i] = modelview.GetPtr()[i];
}
void GL_INTERNAL_set_modelview(const float* matrix)
{
    GetGfxDevice().SetViewMatrix(Matrix4x4f(matrix));
}
// The world matrix is replaced: scripts multiply on their side.
void GL_INTERNAL_CALL_MultMatrix(const float* matrix)
{
    GetGfxDevice().SetWorldMatrix(Matrix4x4f(matrix));
}

// Copies the device's three matrices onto three global stacks and leaves the device itself
// unchanged. The stacks must move in step, so a push here has to be matched by one PopMatrices;
// anything else that pushes onto them in between must also pop its own entries.
void PushMatrices(GfxDevice& device)
{
    g_ViewMatrixStack.Push(device.GetViewMatrix());
    g_WorldMatrixStack.Push(device.GetWorldMatrix());
    g_ProjectionMatrixStack.Push(device.GetProjectionMatrix());
}
void PopMatrices(GfxDevice& device)
{
    // All three stacks step back before the device is touched. The reads that follow rely on
    // GetMatrix giving, after Pop, the matrix the matching push stored; swapping the pops and the
    // reads would break the restore.
    g_WorldMatrixStack.Pop();
    g_ViewMatrixStack.Pop();
    g_ProjectionMatrixStack.Pop();
    device.SetProjectionMatrix(g_ProjectionMatrixStack.GetMatrix());
    device.SetViewMatrix(g_ViewMatrixStack.GetMatrix());
    device.SetWorldMatrix(g_WorldMatrixStack.GetMatrix());
}
// Saves view, world and projection together, unlike the classic OpenGL call, which works on the
// one matrix mode selected. A script can therefore bracket GL_LoadOrtho or GL_LoadPixelMatrix with
// a single push and pop.
void GL_PushMatrix()
{
    PushMatrices(GetGfxDevice());
}
// Needs an earlier GL_PushMatrix; the depth is not checked here.
void GL_PopMatrix()
{
    PopMatrices(GetGfxDevice());
}

void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const float* projection, bool renderIntoTexture, float* out)
{
    // A local copy, because the device rewrites the matrix in place; the script's input stays as
    // it was.
    Matrix4x4f matrix(projection);
    const bool openGLCoordinates = GetGraphicsCaps().usesOpenGLTextureCoords;
    // This query asks the real device and not the one from GetGfxDevice, and that pointer may be
    // null; the projection is then returned unconverted. The last argument is true only for
    // rendering into a texture on a device without OpenGL texture coordinates: true and false give
    // true, true and true give false.
    if (GfxDevice* real = GetUncheckedRealGfxDevice())
        real->CalculateDeviceProjectionMatrix(matrix, openGLCoordinates, renderIntoTexture && !openGLCoordinates);
    for (int i = 0; i < 16; ++i)
        out[i] = matrix.GetPtr()[i];
}

bool GL_get_wireframe()
{
    return GetGfxDevice().GetWireframe();
}
void GL_set_wireframe(bool wire)
{
    GetGfxDevice().SetWireframe(wire);
}
bool GL_get_sRGBWrite()
{
    return GetGfxDevice().GetSRGBWrite();
}
void GL_set_sRGBWrite(bool enable)
{
    GetGfxDevice().SetSRGBWrite(enable);
}
bool GL_get_invertCulling()
{
    return GetGfxDevice().GetUserBackfaceMode();
}
// Writes the same device state as GL_SetRevertBackfacing, so the later of the two calls wins and
// GL_get_invertCulling reports it whichever one was used.
void GL_set_invertCulling(bool invert)
{
    GetGfxDevice().SetUserBackfaceMode(invert);
}
void GL_SetRevertBackfacing(bool revert)
{
    GetGfxDevice().SetUserBackfaceMode(revert);
}

void GL_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    // Built from the two requests: colour alone gives 1, depth alone 6, both 7. With neither the
    // value stays 0 and the clear is still issued with no flag set.
    uint32_t flags = 0;
    if (clearColor)
        flags |= kClearColorFlag;
    if (clearDepth)
        flags |= kClearDepthStencilFlags;
    // The colour is dereferenced even when it was not asked for, so the pointer must be valid in
    // every case.
    GraphicsHelper::Clear(flags, *color, depth, 0, GetDefaultPassContext());
}
// Only a camera with a sky does anything: depth and stencil cleared on request, then its sky
// drawn, whatever the camera's own clear mode is (the colour is the sky's to cover).
void GL_ClearWithSkybox(bool clearDepth, MonoObject* camera)
{
    // The static_cast checks no type at run time, so the wrapper has to belong to a Camera. A null
    // argument skips the lookup altogether.
    Camera* native =
        camera != nullptr ? static_cast<Camera*>(Scripting::GetCachedPtrFromScriptingWrapper(camera)) : nullptr;
    Material* sky = native != nullptr ? native->GetSkyboxMaterial() : nullptr;
    // A null camera, a null native pointer and a camera without a sky material all end here,
    // before anything is cleared. Past this point native is known to be non-null, which the
    // dereference below depends on.
    if (sky == nullptr)
        return;
    // Has to come before the sky is drawn, or it would wipe whatever depth the sky left. The
    // colour argument has no effect, since the colour flag is not among those passed.
    if (clearDepth)
        GraphicsHelper::Clear(kClearDepthStencilFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, GetDefaultPassContext());
    // The drawing is reached through a hook that may be unset; in that case a requested depth
    // clear has still taken place, but no sky appears.
    if (auto skybox = GetRenderLoopStageHooks().skybox)
        skybox(sky, *native);
}
void GL_Flush()
{
    GetGfxDevice().Flush();
}
void GL_InvalidateState()
{
    GfxDevice& device = GetGfxDevice();
    // The matrices are carried across the invalidation on the same stacks scripts use. Because the
    // push and pop balance, a script's own saved entries remain in place and the device gets back
    // the matrices it had.
    PushMatrices(device);
    device.InvalidateState();
    PopMatrices(device);
}
void GL_IssuePluginEvent(int eventID)
{
    GetGfxDevice().InsertCustomMarker(eventID);
}
void GL_IssuePluginEventInternal(intptr_t callback, int eventID)
{
    // The integer holds the address of a native function, which must really take one int and
    // return nothing. The cast cannot check this, and the code behind the address must still be
    // loaded whenever the device calls it.
    GetGfxDevice().InsertCustomMarkerCallback(reinterpret_cast<void (*)(int)>(callback), eventID);
}
void GL_RenderTargetBarrier()
{
    GetGfxDevice().RenderTargetBarrier();
}

// Paired by position with the function table below: entry n here is served by entry n there. A new
// call needs its line at the same place in both, and the closing nullptr must stay last in each.
const char* const s_GL_IcallNames[] = {"TavloEngine.GL::BeginInternal",
                                       "TavloEngine.GL::End",
                                       "TavloEngine.GL::Vertex3",
                                       "TavloEngine.GL::INTERNAL_CALL_Vertex",
                                       "TavloEngine.GL::INTERNAL_CALL_Color",
                                       "TavloEngine.GL::INTERNAL_CALL_TexCoord",
                                       "TavloEngine.GL::TexCoord2",
                                       "TavloEngine.GL::TexCoord3",
                                       "TavloEngine.GL::MultiTexCoord2",
                                       "TavloEngine.GL::MultiTexCoord3",
                                       "TavloEngine.GL::INTERNAL_CALL_MultiTexCoord",
                                       "TavloEngine.GL::LoadOrtho",
                                       "TavloEngine.GL::LoadPixelMatrix",
                                       "TavloEngine.GL::LoadPixelMatrixArgs",
                                       "TavloEngine.GL::INTERNAL_CALL_Viewport",
                                       "TavloEngine.GL::INTERNAL_CALL_LoadProjectionMatrix",
                                       "TavloEngine.GL::LoadIdentity",
                                       "TavloEngine.GL::INTERNAL_get_modelview",
                                       "TavloEngine.GL::INTERNAL_set_modelview",
                                       "TavloEngine.GL::INTERNAL_CALL_MultMatrix",
                                       "TavloEngine.GL::PushMatrix",
                                       "TavloEngine.GL::PopMatrix",
                                       "TavloEngine.GL::INTERNAL_CALL_GetGPUProjectionMatrix",
                                       "TavloEngine.GL::get_wireframe",
                                       "TavloEngine.GL::set_wireframe",
                                       "TavloEngine.GL::get_sRGBWrite",
                                       "TavloEngine.GL::set_sRGBWrite",
                                       "TavloEngine.GL::get_invertCulling",
                                       "TavloEngine.GL::set_invertCulling",
                                       "TavloEngine.GL::SetRevertBackfacing",
                                       "TavloEngine.GL::INTERNAL_CALL_Internal_Clear",
                                       "TavloEngine.GL::ClearWithSkybox",
                                       "TavloEngine.GL::Flush",
                                       "TavloEngine.GL::InvalidateState",
                                       "TavloEngine.GL::IssuePluginEvent",
                                       "TavloEngine.GL::IssuePluginEventInternal",
                                       "TavloEngine.GL::RenderTargetBarrier",
                                       nullptr};

// The casts drop the parameter lists, so the compiler notices neither a swapped pair nor a
// signature that differs from the managed declaration; such a mistake shows only when a script
// makes the call.
const void* const s_GL_IcallFuncs[] = {reinterpret_cast<const void*>(&GL_BeginInternal),
                                       reinterpret_cast<const void*>(&GL_End),
                                       reinterpret_cast<const void*>(&GL_Vertex3),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_Vertex),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_Color),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_TexCoord),
                                       reinterpret_cast<const void*>(&GL_TexCoord2),
                                       reinterpret_cast<const void*>(&GL_TexCoord3),
                                       reinterpret_cast<const void*>(&GL_MultiTexCoord2),
                                       reinterpret_cast<const void*>(&GL_MultiTexCoord3),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_MultiTexCoord),
                                       reinterpret_cast<const void*>(&GL_LoadOrtho),
                                       reinterpret_cast<const void*>(&GL_LoadPixelMatrix),
                                       reinterpret_cast<const void*>(&GL_LoadPixelMatrixArgs),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_Viewport),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_LoadProjectionMatrix),
                                       reinterpret_cast<const void*>(&GL_LoadIdentity),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_get_modelview),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_set_modelview),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_MultMatrix),
                                       reinterpret_cast<const void*>(&GL_PushMatrix),
                                       reinterpret_cast<const void*>(&GL_PopMatrix),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_GetGPUProjectionMatrix),
                                       reinterpret_cast<const void*>(&GL_get_wireframe),
                                       reinterpret_cast<const void*>(&GL_set_wireframe),
                                       reinterpret_cast<const void*>(&GL_get_sRGBWrite),
                                       reinterpret_cast<const void*>(&GL_set_sRGBWrite),
                                       reinterpret_cast<const void*>(&GL_get_invertCulling),
                                       reinterpret_cast<const void*>(&GL_set_invertCulling),
                                       reinterpret_cast<const void*>(&GL_SetRevertBackfacing),
                                       reinterpret_cast<const void*>(&GL_INTERNAL_CALL_Internal_Clear),
                                       reinterpret_cast<const void*>(&GL_ClearWithSkybox),
                                       reinterpret_cast<const void*>(&GL_Flush),
                                       reinterpret_cast<const void*>(&GL_InvalidateState),
                                       reinterpret_cast<const void*>(&GL_IssuePluginEvent),
                                       reinterpret_cast<const void*>(&GL_IssuePluginEventInternal),
                                       reinterpret_cast<const void*>(&GL_RenderTargetBarrier),
                                       nullptr};

} // namespace

// Has to run before a script uses TavloEngine.GL, since its methods have no managed body to fall
// back on. The table lengths are not spelled out in the call; both tables end in nullptr.
void RegisterGLInternalCalls()
{
    RegisterInternalCallArrays(s_GL_IcallNames, s_GL_IcallFuncs);
}
