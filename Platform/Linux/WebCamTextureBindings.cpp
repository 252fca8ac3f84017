// Internal calls of TavloEngine.WebCamTexture. A null wrapper, or one whose native object is gone or
// is no camera texture, raises NullReferenceException: the script's call ends, the game goes on.
// Pixel reads of a texture that captures nothing log and give empty colours.
#include <cstdint>
#include <vector>

#include "Platform/Linux/WebCamTexture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/ImageOperations.h"

namespace
{
// Awake mode of an object a script made.
constexpr AwakeFromLoadMode kAwakeFromScriptCreation = 4;

// TavloEngine.WebCamDevice as it lies in a managed array.
struct ManagedWebCamDevice
{
    MonoString* name;
    int32_t flags;
};

BaseWebCamTexture& Self(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    // A registered device's factory may make a camera texture of its own class.
    auto* texture = dynamic_cast<BaseWebCamTexture*>(native);
    if (texture == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *texture;
}

// The two refusals every pixel read shares; true when the image can be read.
bool CanReadPixels(const BaseWebCamTexture& texture)
{
    if (!texture.IsRunning())
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!texture.IsReadable())
    {
        ErrorString("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

MonoArray* NewEngineArray(const char* className, int elementSize, uint64_t length)
{
    return scripting_array_new(scripting_class_from_name(GetEngineImage(), "TavloEngine", className), elementSize,
                               length);
}

void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, MonoString* device, int width, int height,
                                                int maxFramerate)
{
    const std::string name = MonoStringToCpp(device);
    BaseWebCamTexture* texture = BaseWebCamTexture::CreateWebCamTexture(name);
    if (texture == nullptr)
        texture = static_cast<BaseWebCamTexture*>(
            Object::Produce(TypeOf<WebCamTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kAwakeFromScriptCreation);
    texture->SetRequestedWidth(width);
    texture->SetRequestedHeight(height);
    texture->SetRequestedFPS(float(maxFramerate));
    texture->SetDevice(name.empty() ? texture->GetDevice() : name);
}

void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self)
{
    Self(self).Play();
}
void WebCamTexture_INTERNAL_CALL_Pause(MonoObject* self)
{
    Self(self).Pause();
}
void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self)
{
    Self(self).Stop();
}
bool WebCamTexture_get_isPlaying(MonoObject* self)
{
    return Self(self).IsPlaying();
}
MonoString* WebCamTexture_get_deviceName(MonoObject* self)
{
    const std::string name = Self(self).GetDevice();
    return MonoStringNewLength(name.c_str(), int(name.size()));
}
void WebCamTexture_set_deviceName(MonoObject* self, MonoString* name)
{
    Self(self).SetDevice(MonoStringToCpp(name));
}
float WebCamTexture_get_requestedFPS(MonoObject* self)
{
    return Self(self).GetRequestedFPS();
}
void WebCamTexture_set_requestedFPS(MonoObject* self, float fps)
{
    Self(self).SetRequestedFPS(fps);
}
int WebCamTexture_get_requestedWidth(MonoObject* self)
{
    return Self(self).GetRequestedWidth();
}
void WebCamTexture_set_requestedWidth(MonoObject* self, int width)
{
    Self(self).SetRequestedWidth(width);
}
int WebCamTexture_get_requestedHeight(MonoObject* self)
{
    return Self(self).GetRequestedHeight();
}
void WebCamTexture_set_requestedHeight(MonoObject* self, int height)
{
    Self(self).SetRequestedHeight(height);
}

MonoArray* WebCamTexture_get_devices()
{
    std::vector<MonoWebCamDevice> devices;
    WebCamTexture::GetDeviceNames(devices, true);
    BaseWebCamTexture::GetRegisteredWebCamDevices(devices);
    MonoArray* array = NewEngineArray("WebCamDevice", sizeof(ManagedWebCamDevice), devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
    {
        auto* element = static_cast<ManagedWebCamDevice*>(
            scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedWebCamDevice)));
        // The name is a reference inside a value in the managed heap: stored through the barrier.
        scripting_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(MonoStringNewLength(
                                                                devices[i].name.c_str(), int(devices[i].name.size()))));
        element->flags = devices[i].flags;
    }
    return array;
}

