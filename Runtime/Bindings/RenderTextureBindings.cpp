// Internal calls of TavloEngine.RenderTexture: the description that must be set before the
// surfaces exist, creation and release of the surfaces, the temporary pool, the colour and depth
// buffers as scripts hold them, and the active render target.
#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Self is the way in for the calls made on one texture. It hands back a reference, so the callers
// use the result without a null test; a wrapper that cannot be resolved has to end in the raise
// inside the helper.
RenderTexture& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<RenderTexture>(self);
}

// Used where null is a meaningful argument: the temporary pool, the active target, the stencil
// query and the buffers. A null wrapper gives null and raises nothing, unlike Self. The cast is
// static and tests no class, so the wrapper must belong to a RenderTexture.
RenderTexture* TextureOrNull(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<RenderTexture*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper))
                              : nullptr;
}

// Scripts speak of depth in bits; the texture keeps one of three formats.
int DepthFormatFromBits(int bits)
{
    // Zero and negative bit counts both mean that the texture has no depth buffer.
    if (bits <= 0)
        return kDepthFormatNone;
    // Requests are rounded to a format the texture can hold: 1 to 16 bits give the 16-bit format,
    // and everything above gives the 24-bit one. So 8 becomes 16, and 32 becomes 24.
    return bits <= 16 ? kDepthFormat16 : kDepthFormat24;
}

// The way back from format to bits. It reports what was chosen, not what was asked for: a script
// that sets a depth of 32 reads 24 afterwards, and one that sets 8 reads 16.
int BitsFromDepthFormat(int format)
{
    // Indexed directly by the format value, so the entries must stay in the order none, 16 bits,
    // 24 bits. The array takes its size from the format count; a format added without an entry
    // here would read as 0 bits.
    static const int kBits[kDepthFormatValueCount] = {0, 16, 24};
    // The range is tested before the table is read, so a format value outside it gives 0 bits and
    // no read past the array.
    return format >= 0 && format < kDepthFormatValueCount ? kBits[format] : 0;
}

// Zero passes as well as the true powers of two; negative sizes do not.
bool IsZeroOrPowerOfTwo(int value)
{
    // A power of two has a single bit set, and subtracting one turns it into all the lower bits,
    // so the two share none: 64 & 63 is 0, while 96 & 95 is 64 and fails. Zero has its own test
    // because value > 0 would refuse it.
    return value == 0 || (value > 0 && (value & (value - 1)) == 0);
}

