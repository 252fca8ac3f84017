// Internal calls of TavloEngine.MaterialPropertyBlock. A managed block holds its native property
// sheet in its first field and owns it; properties arrive as shader property identifiers.
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ScriptingShaderProperties.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Lumivex::FastPropertyName;

// The calls that need a live sheet go through here. They use the reference without a null test,
// because the resolve raises instead of returning when it finds no sheet.
ShaderPropertySheet& Block(MonoObject* self)
{
    return ResolveNativeValueOrRaise<ShaderPropertySheet>(self);
}

// Overwrites the pointer field without releasing what it held, so the caller has to deal with the
// old sheet first. DestroyBlock reads the pointer before clearing it, and InitBlock runs
// DestroyBlock before storing a new one.
void StoreNative(MonoObject* self, ShaderPropertySheet* sheet)
{
    // Copies the pointer itself, not the sheet: the source is the address of the parameter and the
    // size is that of a pointer, 8 bytes on a 64-bit platform. The target is the first field,
    // directly behind the object header.
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &sheet, sizeof(sheet));
}

// Wraps the identifier by setting the index directly. No name is looked up and no range is tested,
// so the sheet sees the number exactly as the script passed it.
FastPropertyName NameOf(int nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// Reads the field with NativeValueOf rather than Block, so a block that holds no sheet is passed
// over quietly instead of raising. InitBlock depends on this, since a newly constructed object has
// nothing to release yet.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    // Cleared before the release: a second release, or a call after it, finds no sheet instead of
    // a freed one.
    ShaderPropertySheet* sheet = NativeValueOf<ShaderPropertySheet>(self);
    if (sheet == nullptr)
        return;
    StoreNative(self, nullptr);
    // The label has to be the one InitBlock allocates with, so that the sheet is returned to the
    // allocator it came from.
    TAVLO_DELETE(sheet, kMemShader);
}

// Gives the managed object a new, empty sheet. The order is null test, release, store: storing
// before the release would lose the only pointer to the old sheet.
void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    // Has to come first, because the steps below read and write memory at an offset from self.
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live block (by reflection) replaces it: the old sheet is released.
    MaterialPropertyBlock_DestroyBlock(self);
    // The first kMemShader is the label the sheet object itself is allocated under; the second is
    // an argument to its constructor.
    StoreNative(self, TAVLO_NEW(ShaderPropertySheet, kMemShader)(kMemShader));
}

// A block whose sheet has been released raises here; it is not reported as empty.
bool MaterialPropertyBlock_get_isEmpty(MonoObject* self)
{
    return Block(self).GetPropertyCount() == 0;
}

void MaterialPropertyBlock_SetFloat(MonoObject* self, int nameID, float value)
{
    Block(self).SetFloat(NameOf(nameID), value);
}

// The vector arrives by pointer and is read without a null test, so the caller must pass the
// address of a complete four-float value.
void MaterialPropertyBlock_INTERNAL_CALL_SetVector(MonoObject* self, int nameID, const Vector4f* value)
{
    Block(self).SetVector(NameOf(nameID), *value);
}

// A color goes in through the same SetVector as a plain vector. Only the gamma-space flag sets it
// apart, and the four components are passed on here unconverted. Dropping the flag would make
// SetColor behave exactly like SetVector.
void MaterialPropertyBlock_INTERNAL_CALL_SetColor(MonoObject* self, int nameID, const Vector4f* value)
{
    Block(self).SetVector(NameOf(nameID), *value, ShaderPropertySheet::kSetFlagGammaSpace);
}

// The pointer must lead to 16 consecutive floats, the same amount that GetMatrix writes back.
void MaterialPropertyBlock_INTERNAL_CALL_SetMatrix(MonoObject* self, int nameID, const float* value)
{
    Block(self).SetMatrix(NameOf(nameID), Matrix4x4f(value));
}

