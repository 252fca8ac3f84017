#pragma once
// What the texture, mesh and drawing bindings share: managed value arrays of the engine's own
// element types, the not-readable refusal of the pixel calls and the sizes of one texture level.
// Main thread, inside an internal call (the refusals raise).
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Textures/TextureFormat.h"

class Texture;
class Texture2D;

// The awake mode of an object that a script created.
constexpr int kAwakeFromScriptCreation = 4;

// The first element of a managed array, as T.
template<class T>
T* ScriptArrayElements(MonoArray* array)
{
    return static_cast<T*>(scripting_array_element_ptr(array, 0, int(sizeof(T))));
}

// A new array of the engine's value type TavloEngine.<className>, elementSize bytes each.
MonoArray* NewEngineValueArray(const char* className, int elementSize, uint64_t length);
MonoArray* NewByteArray(uint64_t length);
// A new byte array holding a copy of the bytes (none copied from null data).
MonoArray* NewByteArray(const uint8_t* data, size_t size);
MonoArray* NewIntArray(uint64_t length);
MonoClass* GetScriptingManagerIntPtrClass();

// Raises "Texture '<name>' is not readable, ..." as a TavloException.
[[noreturn]] void RaiseTextureNotReadable(const Texture& texture);

// The format the bindings report: the image data's, else the one created with, else ARGB32.
TextureFormat CurrentTextureFormat(const Texture2D& texture);

// Elements of a whole level of a 2D texture: max(side >> level, the format's smallest level) per side.
int PixelCountOfLevel(const Texture2D& texture, TextureFormat format, int mip);

// One side of a level of a stacked texture: max(size >> level, 1), the shift by the level's low bits.
inline int LevelSide(int size, int mip)
{
    const int side = size >> (mip & 31);
    return side > 1 ? side : 1;
}

// The device's native handle of the texture; 0 without a device.
intptr_t NativeTexturePointerOf(const Texture& texture);