int RenderTexture_Internal_GetWidth(MonoObject* self)
{
    return Self(self).GetWidth();
}
// The size is handed on as the script gave it. No range is tested here, and neither is whether the
// surfaces already exist; both are left to the texture.
void RenderTexture_Internal_SetWidth(MonoObject* self, int width)
{
    Self(self).SetWidth(width);
}
int RenderTexture_Internal_GetHeight(MonoObject* self)
{
    return Self(self).GetHeight();
}
void RenderTexture_Internal_SetHeight(MonoObject* self, int height)
{
    Self(self).SetHeight(height);
}
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, bool sRGB)
{
    Self(self).SetSRGBReadWrite(sRGB);
}
bool RenderTexture_get_sRGB(MonoObject* self)
{
    return Self(self).GetSRGBReadWrite();
}
// Scripts get a number of bits, never the internal format value, so the result is 0, 16 or 24.
int RenderTexture_get_depth(MonoObject* self)
{
    return BitsFromDepthFormat(Self(self).GetDepthFormat());
}
// The bits are reduced to a format before the texture sees them, so the exact number asked for is
// not kept.
void RenderTexture_set_depth(MonoObject* self, int bits)
{
    Self(self).SetDepthFormat(DepthFormatFromBits(bits));
}
// Worked out from the current size at each call, with no stored flag behind it. Both sides must
// pass: 256 by 512 is true, 256 by 300 is false.
bool RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    const RenderTexture& texture = Self(self);
    return IsZeroOrPowerOfTwo(texture.GetWidth()) && IsZeroOrPowerOfTwo(texture.GetHeight());
}
// The value is ignored, since the answer follows from width and height alone. The texture is still
// resolved, so that setting the property on a missing object raises as the other setters do.
void RenderTexture_set_isPowerOfTwo(MonoObject* self, bool)
{
    Self(self);
}
int RenderTexture_get_format(MonoObject* self)
{
    return Self(self).GetColorFormat();
}
// The colour format crosses as a plain integer with no translation, unlike depth, so the managed
// values must agree with the engine's own.
void RenderTexture_set_format(MonoObject* self, int format)
{
    Self(self).SetColorFormat(format);
}
bool RenderTexture_get_useMipMap(MonoObject* self)
{
    return Self(self).GetMipMap();
}
void RenderTexture_set_useMipMap(MonoObject* self, bool mipMap)
{
    Self(self).SetMipMap(mipMap);
}
bool RenderTexture_get_autoGenerateMips(MonoObject* self)
{
    return Self(self).GetAutoGenerateMips();
}
void RenderTexture_set_autoGenerateMips(MonoObject* self, bool generate)
{
    Self(self).SetAutoGenerateMips(generate);
}
// The dimension is one setting with three views: this raw value, isCubemap and isVolume. Writing
// through one of them changes what the others report.
int RenderTexture_Internal_GetDimension(MonoObject* self)
{
    return Self(self).GetDimension();
}
void RenderTexture_Internal_SetDimension(MonoObject* self, int dimension)
{
    Self(self).SetDimension(dimension);
}
bool RenderTexture_get_isCubemap(MonoObject* self)
{
    return Self(self).GetDimension() == kTexDimCUBE;
}
// False selects a 2D texture and does not bring back an earlier dimension. On a volume texture,
// setting isCubemap to false therefore also leaves it 2D, and isVolume then reads false.
void RenderTexture_set_isCubemap(MonoObject* self, bool cube)
{
    Self(self).SetDimension(cube ? kTexDimCUBE : kTexDim2D);
}
bool RenderTexture_get_isVolume(MonoObject* self)
{
    return Self(self).GetDimension() == kTexDim3D;
}
// The same rule as for isCubemap: true replaces whatever dimension was set, and false always ends
// at 2D.
void RenderTexture_set_isVolume(MonoObject* self, bool volume)
{
    Self(self).SetDimension(volume ? kTexDim3D : kTexDim2D);
}
int RenderTexture_get_volumeDepth(MonoObject* self)
{
    return Self(self).GetVolumeDepth();
}
void RenderTexture_set_volumeDepth(MonoObject* self, int depth)
{
    Self(self).SetVolumeDepth(depth);
}
int RenderTexture_get_antiAliasing(MonoObject* self)
{
    return Self(self).GetAntiAliasing();
}
void RenderTexture_set_antiAliasing(MonoObject* self, int samples)
{
    Self(self).SetAntiAliasing(samples);
}
bool RenderTexture_get_enableRandomWrite(MonoObject* self)
{
    return Self(self).GetEnableRandomWrite();
}
void RenderTexture_set_enableRandomWrite(MonoObject* self, bool enable)
{
    Self(self).SetEnableRandomWrite(enable);
}

// Builds the native half of a texture that a script has just constructed. The managed wrapper
// exists already; this call makes the native object, gives it its defaults and ties the two
// together.
void RenderTexture_Internal_CreateRenderTexture(MonoObject* wrapper)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetMarkSurfacesOnCreate(true);
    texture->Reset();
    // The tie is made before the object is awakened, so that the awake step already finds the
    // texture joined to its script object. Calls made through the wrapper can resolve it from here
    // on.
    Scripting::ConnectScriptingWrapperToObject(wrapper, texture);
    // Awakening comes last because it must see an object whose defaults are in place. The mode
    // tells it that a script made the object.
    texture->AwakeFromLoad(kAwakeFromScriptCreation);
}

