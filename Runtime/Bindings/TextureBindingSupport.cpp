#include "Runtime/Bindings/TextureBindingSupport.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A large array comes fresh from the system, untouched: filling it would fault in one 4 KiB page
// at a time (4096 faults for 16 MiB, ten times the copy itself). Huge pages over the whole 2 MiB
// spans inside it, and every page made present in one call, leave the fill only the copy. Both are
// hints: where the kernel declines, the pages come one by one as before. An array of 1 MiB or more
// cannot lie in one of the runtime's 1 MiB large-object sections (which it clears itself when it
// hands them out), so it always has a mapping of its own, fresh on every call.
void AdviseHugePagesForFill(MonoArray* array, int elementSize, uint64_t length)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const uint64_t bytes = uint64_t(elementSize) * length;
    constexpr uint64_t kOwnMapping = uint64_t(1) << 20;
    if (array == nullptr || bytes < kOwnMapping)
        return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(scripting_array_element_ptr(array, 0, elementSize));
    const uintptr_t last = first + uintptr_t(bytes);
    const uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = last & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // Only pages wholly inside the array: the ones at its ends may border memory of the runtime's.
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (first + page - 1) & ~(page - 1);
    const uintptr_t to = last & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)array;
    (void)elementSize;
    (void)length;
#endif
}

MonoArray* NewArrayToFill(MonoClass* elementClass, int elementSize, uint64_t length)
{
    MonoArray* array = scripting_array_new(elementClass, elementSize, length);
    AdviseHugePagesForFill(array, elementSize, length);
    return array;
}
} // namespace

MonoArray* NewEngineValueArray(const char* className, int elementSize, uint64_t length)
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", className);
    return NewArrayToFill(klass, elementSize, length);
}

MonoArray* NewByteArray(uint64_t length)
{
    return NewArrayToFill(GetScriptingManager().GetCommonClasses().byteClass, 1, length);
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