void MaterialPropertyBlock_SetTexture(MonoObject* self, int nameID, MonoObject* texture)
{
    // The texture is judged before the block.
    Object* native = texture != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(texture) : nullptr;
    // A null reference and a wrapper with no native object behind it end in the same exception, so
    // a texture cannot be unset by passing null.
    if (native == nullptr)
        Scripting::RaiseArgumentException("texture is null");
    // The static_cast tests nothing at run time. It relies on the managed signature letting only
    // textures through.
    Block(self).SetTextureWithNoScaleAndOffset(NameOf(nameID), static_cast<Texture*>(native));
}

// Unlike SetTexture, this call accepts a buffer that has no native object behind it and stores the
// handle 0 for it instead of raising.
void MaterialPropertyBlock_SetBuffer(MonoObject* self, int nameID, MonoObject* buffer)
{
    // Resolved before the buffer is looked at, so a released block raises whatever the buffer is.
    ShaderPropertySheet& sheet = Block(self);
    const ComputeBuffer* native = NativeValueOf<ComputeBuffer>(buffer);
    sheet.SetComputeBuffer(NameOf(nameID), native != nullptr ? native->GetBufferHandle() : ComputeBufferID(0));
}

// A property that is not found reads as 0, so a script cannot tell it from one that was set to 0.
float MaterialPropertyBlock_GetFloat(MonoObject* self, int nameID)
{
    const ShaderPropertySheet& sheet = Block(self);
    // The search takes the kind as well as the name. The result is a position within the sheet,
    // and a negative one means not found.
    const int position = sheet.FindProperty(NameOf(nameID), ShaderPropertySheet::kFloat);
    return position >= 0 ? *sheet.GetFloatValue(position) : 0.0f;
}

void MaterialPropertyBlock_INTERNAL_CALL_GetVector(MonoObject* self, int nameID, Vector4f* out)
{
    const ShaderPropertySheet& sheet = Block(self);
    const int position = sheet.FindProperty(NameOf(nameID), ShaderPropertySheet::kVector);
    // Zeros are the answer for a property that is not found. The local is copied out in either
    // case, so the caller's vector is always written and never keeps an old value.
    Vector4f value(0.0f, 0.0f, 0.0f, 0.0f);
    if (position >= 0)
        memcpy(&value, sheet.GetVectorValue(position), sizeof(value));
    *out = value;
}

// A matrix that is not found reads as identity, not as zeros as in GetFloat and GetVector, so
// using the result unchecked leaves points where they are.
void MaterialPropertyBlock_INTERNAL_CALL_GetMatrix(MonoObject* self, int nameID, float* out)
{
    const ShaderPropertySheet& sheet = Block(self);
    const int position = sheet.FindProperty(NameOf(nameID), ShaderPropertySheet::kMatrix);
    const Matrix4x4f value = position >= 0 ? sheet.GetMatrixValue(position) : Matrix4x4f::identity;
    // Writes 16 floats, 64 bytes, so out must have room for a whole matrix.
    memcpy(out, value.GetPtr(), sizeof(float) * 16);
}

// The sheet yields a texture identifier, not a pointer, so the object is looked up anew on each
// call. Null comes back both when the identifier is 0 and when no texture is found under it any
// more.
MonoObject* MaterialPropertyBlock_GetTexture(MonoObject* self, int nameID)
{
    const int32_t id = Scripting::GetTextureShaderProperty(Block(self), nameID);
    if (id == 0)
        return nullptr;
    Texture* texture = Texture::FindTextureByID(TextureID(uint32_t(id)));
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

// The array variants pass the array's whole length as the count. The list variants below end in
// the same helpers but bring a count of their own.
void MaterialPropertyBlock_SetFloatArrayImpl(MonoObject* self, int nameID, MonoArray* values)
{
    Scripting::SetFloatArrayShaderProperty(Block(self), nameID, values, scripting_array_length_safe(values));
}
void MaterialPropertyBlock_SetVectorArrayImpl(MonoObject* self, int nameID, MonoArray* values)
{
    Scripting::SetVectorArrayShaderProperty(Block(self), nameID, values, scripting_array_length_safe(values));
}
void MaterialPropertyBlock_SetMatrixArrayImpl(MonoObject* self, int nameID, MonoArray* values)
{
    Scripting::SetMatrixArrayShaderProperty(Block(self), nameID, values, scripting_array_length_safe(values));
}

// A null list, or anything but a list, sets nothing.
void MaterialPropertyBlock_SetFloatArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    // Resolved before the list is examined, so a released block raises even when the list would
    // have set nothing.
    ShaderPropertySheet& sheet = Block(self);
    MonoArray* items = nullptr;
    int count = 0;
    // The count travels apart from the array because a managed list keeps spare capacity: a list
    // of 3 items may sit on an array of 4 slots. Using the array's length would send the unused
    // slot as a fourth value.
    if (Scripting::GetListItems(list, items, count))
        Scripting::SetFloatArrayShaderProperty(sheet, nameID, items, count);
}
void MaterialPropertyBlock_SetVectorArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    // As in the float variant, the block is judged before the list.
    ShaderPropertySheet& sheet = Block(self);
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        Scripting::SetVectorArrayShaderProperty(sheet, nameID, items, count);
}
void MaterialPropertyBlock_SetMatrixArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    // The block comes first here too, so the three list setters fail in the same order.
    ShaderPropertySheet& sheet = Block(self);
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        Scripting::SetMatrixArrayShaderProperty(sheet, nameID, items, count);
}

