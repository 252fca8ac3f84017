#include "Runtime/Bindings/TextureBindingSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Textures/Texture.h"

MonoArray* NewEngineValueArray(const char* className, int elementSize, uint64_t length)
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", className);
    return scripting_array_new(klass, elementSize, length);
}

MonoArray* NewByteArray(uint64_t length)
{
    return scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, length);
}

MonoArray* NewByteArray(const uint8_t* data, size_t size)
{
    MonoArray* array = NewByteArray(size);
    if (size != 0 && data != nullptr)
        memcpy(scripting_array_element_ptr(array, 0, 1), data, size);
    return array;
}

MonoArray* NewIntArray(uint64_t length)
{
    return scripting_array_new(GetScriptingManager().GetCommonClasses().int32, int(sizeof(int32_t)), length);
}

MonoClass* GetScriptingManagerIntPtrClass()
{
    return GetScriptingManager().GetCommonClasses().intPtr;
}

void RaiseTextureNotReadable(const Texture& texture)
{
    Scripting::RaiseMonoException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                                  "You can make the texture readable in the Texture Import Settings.",
                                  texture.GetName());
}

TextureFormat CurrentTextureFormat(const Texture2D& texture)
{
    return texture.GetTextureFormat();
}

int PixelCountOfLevel(const Texture2D& texture, TextureFormat format, int mip)
{
    const int minimum = GetMinimumTextureMipSizeForFormat(format);
    int width = texture.GetDataWidth() >> (mip & 31);
    int height = texture.GetDataHeight() >> (mip & 31);
    width = width > minimum ? width : minimum;
    height = height > minimum ? height : minimum;
    return width * height;
}

intptr_t NativeTexturePointerOf(const Texture& texture)
{
    return texture.GetNativeTexturePtr();
}
