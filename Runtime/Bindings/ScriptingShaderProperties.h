#pragma once
// Moving shader property arrays and textures between a property sheet and script arrays and lists.
// Shared by the bindings that expose a sheet to scripts (property blocks, materials, globals).
// Main thread.
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

class ShaderPropertySheet;

namespace Scripting
{
// Stores count elements of the array as an array property of the sheet. The count is capped at the
// array's real length; a null array or a count of 0 stores nothing.
void SetFloatArrayShaderProperty(ShaderPropertySheet& sheet, int nameID, MonoArray* values, int64_t count);
void SetVectorArrayShaderProperty(ShaderPropertySheet& sheet, int nameID, MonoArray* values, int64_t count);
void SetMatrixArrayShaderProperty(ShaderPropertySheet& sheet, int nameID, MonoArray* values, int64_t count);

// A new array holding a copy of the array property, or null when the sheet has none of that type.
MonoArray* GetFloatArrayShaderProperty(const ShaderPropertySheet& sheet, int nameID);
MonoArray* GetVectorArrayShaderProperty(const ShaderPropertySheet& sheet, int nameID, bool asColor);
MonoArray* GetMatrixArrayShaderProperty(const ShaderPropertySheet& sheet, int nameID);

// Fills the caller's list with the array property; an absent property leaves the list empty.
void CopyFloatArrayShaderPropertyToList(MonoObject* list, const ShaderPropertySheet& sheet, int nameID);
void CopyVectorArrayShaderPropertyToList(MonoObject* list, const ShaderPropertySheet& sheet, int nameID, bool asColor);
void CopyMatrixArrayShaderPropertyToList(MonoObject* list, const ShaderPropertySheet& sheet, int nameID);

// The texture identifier the sheet stores for the property, 0 when it has no texture of that id.
int32_t GetTextureShaderProperty(const ShaderPropertySheet& sheet, int nameID);
} // namespace Scripting