MonoArray* MaterialPropertyBlock_GetFloatArray(MonoObject* self, int nameID)
{
    return Scripting::GetFloatArrayShaderProperty(Block(self), nameID);
}
MonoArray* MaterialPropertyBlock_GetVectorArray(MonoObject* self, int nameID)
{
    // The final false is the same one the list variant passes; change both together or the array
    // and list reads may disagree.
    return Scripting::GetVectorArrayShaderProperty(Block(self), nameID, false);
}
MonoArray* MaterialPropertyBlock_GetMatrixArray(MonoObject* self, int nameID)
{
    return Scripting::GetMatrixArrayShaderProperty(Block(self), nameID);
}

// Fills a list the caller supplies, where GetFloatArray returns an array.
void MaterialPropertyBlock_GetFloatArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Scripting::CopyFloatArrayShaderPropertyToList(list, Block(self), nameID);
}
void MaterialPropertyBlock_GetVectorArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Scripting::CopyVectorArrayShaderPropertyToList(list, Block(self), nameID, false);
}
void MaterialPropertyBlock_GetMatrixArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Scripting::CopyMatrixArrayShaderPropertyToList(list, Block(self), nameID);
}

// Empties the sheet in place. The pointer in the managed object is untouched, so the block can be
// filled again without another InitBlock.
void MaterialPropertyBlock_Clear(MonoObject* self)
{
    Block(self).Clear(true);
}

// Function pointers do not convert to const void* implicitly, hence the cast. It also drops the
// signature, so the compiler cannot compare a function's parameters with the managed declaration;
// they have to be kept matching by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Paired with the function table purely by position: entry 3 here, SetFloat, belongs to entry 3
// there. A new call goes into both tables at the same place, before the closing null.
const char* const s_MaterialPropertyBlock_IcallNames[] = {"TavloEngine.MaterialPropertyBlock::InitBlock",
                                                          "TavloEngine.MaterialPropertyBlock::DestroyBlock",
                                                          "TavloEngine.MaterialPropertyBlock::get_isEmpty",
                                                          "TavloEngine.MaterialPropertyBlock::SetFloat",
                                                          "TavloEngine.MaterialPropertyBlock::INTERNAL_CALL_SetVector",
                                                          "TavloEngine.MaterialPropertyBlock::INTERNAL_CALL_SetColor",
                                                          "TavloEngine.MaterialPropertyBlock::INTERNAL_CALL_SetMatrix",
                                                          "TavloEngine.MaterialPropertyBlock::SetTexture",
                                                          "TavloEngine.MaterialPropertyBlock::SetBuffer",
                                                          "TavloEngine.MaterialPropertyBlock::GetFloat",
                                                          "TavloEngine.MaterialPropertyBlock::INTERNAL_CALL_GetVector",
                                                          "TavloEngine.MaterialPropertyBlock::INTERNAL_CALL_GetMatrix",
                                                          "TavloEngine.MaterialPropertyBlock::GetTexture",
                                                          "TavloEngine.MaterialPropertyBlock::SetFloatArrayImpl",
                                                          "TavloEngine.MaterialPropertyBlock::SetVectorArrayImpl",
                                                          "TavloEngine.MaterialPropertyBlock::SetMatrixArrayImpl",
                                                          "TavloEngine.MaterialPropertyBlock::SetFloatArrayImplList",
                                                          "TavloEngine.MaterialPropertyBlock::SetVectorArrayImplList",
                                                          "TavloEngine.MaterialPropertyBlock::SetMatrixArrayImplList",
                                                          "TavloEngine.MaterialPropertyBlock::GetFloatArray",
                                                          "TavloEngine.MaterialPropertyBlock::GetVectorArray",
                                                          "TavloEngine.MaterialPropertyBlock::GetMatrixArray",
                                                          "TavloEngine.MaterialPropertyBlock::GetFloatArrayImplList",
                                                          "TavloEngine.MaterialPropertyBlock::GetVectorArrayImplList",
                                                          "TavloEngine.MaterialPropertyBlock::GetMatrixArrayImplList",
                                                          "TavloEngine.MaterialPropertyBlock::Clear",
                                                          nullptr};