// Borrows a texture from the shared pool. Such a texture is meant to go back through
// ReleaseTemporary.
MonoObject* RenderTexture_GetTemporary(int width, int height, int depthBits, int format, int readWrite,
                                       int antiAliasing)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    // Without a pool the script receives null and no exception.
    if (manager == nullptr)
        return nullptr;
    RenderBufferManager& pool = *manager;
    // The depth goes through the same rounding as the depth property, so requests for 24 and 32
    // bits ask the pool for the same format. The VR usage is not a script argument here; the
    // pool's own current value is passed back to it.
    RenderTexture* texture =
        pool.GetTempBuffer(width, height, DepthFormatFromBits(depthBits), format,
                           RenderBufferManager::kRBCreatedOnDemand, readWrite, pool.GetVRUsage(), antiAliasing);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

// When there is no pool the call does nothing. A null texture is not filtered out here but passed
// on to the pool as null.
void RenderTexture_ReleaseTemporary(MonoObject* texture)
{
    if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        manager->ReleaseTempBuffer(TextureOrNull(texture));
}

// The result of Create reaches the script, which can tell from it whether the surfaces were made.
bool RenderTexture_INTERNAL_CALL_Create(MonoObject* self)
{
    return Self(self).Create();
}
void RenderTexture_INTERNAL_CALL_Release(MonoObject* self)
{
    Self(self).Release();
}
bool RenderTexture_INTERNAL_CALL_IsCreated(MonoObject* self)
{
    return Self(self).IsCreated();
}
void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self)
{
    Self(self).DiscardContents();
}
// The form with a choice: colour and depth can be discarded separately, while the call above takes
// no flags.
void RenderTexture_DiscardContents(MonoObject* self, bool discardColor, bool discardDepth)
{
    Self(self).DiscardContents(discardColor, discardDepth);
}
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(MonoObject* self)
{
    Self(self).MarkRestoreExpected();
}
void RenderTexture_INTERNAL_CALL_GenerateMips(MonoObject* self)
{
    Self(self).GenerateMips();
}

// The identifier is written first, then the surfaces are made sure of: the buffer always names a
// surface the texture really has, or none when creation failed.
void WriteBuffer(MonoObject* self, ScriptingRenderBuffer* out, bool color)
{
    // TextureOrNull is used in place of Self, so a null texture gives an empty buffer and raises
    // nothing.
    RenderTexture* texture = TextureOrNull(self);
    if (texture == nullptr)
    {
        // Both fields are written on this path too, so the caller's structure never keeps old
        // contents. An identifier of 0 with a null pointer is the empty buffer.
        out->m_RenderTextureInstanceID = 0;
        out->m_BufferPtr = nullptr;
        return;
    }
    out->m_RenderTextureInstanceID = texture->GetInstanceID();
    // Asking for a buffer can therefore create the surfaces as a side effect. It must happen
    // before the handles are read, because they are taken from the texture as it stands after this
    // call.
    texture->Create();
    out->m_BufferPtr = color ? texture->GetColorSurfaceHandle().object : texture->GetDepthSurfaceHandle().object;
}

void RenderTexture_GetColorBuffer(MonoObject* self, ScriptingRenderBuffer* out)
{
    WriteBuffer(self, out, true);
}
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptingRenderBuffer* out)
{
    WriteBuffer(self, out, false);
}

// The pointer is returned through an out parameter of pointer size, and a missing texture raises,
// unlike in the two calls above.
void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(MonoObject* self, intptr_t* out)
{
    *out = Self(self).GetNativeDepthBufferPtr();
}

// Binds the texture to a shader property for all shaders, through the default pass context.
void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* propertyName)
{
    // The texture is resolved before the name is looked at, so a missing texture is reported
    // first.
    RenderTexture& texture = Self(self);
    ICallString text(propertyName);
    Lumivex::FastPropertyName name;
    // The managed text is turned into a property index, and only that index is handed to the
    // texture.
    name.index = ScriptingStringToProperty(text);
    texture.SetGlobalProperty(name, GetDefaultPassContext());
}

