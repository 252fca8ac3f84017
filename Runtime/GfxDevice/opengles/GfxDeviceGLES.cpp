/*
 * Drives OpenGL and OpenGL ES through the global wrapper gGL, turning device-level state, surface
 * and target requests into GL calls. Init creates and activates the master context, loads the
 * entry points and sets m_Level, which later steps read as proof that the device has started. The
 * blend, depth, stencil and raster setters compare a request with the object last applied in
 * m_State and skip what has not changed, so code that alters GL behind them must go through
 * InvalidateState or SwitchContextRecords. Framebuffer objects belong to one context, so target
 * changes go through Framebuffers(), which picks the manager of the current context's record.
 * Setting targets ends in BindPendingFramebuffer, which also refreshes m_ActiveFramebuffer, the
 * name that presenting and stereo selection bind back afterwards.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GL/gl.h>

#include <new>

#include "Runtime/Core/Logging/FailureGuard.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DisplayManagerGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"

namespace
{
// Bits of the clearFlags argument of Clear; they combine, so 1 | 2 = 3 clears color and depth and
// leaves the stencil buffer alone.
enum
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4
};
} // namespace

namespace
{
// Indexed by level - 1, so the order must follow the level constants. The leading space is part of
// each name because the messages join it straight onto the word before it.
const char* const kGfxDeviceLevelNames[12] = {" <OpenGL ES 2.0>",     " <OpenGL ES 3.0>", " <OpenGL ES 3.1>",
                                              " <OpenGL ES 3.1 AEP>", " <OpenGL 3.2>",    " <OpenGL 3.3>",
                                              " <OpenGL 4.0>",        " <OpenGL 4.1>",    " <OpenGL 4.2>",
                                              " <OpenGL 4.3>",        " <OpenGL 4.4>",    " <OpenGL 4.5>"};
// Read with the same index as the table above: an entry added to one table needs its partner at
// the same place in the other.
const char* const kGfxDeviceLevelClampedNames[12] = {
    " <OpenGL ES 2.0 (no extensions)>",     " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>",
    " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>",    " <OpenGL 3.3 (no extensions)>",
    " <OpenGL 4.0 (no extensions)>",        " <OpenGL 4.1 (no extensions)>",    " <OpenGL 4.2 (no extensions)>",
    " <OpenGL 4.3 (no extensions)>",        " <OpenGL 4.4 (no extensions)>",    " <OpenGL 4.5 (no extensions)>"};

// The renderer a device level runs as: ES 2.0, the later ES levels, or the core profiles.
GfxDeviceRenderer RendererForLevel(int level, GfxDeviceRenderer current)
{
    if (level == kGfxLevelES2)
        return kGfxRendererOpenGLES20;
    if (level >= kGfxLevelES3 && level <= kGfxLevelES31AEP)
        return kGfxRendererOpenGLES3x;
    if (level >= kGfxLevelCore32 && level <= kGfxLevelCore45)
        return kGfxRendererOpenGLCore;
    // A level outside the three ranges leaves the renderer as it was.
    return current;
}

GLboolean MaskBit(uint8_t mask, int bit)
{
    return (mask & (1u << bit)) != 0 ? GL_TRUE : GL_FALSE;
}

// The mask is stored with red in bit 3 down to alpha in bit 0, the reverse of GL's argument order.
// A mask of 14 (binary 1110) writes red, green and blue and keeps the alpha already there.
void ColorMask(uint8_t mask)
{
    gGL.glColorMask(MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
}
} // namespace

const char* GetGfxDeviceLevelString(int level)
{
    // The tables hold names for this range alone, so other levels get a plain name instead of an
    // index outside them.
    if (level < kGfxLevelES2 || level > kGfxLevelCore45)
        return " <OpenGL>";
    return HasARGV("force-clamped") ? kGfxDeviceLevelClampedNames[level - 1] : kGfxDeviceLevelNames[level - 1];
}

GfxDeviceGLES::GfxDeviceGLES()
{
    // A starting value; Init replaces it through RendererForLevel.
    m_Renderer = kGfxRendererOpenGLCore;
    m_BackBufferColorGLES.colorSurface = true;
    m_BackBufferColorGLES.backBuffer = true;
    m_BackBufferDepthGLES.backBuffer = true;
    // The handles point at surfaces that are members of the device, so they must not be used once
    // the device is gone.
    m_BackBufferColor = RenderSurfaceHandle(&m_BackBufferColorGLES);
    m_BackBufferDepth = RenderSurfaceHandle(&m_BackBufferDepthGLES);
    m_State.api = &gGL;
    m_State.sets = &m_StateSets;
    // The base part alone: the part that talks to GL runs from Init, once the entry points are
    // loaded and m_Level is set.
    GfxDevice::InvalidateState();
    ResetFrameStats();
}

// The order matters: GL objects can be deleted only while their context is current and the entry
// points are loaded. m_Level stays 0 until the checks in Init have passed, so a device that never
// started skips the context switch and the plug-in event.
GfxDeviceGLES::~GfxDeviceGLES()
{
    // The device's objects live in the main context: it is made current before they go.
    if (m_Level != 0 && ContextGLES::Acquire())
    {
        GraphicsContextGL* main = GetGraphicsContextGL(GetMainGraphicsContext());
        if (main != nullptr && gGL.IsLoaded() && gl::GetContextHandle(main) != gl::GetCurrentContext())
            ActivateGraphicsContextGL(main, 0);
    }
    // The displays' contexts go before the device's own objects.
    if (m_DisplayManager != nullptr)
        m_DisplayManager->Cleanup();
    // Plug-ins heard of the device only when it started.
    if (m_Level != 0)
        RaisePluginDeviceEvent(nullptr, m_Renderer, kTavloGfxDeviceEventShutdown);
    // Cleared only while it still points at this device's state; a pointer that another device has
    // put there is left in place.
    if (g_DeviceStateGLES == &m_State)
        g_DeviceStateGLES = nullptr;
    CleanupSparseTexturesGLES();
    // Textures still registered when the device goes (the map is cleared after it) take their
    // records with them.
    TextureIdMapGLES_RemoveAll();
    if (!gGL.IsLoaded())
    {
        // Without entry points nothing can be deleted through GL, so the steps below are skipped
        // and the dynamic vertex buffer is the last thing dropped by hand.
        DeleteDynamicVBO();
        return;
    }
    // The device's own buffers go back to the manager while this device can still delete them.
    DestroyComputeBuffersGLES();
    m_ConstantBuffers.reset();
    CleanupSharedBuffers();
    DeleteDynamicVBO();
    // Comes after the compute, constant and shared buffers, which are given up while the manager
    // still exists.
    ReleaseBufferManagerGLES();
    if (g_GraphicsCapsGLES.hasSamplerObjects)
        for (uint32_t& sampler : m_State.builtinSamplers)
            gGL.DeleteSampler(sampler);
    m_Contexts.reset();
    gGL.StopCaching();
    // The framebuffer objects die with their contexts.
}

// Each step needs the one before it: a context must exist and be current before the entry points
// are loaded, and they must be loaded before GL can be asked for its version. A failed check
// returns false with m_Level unchanged, so a new device still counts as not started.
bool GfxDeviceGLES::Init(int level)
{
    TAVLO_GUARD_OR_RETURN_FALSE(level >= kGfxLevelES2 && level <= kGfxLevelCore45,
                                Format("%d is not an OpenGL device level", level).c_str());
    // The device starts on the master context, which the platform made from its window.
    TAVLO_GUARD_OR_RETURN_FALSE(
        ContextGLES::Create(level) && ContextGLES::IsValid(),
        Format("no OpenGL context could be made for level%s", GetGfxDeviceLevelString(level)).c_str());
    TAVLO_GUARD_OR_RETURN_FALSE(ActivateMasterContextGL(), "the master OpenGL context could not be made current");
    // Published before the remaining checks; if one of them fails, the destructor still takes the
    // pointer back.
    g_DeviceStateGLES = &m_State;
    m_Renderer = RendererForLevel(level, m_Renderer);
    gGL.Load(level);
    TAVLO_GUARD_OR_RETURN_FALSE(gGL.IsLoaded(), "the OpenGL entry points could not be loaded");
    const char* version = gGL.GetString(GL_VERSION);
    TAVLO_GUARD_OR_RETURN_FALSE(version[0] != '\0', "no OpenGL context is current: GL_VERSION is empty");
    TAVLO_GUARD_OR_RETURN_FALSE(
        gGL.Init(level),
        Format("the OpenGL functions of level%s could not be set up", GetGfxDeviceLevelString(level)).c_str());
    // Set after the last check. From here on InvalidateState and SwitchContextRecords do their GL
    // work instead of skipping it.
    m_Level = level;
    m_State.api = &gGL;
    for (uint64_t& serial : m_BarrierSerials)
        serial = 0;
    // The counter starts one above the zeroed serials, so no entry equals the current count at the
    // start.
    m_BarrierSerialCounter = 1;
    m_PendingBarrierBits = 0;
    m_BarrierMask = kDrawBarrierMask;
    gGL.InitDebug();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The handle is pointer-sized: printed whole, never cut to an int.
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %llu\n",
                   level <= kGfxLevelES31AEP ? " ES " : " ", caps.gles.majorVersion, caps.gles.minorVersion,
                   GetGfxDeviceLevelString(level), static_cast<unsigned long long>(gGL.GetContext()));
    InitCommonState();
    // The context current now is the device's first one: its records (the default vertex array a core
    // context needs for any draw, its framebuffers) exist from the start, not only after a switch.
    if (m_Contexts == nullptr)
        m_Contexts = std::make_unique<GfxContextGLES>();
    m_Contexts->MakeCurrent(gGL, gl::GetCurrentContext());
    // Has to follow both the assignment of m_Level and the creation of the context records:
    // without the level it returns early, and without the records it skips their part.
    InvalidateState();
    m_UsesThreadableShaders = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    // GL has no device object to hand over: plug-ins use the current context.
    RaisePluginDeviceEvent(nullptr, m_Renderer, kTavloGfxDeviceEventInitialize);
    return true;
}

void GfxDeviceGLES::InitCommonState()
{
    // A zeroed description has depthWrite 0, so the object made from it turns depth writes off.
    // SetDepthState puts it in place of the requested state when the depth target is a dummy
    // surface.
    GfxDepthState depth = {};
    m_State.depthDisabled = gles::CreateDepthState(m_State, depth);
    m_State.noColorWrites = gles::CreateNoColorWritesState(m_State);
    // Null means that nothing is known of what GL holds, so the first state of each kind is sent
    // in full.
    m_State.depth = nullptr;
    m_State.stencil = nullptr;
    m_State.blend = nullptr;
    m_State.raster = nullptr;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // 7 is 1 | 2 | 4, the bits raised by the world, view and projection setters, so the matrices
    // all count as changed.
    m_State.transformDirty = 7;
    // Before Init has succeeded there is no GL state to forget; the base state and the matrix bits
    // above are reset all the same.
    if (!gGL.IsLoaded() || m_Level == 0)
        return;
    if (m_Contexts != nullptr)
        gles::Invalidate(*m_Contexts, m_State);
    // Nothing of GL is known any more: the next state objects are applied in full.
    m_State.depth = nullptr;
    m_State.stencil = nullptr;
    m_State.blend = nullptr;
    m_State.raster = nullptr;
    // The winding has no state object whose pointer could be cleared, and SetBackfaceMode returns
    // early on an unchanged flag, so it is sent again here.
    ApplyBackfaceMode();
}

void GfxDeviceGLES::OnDeviceCreated(bool)
{
    ActivateMasterContextGL();
}

// Makes the main context current on the calling thread, then brings the device's records into line
// with it. The handle is read after the acquire, since before it this thread may have another
// context or none.
void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (!ContextGLES::Acquire())
    {
        ErrorString("GfxDevice: the GL context could not be made current on the acquiring thread");
        return;
    }
    // The platform makes its main context current here without telling the device: the records must
    // follow, or this thread draws with another context's vertex array and framebuffers.
    const gl::ContextHandle handle = gGL.IsLoaded() ? gl::GetCurrentContext() : gl::kInvalidContext;
    // When the records already belong to this context nothing is switched, and the cached state
    // objects stay in force.
    if (handle != gl::kInvalidContext && m_Contexts != nullptr && handle != m_Contexts->GetCurrentHandle())
    {
        // With the pointer cleared, the next SetActiveContext that names a context runs in full
        // instead of matching an old value.
        m_ActiveContext = nullptr; // no platform context is known for it
        SwitchContextRecords(handle);
    }
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // GL finishes nothing on a hand-over by itself: what was issued must reach the driver first.
    if (GetGfxThreadingMode() == kGfxThreadingModeThreaded && gGL.IsLoaded())
        gGL.Submit(kGLSubmitFlush);
    // Comes after the flush, which needs the context to be current on this thread.
    ContextGLES::Release();
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Advanced blend equations read the destination pixel. Without the coherent variant, GL leaves
    // overlapping draws unordered unless a barrier stands between them; with it the call would be
    // wasted.
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && gGL.glBlendBarrier != nullptr)
        gGL.glBlendBarrier();
}

// The returned pointer is an opaque handle to the GL record, which SetBlendState casts back.
// States are compared by address later on, so a record changed in place would not be noticed; a
// different state needs a record of its own. The depth and stencil versions below work the same
// way.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(
        const_cast<DeviceBlendStateGLES*>(gles::CreateBlendState(m_State, state)));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(
        const_cast<DeviceDepthStateGLES*>(gles::CreateDepthState(m_State, state)));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        const_cast<DeviceStencilStateGLES*>(gles::CreateStencilState(m_State, state)));
}

// Raster states use the device type directly, so only the const is cast away here.
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterState*>(gles::CreateRasterState(m_State, state));
}

// Chooses the record that really applies, then leaves the comparing and sending to
// ApplyBlendState. The choice looks at the color surface active now, so targets should be set
// before the blend state.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const DeviceBlendStateGLES* blend = reinterpret_cast<const DeviceBlendStateGLES*>(state);
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    // A surface carrying this flag gets a variant of the state made with color mask 0. Otherwise,
    // states whose first target writes nothing collapse into the single noColorWrites object, so
    // switching between two of them sends nothing.
    if (color.IsValid() && (color.object->createFlags & kSurfaceCreateFailedPlatform) != 0)
        blend = gles::UpdateColorMask(m_State, blend, 0);
    else if (blend != nullptr && blend->sourceState.renderTarget[0].writeMask == 0)
        blend = m_State.noColorWrites;
    ApplyBlendState(blend);
}

void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state)
{
    const DeviceBlendStateGLES* old = m_State.blend;
    // Null keeps the state in force, and so does the object already applied.
    if (state == nullptr || state == old || !gGL.IsLoaded())
        return;
    m_State.blend = state;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GfxBlendState& next = state->sourceState;
    // After an invalidation nothing is known of GL: every value goes out.
    const bool known = old != nullptr;
    const bool oldBlending = known && old->blendingNeeded;
    // Bit 0 of the flags selects per-target blending and bit 1 alpha to coverage. Going from flags
    // 3 to 2 gives 3 ^ 2 = 1 and counts as a change; from 3 to 1 gives 2, which the & 1 drops.
    const bool separateChanged = !known || ((old->sourceState.flags ^ next.flags) & 1) != 0;
    const bool targetMaskChanged =
        !known || old->sourceState.renderTarget[0].writeMask != next.renderTarget[0].writeMask;
    if (state->blendingNeeded)
    {
        if (!oldBlending || !known)
            gGL.Enable(gl::kBlend);
        // While blending is off, factors and equations are not sent, so GL may hold those of a
        // much earlier state. Turning blending on therefore sends them even when they equal the
        // old record's, as does a switch between shared and per-target blending.
        const bool force = !oldBlending || separateChanged;
        const bool separate = (next.flags & 1) != 0;
        // The calls without an index set the value for all draw buffers, so shared blending needs
        // a single pass with target 0's values.
        const int count = separate ? GetActiveRenderTargetCount() : 1;
        for (int i = 0; i < count && i < 8; ++i)
        {
            const DeviceBlendStateGLES::RenderTarget& target = state->renderTarget[i];
            // Null when nothing is known of GL. In that case oldBlending is false and force is
            // true, so the tests below stop at force before they read through this pointer.
            const DeviceBlendStateGLES::RenderTarget* before = known ? &old->renderTarget[i] : nullptr;
            const uint8_t mask = next.renderTarget[i].writeMask;
            const bool maskDiffers = !known || old->sourceState.renderTarget[i].writeMask != mask;
            // A change between shared and per-target blending resends the mask even if it is
            // equal, because the other targets may still hold masks of their own.
            if (separateChanged || maskDiffers)
            {
                if (separate)
                    gGL.glColorMaski(GLuint(i), MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
                else
                    ColorMask(mask);
            }
            if (force || before->srcFactor != target.srcFactor || before->dstFactor != target.dstFactor ||
                before->srcFactorAlpha != target.srcFactorAlpha || before->dstFactorAlpha != target.dstFactorAlpha)
            {
                if (separate)
                    gGL.glBlendFuncSeparatei(GLuint(i), target.srcFactor, target.dstFactor, target.srcFactorAlpha,
                                             target.dstFactorAlpha);
                else
                    gGL.glBlendFuncSeparate(target.srcFactor, target.dstFactor, target.srcFactorAlpha,
                                            target.dstFactorAlpha);
            }
            if (force || before->equation != target.equation || before->equationAlpha != target.equationAlpha)
            {
                // Bit 1 of equationKind marks an advanced equation and bit 0 a min or max one; the
                // two are checked against separate capabilities.
                const bool advanced = (target.equationKind & 2) != 0;
                const bool minMaxMissing = (target.equationKind & 1) != 0 && !caps.hasBlendMinMax;
                // GL would reject an equation it does not support, so it is not sent and the
                // previous equation stays. The mask and the factors of this target have already
                // gone out by then.
                if (minMaxMissing || (advanced && !caps.hasBlendAdvanced))
                    continue;
                // Advanced equations work on color and alpha together, and GL does not accept them
                // in the separate calls, so equationAlpha is not used for them.
                if (advanced)
                {
                    if (separate)
                        gGL.glBlendEquationi(GLuint(i), target.equation);
                    else
                        gGL.glBlendEquation(target.equation);
                }
                else if (separate)
                    gGL.glBlendEquationSeparatei(GLuint(i), target.equation, target.equationAlpha);
                else
                    gGL.glBlendEquationSeparate(target.equation, target.equationAlpha);
            }
        }
    }
    else
    {
        if (oldBlending || !known)
            gGL.Disable(gl::kBlend);
        // Color masks act on writes whether or not blending is on. This call has no index, so it
        // also replaces masks set per target earlier.
        if (separateChanged || targetMaskChanged)
            ColorMask(next.renderTarget[0].writeMask);
    }
    // Alpha to coverage does not depend on blending being on, so it is set on both paths, without
    // comparing it with the old state.
    if ((next.flags & 2) != 0)
        gGL.Enable(gl::kSampleAlphaToCoverage);
    else
        gGL.Disable(gl::kSampleAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DeviceDepthStateGLES* depth = reinterpret_cast<const DeviceDepthStateGLES*>(state);
    const RenderSurfaceHandle surface = GetActiveRenderDepthSurface();
    // Replaced before the comparison below: two different requests over a dummy surface both
    // become depthDisabled, and the second sends nothing.
    if (surface.IsValid() && gles::IsDummySurface(surface.object))
        depth = m_State.depthDisabled;
    const DeviceDepthStateGLES* old = m_State.depth;
    if (depth == nullptr || depth == old || !gGL.IsLoaded())
        return;
    m_State.depth = depth;
    // With an old state known, only the value that differs is sent: two states that share a
    // depthFunc but not depthWrite cost one glDepthMask call.
    if (old == nullptr || old->sourceState.depthFunc != depth->sourceState.depthFunc)
        gGL.glDepthFunc(depth->depthFunc);
    if (old == nullptr || old->sourceState.depthWrite != depth->sourceState.depthWrite)
        gGL.glDepthMask(depth->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const DeviceStencilStateGLES* stencil = reinterpret_cast<const DeviceStencilStateGLES*>(state);
    // The reference value is part of the comparison: the same state with reference 1 and then 2 is
    // sent twice. After an invalidation the null pointer makes the next state go out even if the
    // reference is unchanged.
    if (stencil == nullptr || !gGL.IsLoaded() || (stencil == m_State.stencil && stencilRef == m_State.stencilReference))
        return;
    m_State.stencil = stencil;
    m_State.stencilReference = stencilRef;
    gGL.BindStencilState(&stencil->sourceState, stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // Null asks for the state in force to be resolved again, which is how SetForceCullMode brings
    // in a new mode at once.
    const DeviceRasterState* raster = state != nullptr ? state : m_State.raster;
    if (raster == nullptr || !gGL.IsLoaded())
        return;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
        raster = gles::AddDepthBias(m_State, raster, m_GlobalDepthBias, m_GlobalSlopeDepthBias);
    // -1 means that no cull mode is forced. Bias and cull mode are worked in before the
    // comparison, so m_State.raster holds the resolved object, which may not be the one passed in.
    if (m_ForceCullMode != -1)
        raster = gles::AddForceCullMode(m_State, raster, m_ForceCullMode);
    const DeviceRasterState* old = m_State.raster;
    if (raster == old)
        return;
    m_State.raster = raster;
    const GfxRasterState& next = raster->sourceState;
    if (old == nullptr || old->sourceState.cullMode != next.cullMode)
        gGL.SetCullMode(gl::CullMode(next.cullMode));
    if (old == nullptr || old->sourceState.depthBias != next.depthBias ||
        old->sourceState.slopeScaledDepthBias != next.slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second. The offset is switched
        // off only when both are zero: a bias of 0 with a slope of 1.0 keeps it enabled.
        gGL.glPolygonOffset(next.slopeScaledDepthBias, float(next.depthBias));
        if (next.depthBias == 0 && next.slopeScaledDepthBias == 0.0f)
            gGL.Disable(gl::kPolygonOffsetFill);
        else
            gGL.Enable(gl::kPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    // The forced mode applies at once, not from the next raster state.
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    ApplyBackfaceMode();
}

// Polygons drawn as their edges; a desktop context's polygon mode (none elsewhere).
void GfxDeviceGLES::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    gGL.SetPolygonMode(wire);
}

void GfxDeviceGLES::SetBackfaceMode(bool backface)
{
    if (m_State.backFaceMode == backface)
        return;
    m_State.backFaceMode = backface;
    ApplyBackfaceMode();
}

// With both flags false the front is clockwise; setting one of them gives counter-clockwise, and
// setting both gives clockwise again. Each setter therefore calls this after storing its own flag.
void GfxDeviceGLES::ApplyBackfaceMode()
{
    // Two mirrorings cancel: clockwise fronts only when both flags agree.
    if (gGL.IsLoaded())
        gGL.glFrontFace(m_State.backFaceMode == m_UserBackfaceMode ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is kept apart from the applied value, so it survives while a linear target holds
    // it back and takes effect at a later update.
    m_State.requestedSRGBWrite = enable;
    UpdateSRGBWrite();
}

void GfxDeviceGLES::UpdateSRGBWrite()
{
    if (!GetGraphicsCaps().hasSRGBReadWrite || !gGL.IsLoaded())
        return;
    // A positive linearTarget overrides the request and turns the conversion off.
    const bool wanted = m_State.requestedSRGBWrite && m_State.linearTarget <= 0;
    if (int32_t(wanted) == m_State.appliedSRGBWrite)
        return;
    // Without write control GL offers no switch to set; the wanted value is still recorded, so
    // later calls return early.
    if (g_GraphicsCapsGLES.hasSRGBWriteControl)
    {
        if (wanted)
            gGL.Enable(gl::kFramebufferSRGB);
        else
            gGL.Disable(gl::kFramebufferSRGB);
    }
    m_State.appliedSRGBWrite = int32_t(wanted);
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    // Reports what was asked for, not what is applied: it can be true while a linear target keeps
    // the conversion off.
    return GetGraphicsCaps().hasSRGBReadWrite && g_GraphicsCapsGLES.hasSRGBWriteControl && m_State.requestedSRGBWrite;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_State.transformDirty |= 1;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    // Whatever combines world and view changes with a new view, so the world bit is raised too.
    // Starting from 0, a new view gives 3 and a new projection after it gives 7.
    m_State.transformDirty |= 1 | 2;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_State.transformDirty |= 4;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The test is switched on at the first rectangle and stays on until DisableScissor; the
    // rectangle itself goes out on each call without a comparison.
    if (!m_State.scissorEnabled)
    {
        if (gGL.IsLoaded())
            gGL.Enable(gl::kScissorTest);
        m_State.scissorEnabled = true;
    }
    m_ScissorRect = rect;
    if (gGL.IsLoaded())
        gGL.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    if (gGL.IsLoaded())
        gGL.Disable(gl::kScissorTest);
    // The last rectangle stays stored, so GetScissorRect still returns it while the test is off.
    m_State.scissorEnabled = false;
}

RectInt GfxDeviceGLES::GetScissorRect() const
{
    return m_ScissorRect;
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // The previous frame's contents are not needed.
    m_BackBufferColorGLES.loadAction = 2;
    m_BackBufferDepthGLES.loadAction = 2;
}

void GfxDeviceGLES::EndFrame()
{
    // Depth alone is given up here, because the color is still needed for the swap.
    if (gGL.IsLoaded())
        Framebuffers().TryInvalidateDefaultFramebufferDepth();
    // Cleared at the end of the frame so that the flag speaks for the coming frame alone.
    if (g_GraphicsCapsGLES.requireTextureUploadFinish)
        AdrenoTextureUploadWorkaround::s_FinishCalledThisFrame = false;
    m_InsideFrame = false;
}

void GfxDeviceGLES::Flush()
{
    if (gGL.IsLoaded())
        gGL.Submit(kGLSubmitFlush);
}

void GfxDeviceGLES::ReloadResources()
{
    if (gGL.IsLoaded())
        GetBufferManagerGLES()->InvalidateAll();
    DeleteDynamicVBO();
    GetDynamicVBO();
    CommonReloadResources(7);
    // Runs last so that whatever the steps above bound or changed in GL is forgotten as well.
    InvalidateState();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // A ring of mapped ranges where GL can map them without waiting, else a buffer per chunk.
    if (g_GraphicsCapsGLES.hasCircularMapBufferRange)
        return TAVLO_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kCircularMode, 1048576, 65536);
    return TAVLO_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    uint32_t mask = 0;
    if (clearFlags & kClearColor)
        mask |= GL_COLOR_BUFFER_BIT;
    if (clearFlags & kClearDepth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (clearFlags & kClearStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    // With none of the three flags set there is nothing to clear, and no call is made.
    if (mask != 0)
        gGL.Clear(mask, color, depth, int(stencil));
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // Remembered here; BindPendingFramebuffer overwrites it with the viewport that the framebuffer
    // manager applied.
    m_Viewport = rect;
    gGL.Viewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::PresentFrame()
{
    if (g_GraphicsCapsGLES.requireClearAlpha && gGL.IsLoaded())
    {
        // Some compositors blend the window with its alpha: make it opaque before the swap.
        const float opaque[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gGL.BindFramebuffer(kGLFramebufferDraw, GetBackBufferFramebuffer());
        gGL.Clear(GL_COLOR_BUFFER_BIT, opaque, true, 1.0f, 0);
        // Puts back the framebuffer that was active, since m_ActiveFramebuffer did not change for
        // this detour and must still match GL.
        gGL.BindFramebuffer(kGLFramebufferDraw, m_ActiveFramebuffer);
        // The alpha-only clear leaves every channel writable; the applied blend state says otherwise.
        if (m_State.blend != nullptr)
            ColorMask(m_State.blend->sourceState.renderTarget[0].writeMask);
    }
    ContextGLES::Present();
    // Activated secondary displays swap too; drawing then goes on in the main context.
    if (m_DisplayManager != nullptr)
        m_DisplayManager->Present(*this);
}

DisplayManagerGLES& GfxDeviceGLES::GetDisplayManager()
{
    // Created on first use. The destructor and PresentFrame test the pointer themselves rather
    // than call this, so a device that stays on one display never makes a manager.
    if (m_DisplayManager == nullptr)
    {
        m_DisplayManager = std::make_unique<DisplayManagerGLES>();
        m_DisplayManager->Initialize();
    }
    return *m_DisplayManager;
}

bool GfxDeviceGLES::ActivateDisplay(uint32_t index)
{
    return GetDisplayManager().Activate(index);
}

bool GfxDeviceGLES::SetDisplayTarget(uint32_t index)
{
    return GetDisplayManager().Setup(*this, index);
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    if (!gGL.IsLoaded())
        return;
    // Eye 0 is the left one; other values select the right.
    const uint32_t buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    const uint32_t window = GetBackBufferFramebuffer();
    gGL.BindFramebuffer(kGLFramebufferDraw, window);
    // The draw buffer is part of the framebuffer's own state, so the choice stays with the window
    // after the active framebuffer is bound back below.
    gGL.BindFramebufferDrawBuffers(gl::Handle{window}, 1, &buffer);
    gGL.BindFramebuffer(kGLFramebufferDraw, m_ActiveFramebuffer);
}

void GfxDeviceGLES::AddPendingMipGen(RenderSurfaceBase* surface)
{
    // The queue is shared by the framebuffer managers of the contexts, so a surface queued in one
    // context is still found after a switch to another.
    Framebuffers().GetMipmapQueue().Queue(static_cast<const RenderSurfaceGLES*>(surface));
}

void GfxDeviceGLES::CancelPendingMipGen(RenderSurfaceBase* surface)
{
    Framebuffers().GetMipmapQueue().Cancel(static_cast<const RenderSurfaceGLES*>(surface));
}

void GfxDeviceGLES::ProcessPendingMipGens()
{
    // Without GL the queue is left as it is, and the surfaces keep waiting.
    if (gGL.IsLoaded())
        Framebuffers().GetMipmapQueue().Generate(gGL);
}

size_t GfxDeviceGLES::GetPendingMipGenCount()
{
    return Framebuffers().GetMipmapQueue().GetCount();
}

void GfxDeviceGLES::FinishRendering()
{
    // Waits until GL has carried out what was issued, whereas Flush hands the commands over and
    // returns.
    gGL.Submit(kGLSubmitFinish);
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    // A context named while another is current is made current first.
    GraphicsContextGL* record = static_cast<GraphicsContextGL*>(context);
    if (record != nullptr && gGL.IsLoaded() && gl::GetContextHandle(record) != gl::kInvalidContext &&
        gl::GetContextHandle(record) != gl::GetCurrentContext())
        ActivateGraphicsContextGL(record, 7);
    // Framebuffer objects belong to the context that made them: each context keeps its own.
    const gl::ContextHandle handle = gGL.IsLoaded() ? gl::GetCurrentContext() : gl::kInvalidContext;
    // The platform can change contexts without passing through here, so an equal pointer is not
    // enough to skip the switch: the records must belong to the current handle too. With no
    // context current there are no records to compare.
    const bool recordsMatch =
        handle == gl::kInvalidContext || (m_Contexts != nullptr && handle == m_Contexts->GetCurrentHandle());
    if (context == m_ActiveContext && recordsMatch)
        return;
    m_ActiveContext = context;
    if (handle == gl::kInvalidContext)
    {
        // No context is current: the fallback manager forgets its objects, and 0 stands for no
        // active framebuffer until a context comes back.
        if (m_Framebuffers != nullptr)
            m_Framebuffers->Invalidate();
        m_ActiveFramebuffer = 0;
        return;
    }
    SwitchContextRecords(handle);
}

// Moves the device to the records of a context that is already current. MakeCurrent comes first,
// because both the state reset and Framebuffers() work on the instance it selects.
void GfxDeviceGLES::SwitchContextRecords(gl::ContextHandle handle)
{
    // A context can be named before Init has made the records, so they are created here when
    // absent.
    if (m_Contexts == nullptr)
        m_Contexts = std::make_unique<GfxContextGLES>();
    m_Contexts->MakeCurrent(gGL, handle);
    // Texture units, the program and the state objects applied last are those of the other context
    // (the user's culling settings stay: only what GL holds is forgotten).
    if (m_Level != 0)
    {
        gles::Invalidate(*m_Contexts, m_State);
        m_State.transformDirty = 7;
        ApplyBackfaceMode();
    }
    GfxFramebufferGLES& framebuffers = Framebuffers();
    framebuffers.ActiveContextChanged();
    // Read after the manager has dealt with the switch: framebuffer names are per context, and the
    // old number could mean another object here.
    m_ActiveFramebuffer = framebuffers.GetCurrentFramebufferName().name;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colorSurface)
{
    // Built by placement new in aligned memory, so a plain delete must not be used: the destructor
    // has to be called and the memory given back to the matching allocator.
    void* memory = TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceGLES), alignof(RenderSurfaceGLES));
    RenderSurfaceGLES* surface = new (memory) RenderSurfaceGLES();
    surface->colorSurface = colorSurface;
    return surface;
}

namespace
{
enum
{
    kSurfaceCreateSRGB = 4
};

// Errors of earlier calls are not the surface's: dropped before it is made.
void DropGLErrors()
{
    // glGetError returns and clears one recorded error at a time, so it is called until none is
    // left.
    while (gGL.IsLoaded() && gGL.glGetError() != GL_NO_ERROR)
    {
    }
}

// A surface whose storage GL refused (too large, out of memory) holds no pixels.
bool NoGLErrors()
{
    bool ok = true;
    // Goes on after the first error instead of stopping, so that nothing is left over to be blamed
    // on a later call.
    while (gGL.IsLoaded() && gGL.glGetError() != GL_NO_ERROR)
        ok = false;
    return ok;
}

bool HasStorage(const RenderSurfaceGLES& surface)
{
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface.textureID));
    // Storage is a buffer, or a texture whose record has a GL name. A dummy surface passes without
    // either, since having no storage is normal for it.
    return surface.buffer != 0 || (record != nullptr && record->texture != 0) || gles::IsDummySurface(&surface);
}
} // namespace

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // createFlags of 6 contain bit 4 and give color space 1; flags of 3 do not and give 0.
    const int colorSpace = (surface->createFlags & kSurfaceCreateSRGB) != 0 ? 1 : 0;
    DropGLErrors();
    gles::CreateColorRenderSurface(&gGL, gles, gGL.Translate().GetFormatRT(format, colorSpace));
    // NoGLErrors stands first so that the recorded errors are emptied whatever HasStorage answers.
    // A surface counts as made only if GL raised no error and left it with storage.
    return NoGLErrors() && HasStorage(*gles);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // The same three steps as for color: drop old errors, create, then check both errors and
    // storage.
    DropGLErrors();
    gles::CreateDepthRenderSurface(&gGL, gles, gGL.Translate().GetFormatDepth(depthFormat));
    return NoGLErrors() && HasStorage(*gles);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // If either surface is active, both handles are dropped, so the device does not keep half of a
    // pair; the getters then answer with the back buffer's surfaces.
    if (m_ActiveColorGLES.object == surface || m_ActiveDepthGLES.object == surface)
    {
        m_ActiveColorGLES = RenderSurfaceHandle();
        m_ActiveDepthGLES = RenderSurfaceHandle();
    }
    // The context records go along because framebuffers made in other contexts can refer to this
    // surface too; those contexts drop them when they are next made current.
    Framebuffers().ReleaseFramebuffer(gles, m_Contexts.get());
    // Releasing the surface may have changed the current framebuffer, so the name is read again.
    m_ActiveFramebuffer = Framebuffers().GetCurrentFramebufferName().name;
}

void GfxDeviceGLES::GenerateRenderSurfaceMips(RenderSurfaceBase* surface)
{
    if (gGL.IsLoaded())
        gles::GenerateRenderSurfaceMips(&gGL, static_cast<const RenderSurfaceGLES*>(surface));
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source)
{
    gles::AliasRenderSurface(static_cast<RenderSurfaceGLES*>(surface), source);
}

// Returns the manager of the current context's record, or one owned by the device while there is
// no record. The result changes with the context, so a reference must not be kept across a switch.
GfxFramebufferGLES& GfxDeviceGLES::Framebuffers()
{
    if (m_Contexts != nullptr && m_Contexts->GetCurrent() != nullptr)
    {
        GfxFramebufferGLES& framebuffers = m_Contexts->GetCurrent()->GetFramebuffer();
        // The default framebuffer is registered on first use. The manager is passed along
        // explicitly, because the version without arguments calls Framebuffers() and would come
        // straight back here.
        if (!framebuffers.HasDefaultFramebuffer())
            GetBackBufferFramebuffer(framebuffers);
        return framebuffers;
    }
    if (m_Framebuffers == nullptr)
    {
        m_Framebuffers = std::make_unique<GfxFramebufferGLES>(gGL);
        GetBackBufferFramebuffer(*m_Framebuffers);
    }
    return *m_Framebuffers;
}

GfxRenderTargetSetup GfxDeviceGLES::BackBufferSetup()
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&m_BackBufferColorGLES);
    setup.depth = RenderSurfaceHandle(&m_BackBufferDepthGLES);
    setup.colorCount = 1;
    return setup;
}

uint32_t GfxDeviceGLES::GetBackBufferFramebuffer()
{
    return GetBackBufferFramebuffer(Framebuffers());
}

// Registers the back buffer's surfaces on each call instead of keeping a name, so a buffer or
// texture they have gained or lost is picked up by the next caller.
uint32_t GfxDeviceGLES::GetBackBufferFramebuffer(GfxFramebufferGLES& framebuffers)
{
    // The window's framebuffer unless offscreen surfaces stand in for the back buffer.
    const bool offscreen = m_BackBufferColorGLES.buffer != 0 || m_BackBufferColorGLES.textureID != 0;
    if (offscreen)
        framebuffers.SetBackBufferColorDepthSurface(&m_BackBufferColorGLES, &m_BackBufferDepthGLES);
    else
        framebuffers.UpdateDefaultFramebuffer(&m_BackBufferColorGLES, &m_BackBufferDepthGLES, gl::Handle{});
    return framebuffers.GetDefaultFramebufferName().name;
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    // Color slot 0 is the one tracked here; other indexes, and slot 0 without an active surface,
    // answer with the back buffer's handle.
    return index == 0 && m_ActiveColorGLES.IsValid() ? m_ActiveColorGLES : m_BackBufferColor;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepthGLES.IsValid() ? m_ActiveDepthGLES : m_BackBufferDepth;
}

void GfxDeviceGLES::BindPendingFramebuffer()
{
    GfxFramebufferGLES& framebuffers = Framebuffers();
    // Has to come before the name is read: Activate records the wanted targets, and this brings
    // the current framebuffer into line with them.
    framebuffers.Prepare();
    m_ActiveFramebuffer = framebuffers.GetCurrentFramebufferName().name;
    const RectInt applied = framebuffers.GetAppliedViewport();
    // An empty size means there is no applied viewport to take over, so the stored one stays.
    if (applied.width > 0 && applied.height > 0)
        m_Viewport = applied;
    gGL.BindFramebuffer(kGLFramebufferDraw, m_ActiveFramebuffer);
    // Reading is bound to the same framebuffer, so that pixel reads and copies take from the
    // targets being drawn.
    gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* color = setup.color[0].object;
    // Color slot 0 alone decides: with no surface there, or a back buffer one, the whole setup
    // becomes the back buffer, whatever depth surface came with it.
    if (color == nullptr || color->backBuffer)
    {
        // Empty handles are how the two getters recognise that the back buffer is active.
        m_ActiveColorGLES = RenderSurfaceHandle();
        m_ActiveDepthGLES = RenderSurfaceHandle();
        GetBackBufferFramebuffer();
        Framebuffers().Activate(BackBufferSetup());
    }
    else
    {
        m_ActiveColorGLES = setup.color[0];
        m_ActiveDepthGLES = setup.depth;
        // A copy, because the setup passed in is const and its depth surface may have to be taken
        // out.
        GfxRenderTargetSetup target = setup;
        // A back-buffer depth surface under a render texture means no depth.
        if (target.depth.object != nullptr && target.depth.object->backBuffer)
            target.depth = RenderSurfaceHandle();
        Framebuffers().Activate(target);
    }
    // The device draws right after it sets its targets: bind now rather than at the next draw.
    BindPendingFramebuffer();
}

void GfxDeviceAdvanceFrameGLES()
{
    // A free function that can run while no device exists, so the statistics and the buffer step
    // each check for what they need.
    if (IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
    // Buffers drawn this frame become reusable once the GPU is past it.
    if (gGL.IsLoaded())
        GetBufferManagerGLES()->AdvanceFrame();
}