// The entries are all plain const void*, so two swapped lines still compile and would make a
// script call reach the wrong function.
const void* const s_MaterialPropertyBlock_IcallFuncs[] = {F_(&MaterialPropertyBlock_InitBlock),
                                                          F_(&MaterialPropertyBlock_DestroyBlock),
                                                          F_(&MaterialPropertyBlock_get_isEmpty),
                                                          F_(&MaterialPropertyBlock_SetFloat),
                                                          F_(&MaterialPropertyBlock_INTERNAL_CALL_SetVector),
                                                          F_(&MaterialPropertyBlock_INTERNAL_CALL_SetColor),
                                                          F_(&MaterialPropertyBlock_INTERNAL_CALL_SetMatrix),
                                                          F_(&MaterialPropertyBlock_SetTexture),
                                                          F_(&MaterialPropertyBlock_SetBuffer),
                                                          F_(&MaterialPropertyBlock_GetFloat),
                                                          F_(&MaterialPropertyBlock_INTERNAL_CALL_GetVector),
                                                          F_(&MaterialPropertyBlock_INTERNAL_CALL_GetMatrix),
                                                          F_(&MaterialPropertyBlock_GetTexture),
                                                          F_(&MaterialPropertyBlock_SetFloatArrayImpl),
                                                          F_(&MaterialPropertyBlock_SetVectorArrayImpl),
                                                          F_(&MaterialPropertyBlock_SetMatrixArrayImpl),
                                                          F_(&MaterialPropertyBlock_SetFloatArrayImplList),
                                                          F_(&MaterialPropertyBlock_SetVectorArrayImplList),
                                                          F_(&MaterialPropertyBlock_SetMatrixArrayImplList),
                                                          F_(&MaterialPropertyBlock_GetFloatArray),
                                                          F_(&MaterialPropertyBlock_GetVectorArray),
                                                          F_(&MaterialPropertyBlock_GetMatrixArray),
                                                          F_(&MaterialPropertyBlock_GetFloatArrayImplList),
                                                          F_(&MaterialPropertyBlock_GetVectorArrayImplList),
                                                          F_(&MaterialPropertyBlock_GetMatrixArrayImplList),
                                                          F_(&MaterialPropertyBlock_Clear),
                                                          nullptr};
// Both tables hold pointers, so equal byte sizes mean equal entry counts, here 26 calls and the
// null in each. It catches an entry added to one table only, but not a difference in order.
static_assert(sizeof(s_MaterialPropertyBlock_IcallNames) == sizeof(s_MaterialPropertyBlock_IcallFuncs),
              "one function per name");
} // namespace

// Sits outside the unnamed namespace so that start-up code in other files can call it. It has to
// run before a script first uses a MaterialPropertyBlock, or the runtime cannot resolve these
// calls.
void RegisterMaterialPropertyBlockInternalCalls()
{
    RegisterInternalCallArrays(s_MaterialPropertyBlock_IcallNames, s_MaterialPropertyBlock_IcallFuncs);
}