// No active texture comes back to the script as null.
MonoObject* RenderTexture_get_active()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? Scripting::ScriptingWrapperFor(active) : nullptr;
}
// Null is allowed and is passed on as a null target, matching the null that get_active returns
// when no texture is active. A script can thus save the active texture and restore it later even
// if there was none.
void RenderTexture_set_active(MonoObject* texture)
{
    RenderTexture::SetActive(TextureOrNull(texture), 0, -1, 0, 0);
}
// A constant: the property remains readable, but there is no state behind it.
bool RenderTexture_get_enabled()
{
    return true;
}
// Accepts the value and drops it, so get_enabled stays true afterwards.
void RenderTexture_set_enabled(bool)
{
}
bool RenderTexture_SupportsStencil(MonoObject* texture)
{
    return RenderTexture::RenderTextureSupportsStencil(TextureOrNull(texture));
}

// Names and functions are paired by position: the entry at one index here is served by the entry
// at the same index in s_RenderTexture_IcallFuncs. Both arrays end in a null pointer. A new call
// must be added to both, at the same place.
const char* const s_RenderTexture_IcallNames[] = {"TavloEngine.RenderTexture::Internal_GetWidth",
                                                  "TavloEngine.RenderTexture::Internal_SetWidth",
                                                  "TavloEngine.RenderTexture::Internal_GetHeight",
                                                  "TavloEngine.RenderTexture::Internal_SetHeight",
                                                  "TavloEngine.RenderTexture::Internal_SetSRGBReadWrite",
                                                  "TavloEngine.RenderTexture::get_sRGB",
                                                  "TavloEngine.RenderTexture::get_depth",
                                                  "TavloEngine.RenderTexture::set_depth",
                                                  "TavloEngine.RenderTexture::get_isPowerOfTwo",
                                                  "TavloEngine.RenderTexture::set_isPowerOfTwo",
                                                  "TavloEngine.RenderTexture::get_format",
                                                  "TavloEngine.RenderTexture::set_format",
                                                  "TavloEngine.RenderTexture::get_useMipMap",
                                                  "TavloEngine.RenderTexture::set_useMipMap",
                                                  "TavloEngine.RenderTexture::get_autoGenerateMips",
                                                  "TavloEngine.RenderTexture::set_autoGenerateMips",
                                                  "TavloEngine.RenderTexture::Internal_GetDimension",
                                                  "TavloEngine.RenderTexture::Internal_SetDimension",
                                                  "TavloEngine.RenderTexture::get_isCubemap",
                                                  "TavloEngine.RenderTexture::set_isCubemap",
                                                  "TavloEngine.RenderTexture::get_isVolume",
                                                  "TavloEngine.RenderTexture::set_isVolume",
                                                  "TavloEngine.RenderTexture::get_volumeDepth",
                                                  "TavloEngine.RenderTexture::set_volumeDepth",
                                                  "TavloEngine.RenderTexture::get_antiAliasing",
                                                  "TavloEngine.RenderTexture::set_antiAliasing",
                                                  "TavloEngine.RenderTexture::get_enableRandomWrite",
                                                  "TavloEngine.RenderTexture::set_enableRandomWrite",
                                                  "TavloEngine.RenderTexture::Internal_CreateRenderTexture",
                                                  "TavloEngine.RenderTexture::GetTemporary",
                                                  "TavloEngine.RenderTexture::ReleaseTemporary",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_Create",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_Release",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_IsCreated",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_DiscardContents",
                                                  "TavloEngine.RenderTexture::DiscardContents",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_GenerateMips",
                                                  "TavloEngine.RenderTexture::GetColorBuffer",
                                                  "TavloEngine.RenderTexture::GetDepthBuffer",
                                                  "TavloEngine.RenderTexture::INTERNAL_CALL_GetNativeDepthBufferPtr",
                                                  "TavloEngine.RenderTexture::SetGlobalShaderProperty",
                                                  "TavloEngine.RenderTexture::get_active",
                                                  "TavloEngine.RenderTexture::set_active",
                                                  "TavloEngine.RenderTexture::get_enabled",
                                                  "TavloEngine.RenderTexture::set_enabled",
                                                  "TavloEngine.RenderTexture::SupportsStencil",
                                                  nullptr};

