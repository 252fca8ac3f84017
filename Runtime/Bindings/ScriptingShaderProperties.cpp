#include "Runtime/Bindings/ScriptingShaderProperties.h"

#include <cstring>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr int kFloatBytes = 4;
constexpr int kVectorBytes = 16;
constexpr int kMatrixBytes = 64;

Lumivex::FastPropertyName NameOf(int nameID)
{
    Lumivex::FastPropertyName name;
    name.index = nameID;
    return name;
}

void SetArray(ShaderPropertySheet& sheet, int nameID, ShaderPropertySheet::PropertyType type, int elementBytes,
              MonoArray* values, int64_t count)
{
    // The count comes from the script; the array's own length bounds what is read.
    const uint32_t length = scripting_array_length_safe(values);
    if (count <= 0 || length == 0)
        return;
    const size_t elements = uint64_t(count) < length ? size_t(count) : size_t(length);
    sheet.SetArrayProperty(NameOf(nameID), type, scripting_array_element_ptr(values, 0, elementBytes),
                           size_t(elementBytes), elements);
}

// The elements of the array property of that type and their count, or null.
const void* ArrayOf(const ShaderPropertySheet& sheet, int nameID, ShaderPropertySheet::PropertyType type, int& count)
{
    count = 0;
    const int position = sheet.FindProperty(NameOf(nameID), type);
    if (position < 0)
        return nullptr;
    switch (type)
    {
    case ShaderPropertySheet::kFloat:
    {
        const ShaderPropertySheet::ArrayView<const float> view = sheet.GetFloatArray(position);
        count = view.size;
        return view.data;
    }
    case ShaderPropertySheet::kVector:
    {
        const ShaderPropertySheet::ArrayView<const Vector4f> view = sheet.GetVectorArray(position);
        count = view.size;
        return view.data;
    }
    default:
    {
        const ShaderPropertySheet::ArrayView<const float> view = sheet.GetMatrixArray(position);
        count = view.size;
        return view.data;
    }
    }
}

MonoArray* NewArrayCopy(MonoClass* elementClass, int elementBytes, const void* data, int count)
{
    if (data == nullptr || elementClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(elementClass, elementBytes, uint64_t(count));
    if (array != nullptr && count > 0)
        memcpy(scripting_array_element_ptr(array, 0, elementBytes), data, size_t(count) * size_t(elementBytes));
    return array;
}

MonoClass* VectorClass(bool asColor)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    return asColor ? classes.color : classes.vector4;
}
} // namespace

void Scripting::SetFloatArrayShaderProperty(ShaderPropertySheet& sheet, int nameID, MonoArray* values, int64_t count)
{
    SetArray(sheet, nameID, ShaderPropertySheet::kFloat, kFloatBytes, values, count);
}

void Scripting::SetVectorArrayShaderProperty(ShaderPropertySheet& sheet, int nameID, MonoArray* values, int64_t count)
{
    SetArray(sheet, nameID, ShaderPropertySheet::kVector, kVectorBytes, values, count);
}

void Scripting::SetMatrixArrayShaderProperty(ShaderPropertySheet& sheet, int nameID, MonoArray* values, int64_t count)
{
    SetArray(sheet, nameID, ShaderPropertySheet::kMatrix, kMatrixBytes, values, count);
}

MonoArray* Scripting::GetFloatArrayShaderProperty(const ShaderPropertySheet& sheet, int nameID)
{
    int count = 0;
    const void* data = ArrayOf(sheet, nameID, ShaderPropertySheet::kFloat, count);
    return NewArrayCopy(GetScriptingManager().GetCommonClasses().floatSingle, kFloatBytes, data, count);
}

MonoArray* Scripting::GetVectorArrayShaderProperty(const ShaderPropertySheet& sheet, int nameID, bool asColor)
{
    int count = 0;
    const void* data = ArrayOf(sheet, nameID, ShaderPropertySheet::kVector, count);
    return NewArrayCopy(VectorClass(asColor), kVectorBytes, data, count);
}

MonoArray* Scripting::GetMatrixArrayShaderProperty(const ShaderPropertySheet& sheet, int nameID)
{
    int count = 0;
    const void* data = ArrayOf(sheet, nameID, ShaderPropertySheet::kMatrix, count);
    return NewArrayCopy(GetCoreScriptingClasses().matrix4x4, kMatrixBytes, data, count);
}

void Scripting::CopyFloatArrayShaderPropertyToList(MonoObject* list, const ShaderPropertySheet& sheet, int nameID)
{
    int count = 0;
    const void* data = ArrayOf(sheet, nameID, ShaderPropertySheet::kFloat, count);
    Scripting::CopyIntoList(list, kFloatBytes, data, count);
}

void Scripting::CopyVectorArrayShaderPropertyToList(MonoObject* list, const ShaderPropertySheet& sheet, int nameID,
                                                    bool)
{
    // Colours and vectors share one layout; the list's own element class stands.
    int count = 0;
    const void* data = ArrayOf(sheet, nameID, ShaderPropertySheet::kVector, count);
    Scripting::CopyIntoList(list, kVectorBytes, data, count);
}

void Scripting::CopyMatrixArrayShaderPropertyToList(MonoObject* list, const ShaderPropertySheet& sheet, int nameID)
{
    int count = 0;
    const void* data = ArrayOf(sheet, nameID, ShaderPropertySheet::kMatrix, count);
    Scripting::CopyIntoList(list, kMatrixBytes, data, count);
}

int32_t Scripting::GetTextureShaderProperty(const ShaderPropertySheet& sheet, int nameID)
{
    const int position = sheet.FindProperty(NameOf(nameID), ShaderPropertySheet::kTexture);
    if (position < 0)
        return 0;
    return sheet.GetTextureProperty(position)->texEnv.m_TextureID;
}