void WebCamTexture_INTERNAL_CALL_GetPixel(MonoObject* self, int x, int y, ColorRGBAf* out)
{
    BaseWebCamTexture& texture = Self(self);
    *out = ColorRGBAf(0, 0, 0, 0);
    if (!CanReadPixels(texture) || texture.GetImageBuffer() == nullptr)
        return;
    *out = GetImagePixel<ColorRGBAf>(reinterpret_cast<const uint8_t*>(texture.GetImageBuffer()), texture.GetDataWidth(),
                                     texture.GetDataHeight(), TextureFormat(texture.GetBufferTextureFormat()),
                                     TextureWrapMode(texture.GetSettings().m_WrapMode), x, y);
}

MonoArray* WebCamTexture_GetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight)
{
    const BaseWebCamTexture& texture = Self(self);
    // The block is checked against the image before an array of its size is made.
    const bool inside = blockWidth >= 1 && blockHeight >= 1 && x >= 0 && y >= 0 &&
                        int64_t(x) + blockWidth <= texture.GetDataWidth() &&
                        int64_t(y) + blockHeight <= texture.GetDataHeight();
    const bool readable = CanReadPixels(texture);
    MonoArray* colors =
        NewEngineArray("Color", sizeof(ColorRGBAf), inside ? uint64_t(blockWidth) * uint64_t(blockHeight) : 0);
    if (readable && inside && texture.GetImageBuffer() != nullptr)
        GetImagePixelBlock<ColorRGBAf>(
            reinterpret_cast<const uint8_t*>(texture.GetImageBuffer()), texture.GetDataWidth(), texture.GetDataHeight(),
            TextureFormat(texture.GetBufferTextureFormat()), x, y, blockWidth, blockHeight,
            static_cast<ColorRGBAf*>(scripting_array_element_ptr(colors, 0, sizeof(ColorRGBAf))));
    return colors;
}

MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colors)
{
    const BaseWebCamTexture& texture = Self(self);
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (colors != nullptr)
    {
        const uint32_t length = scripting_array_length_safe(colors);
        if (length != count)
        {
            ErrorString(Format("Input color array length needs to match width * height, but %d != %d * %d", int(length),
                               width, height)
                            .c_str());
            return nullptr;
        }
    }
    else
        colors = NewEngineArray("Color32", 4, count);
    if (count != 0)
        texture.GetPixels(kTexFormatRGBA32, scripting_array_element_ptr(colors, 0, 4), size_t(count) * 4);
    else
        CanReadPixels(texture);
    return colors;
}

int WebCamTexture_get_videoRotationAngle(MonoObject* self)
{
    return Self(self).GetVideoRotationAngle();
}
bool WebCamTexture_get_videoVerticallyMirrored(MonoObject* self)
{
    return Self(self).IsVideoVerticallyMirrored();
}
bool WebCamTexture_get_didUpdateThisFrame(MonoObject* self)
{
    return Self(self).DidUpdateThisFrame();
}

#define WEBCAM_CALL(name)                                                                                              \
    {                                                                                                                  \
        "TavloEngine.WebCamTexture::" #name, reinterpret_cast<const void*>(&WebCamTexture_##name)                      \
    }
const struct
{
    const char* name;
    const void* function;
} s_WebCamCalls[] = {
    WEBCAM_CALL(Internal_CreateWebCamTexture),
    WEBCAM_CALL(INTERNAL_CALL_Play),
    WEBCAM_CALL(INTERNAL_CALL_Pause),
    WEBCAM_CALL(INTERNAL_CALL_Stop),
    WEBCAM_CALL(get_isPlaying),
    WEBCAM_CALL(get_deviceName),
    WEBCAM_CALL(set_deviceName),
    WEBCAM_CALL(get_requestedFPS),
    WEBCAM_CALL(set_requestedFPS),
    WEBCAM_CALL(get_requestedWidth),
    WEBCAM_CALL(set_requestedWidth),
    WEBCAM_CALL(get_requestedHeight),
    WEBCAM_CALL(set_requestedHeight),
    WEBCAM_CALL(get_devices),
    WEBCAM_CALL(INTERNAL_CALL_GetPixel),
    WEBCAM_CALL(GetPixels),
    WEBCAM_CALL(GetPixels32),
    WEBCAM_CALL(get_videoRotationAngle),
    WEBCAM_CALL(get_videoVerticallyMirrored),
    WEBCAM_CALL(get_didUpdateThisFrame),
};
#undef WEBCAM_CALL
} // namespace

void ExportTavloEngineWebCamTextureBindings()
{
    for (const auto& call : s_WebCamCalls)
        scripting_add_internal_call(call.name, call.function);
}