// The casts erase the signatures, so the compiler cannot compare a function with its managed
// declaration. Parameter types and their order have to be kept in step by hand.
const void* const s_RenderTexture_IcallFuncs[] = {
    reinterpret_cast<const void*>(&RenderTexture_Internal_GetWidth),
    reinterpret_cast<const void*>(&RenderTexture_Internal_SetWidth),
    reinterpret_cast<const void*>(&RenderTexture_Internal_GetHeight),
    reinterpret_cast<const void*>(&RenderTexture_Internal_SetHeight),
    reinterpret_cast<const void*>(&RenderTexture_Internal_SetSRGBReadWrite),
    reinterpret_cast<const void*>(&RenderTexture_get_sRGB),
    reinterpret_cast<const void*>(&RenderTexture_get_depth),
    reinterpret_cast<const void*>(&RenderTexture_set_depth),
    reinterpret_cast<const void*>(&RenderTexture_get_isPowerOfTwo),
    reinterpret_cast<const void*>(&RenderTexture_set_isPowerOfTwo),
    reinterpret_cast<const void*>(&RenderTexture_get_format),
    reinterpret_cast<const void*>(&RenderTexture_set_format),
    reinterpret_cast<const void*>(&RenderTexture_get_useMipMap),
    reinterpret_cast<const void*>(&RenderTexture_set_useMipMap),
    reinterpret_cast<const void*>(&RenderTexture_get_autoGenerateMips),
    reinterpret_cast<const void*>(&RenderTexture_set_autoGenerateMips),
    reinterpret_cast<const void*>(&RenderTexture_Internal_GetDimension),
    reinterpret_cast<const void*>(&RenderTexture_Internal_SetDimension),
    reinterpret_cast<const void*>(&RenderTexture_get_isCubemap),
    reinterpret_cast<const void*>(&RenderTexture_set_isCubemap),
    reinterpret_cast<const void*>(&RenderTexture_get_isVolume),
    reinterpret_cast<const void*>(&RenderTexture_set_isVolume),
    reinterpret_cast<const void*>(&RenderTexture_get_volumeDepth),
    reinterpret_cast<const void*>(&RenderTexture_set_volumeDepth),
    reinterpret_cast<const void*>(&RenderTexture_get_antiAliasing),
    reinterpret_cast<const void*>(&RenderTexture_set_antiAliasing),
    reinterpret_cast<const void*>(&RenderTexture_get_enableRandomWrite),
    reinterpret_cast<const void*>(&RenderTexture_set_enableRandomWrite),
    reinterpret_cast<const void*>(&RenderTexture_Internal_CreateRenderTexture),
    reinterpret_cast<const void*>(&RenderTexture_GetTemporary),
    reinterpret_cast<const void*>(&RenderTexture_ReleaseTemporary),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_Create),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_Release),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_IsCreated),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_DiscardContents),
    reinterpret_cast<const void*>(&RenderTexture_DiscardContents),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_MarkRestoreExpected),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_GenerateMips),
    reinterpret_cast<const void*>(&RenderTexture_GetColorBuffer),
    reinterpret_cast<const void*>(&RenderTexture_GetDepthBuffer),
    reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr),
    reinterpret_cast<const void*>(&RenderTexture_SetGlobalShaderProperty),
    reinterpret_cast<const void*>(&RenderTexture_get_active),
    reinterpret_cast<const void*>(&RenderTexture_set_active),
    reinterpret_cast<const void*>(&RenderTexture_get_enabled),
    reinterpret_cast<const void*>(&RenderTexture_set_enabled),
    reinterpret_cast<const void*>(&RenderTexture_SupportsStencil),
    nullptr};

} // namespace

// The one function here with external linkage; the rest sits in the unnamed namespace and is
// reached through the two arrays. It must run before scripts make these calls.
void RegisterRenderTextureInternalCalls()
{
    RegisterInternalCallArrays(s_RenderTexture_IcallNames, s_RenderTexture_IcallFuncs);
}
