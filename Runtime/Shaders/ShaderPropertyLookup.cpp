/*
 * Resolves a property name to a pointer into the storage that holds its value, and fills in the
 * location on every path out. The float, vector and matrix getters share one ladder: no name,
 * device value, sheets, default. Textures and buffers depart from it, because a value found there
 * can still be passed over as unusable. Nothing is copied, so a result lasts only as long as the
 * sheet or device values behind it. The only state kept here is the default texture provider and
 * the fallback bindings.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace Lumivex
{
namespace shaderprops
{
namespace
{
// The device's texture bindings are read as shader texture bindings: the same five 32-bit fields.
static_assert(sizeof(BuiltinTexEnv) == sizeof(TexEnv), "built-in and sheet texture bindings match");

// The getters return the addresses of these defaults, so they need static storage.
const float kZeroFloat = 0.0f;
const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
// The identity reads the same by rows or by columns, so the default does not depend on matrix
// layout.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const ComputeBufferID kNoBuffer = 0;

// Null when there is no device; built-in names then end at the type's default.
const BuiltinShaderParamValues* DeviceValues()
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

void Locate(PropertyLocation& location, int32_t kind, int32_t index)
{
    location.kind = kind;
    location.index = index;
}

// Whether the sheet holds any property of the type: a search of an empty run finds nothing.
bool HasRun(const ShaderPropertySheet& sheet, ShaderPropertySheet::PropertyType type)
{
    return sheet.GetRunStart(type) != sheet.GetRunStart(type + 1);
}

// The position of the property in the first sheet that holds it, with the location filled.
const ShaderPropertySheet* FindInSheets(const ShaderPropertySheet& local, const ShaderPropertySheet& global,
                                        FastPropertyName name, ShaderPropertySheet::PropertyType type,
                                        PropertyLocation& location, int& position)
{
    const ShaderPropertySheet* sheets[2] = {&local, &global};
    // The loop counter is also stored as the location's kind, so the array order must match kLocal
    // = 0 and kGlobal = 1.
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!HasRun(*sheets[kind], type))
            continue;
        position = sheets[kind]->FindProperty(name, type);
        if (position >= 0)
        {
            // The index is relative to the start of the type's run: position 5 in a run that
            // starts at 3 is recorded as 2.
            Locate(location, kind, position - sheets[kind]->GetRunStart(type));
            return sheets[kind];
        }
    }
    return nullptr;
}

// A binding with texture ID 0 is never usable, even when any dimension is accepted.
bool Usable(const TexEnv& env, int dimension)
{
    return env.m_TextureID != 0 && (dimension == kTexDimAny || dimension == env.m_TexDim);
}

// Null covers three cases alike: the name is not a built-in texture, its number is out of range,
// or there is no device.
const TexEnv* DeviceTexEnv(FastPropertyName name)
{
    if (!name.IsBuiltinTexEnv() || name.BuiltinIndex() >= kShaderTexEnvCount)
        return nullptr;
    const BuiltinShaderParamValues* values = DeviceValues();
    if (values == nullptr)
        return nullptr;
    // The cast relies on both structs having the same layout, so a field changed in one must be
    // changed in the other.
    return reinterpret_cast<const TexEnv*>(&values->GetTexEnvParam(name.BuiltinIndex()));
}
} // namespace

Found<float> GetFloat(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                      PropertyLocation& location)
{
    if (name.index == -1)
    {
        // A missing name gets its own kind, which lets a reader of the location tell it from a
        // name that was looked up and not found.
        Locate(location, PropertyLocation::kNoName, -1);
        return {&kZeroFloat, 1};
    }
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* values = DeviceValues();
        // A built-in name that fails this test goes straight to the default and is never searched
        // for in the sheets.
        if (values != nullptr && name.BuiltinIndex() < kShaderVecCount)
        {
            Locate(location, PropertyLocation::kBuiltin, name.BuiltinIndex());
            // Built-in floats live in the vector table, so a float reads the x component and
            // counts as one element.
            return {&values->GetVectorParam(name.BuiltinIndex()).x, 1};
        }
    }
    else
    {
        int position = -1;
        if (const ShaderPropertySheet* sheet =
                FindInSheets(local, global, name, ShaderPropertySheet::kFloat, location, position))
            return {sheet->GetFloatValue(position), ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(position))};
    }
    Locate(location, PropertyLocation::kDefault, -1);
    return {&kZeroFloat, 1};
}

Found<Vector4f> GetVector(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                          PropertyLocation& location)
{
    if (name.index == -1)
    {
        Locate(location, PropertyLocation::kNoName, -1);
        return {&kZeroVector, 1};
    }
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* values = DeviceValues();
        if (values != nullptr && name.BuiltinIndex() < kShaderVecCount)
        {
            Locate(location, PropertyLocation::kBuiltin, name.BuiltinIndex());
            // Unlike a built-in float, a built-in vector may be an array, so its count comes from
            // the device's parameter table.
            return {&values->GetVectorParam(name.BuiltinIndex()), GetBuiltinVectorParamArraySize(name.BuiltinIndex())};
        }
    }
    else
    {
        int position = -1;
        if (const ShaderPropertySheet* sheet =
                FindInSheets(local, global, name, ShaderPropertySheet::kVector, location, position))
            return {sheet->GetVectorValue(position), ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(position))};
    }
    Locate(location, PropertyLocation::kDefault, -1);
    return {&kZeroVector, 1};
}

Found<float> GetMatrix(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                       PropertyLocation& location)
{
    if (name.index == -1)
    {
        Locate(location, PropertyLocation::kNoName, -1);
        return {kIdentity, 1};
    }
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* values = DeviceValues();
        if (values != nullptr && name.BuiltinIndex() < kShaderMatCount)
        {
            Locate(location, PropertyLocation::kBuiltin, name.BuiltinIndex());
            return {values->GetMatrixParam(name.BuiltinIndex()).GetPtr(),
                    GetBuiltinMatrixParamArraySize(name.BuiltinIndex())};
        }
    }
    else
    {
        // The matrix run is searched, but the value is read through GetFloatValue because callers
        // receive plain floats, not a matrix type.
        int position = -1;
        if (const ShaderPropertySheet* sheet =
                FindInSheets(local, global, name, ShaderPropertySheet::kMatrix, location, position))
            return {sheet->GetFloatValue(position), ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(position))};
    }
    Locate(location, PropertyLocation::kDefault, -1);
    return {kIdentity, 1};
}

const TexEnv* GetTexEnv(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                        int dimension, PropertyLocation& location)
{
    // An unusable device texture does not end the search as it does for the other types; the
    // sheets are still tried under the same name.
    if (const TexEnv* device = DeviceTexEnv(name); device != nullptr && Usable(*device, dimension))
    {
        Locate(location, PropertyLocation::kBuiltin, name.BuiltinIndex());
        return device;
    }
    const ShaderPropertySheet* sheets[2] = {&local, &global};
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!HasRun(*sheets[kind], ShaderPropertySheet::kTexture))
            continue;
        const int position = sheets[kind]->FindProperty(name, ShaderPropertySheet::kTexture);
        if (position < 0)
            continue;
        const TexEnv& env = sheets[kind]->GetTextureProperty(position)->texEnv;
        if (Usable(env, dimension))
        {
            // For textures the index is the value offset from the descriptor, not the position
            // within the run that FindInSheets records.
            Locate(location, kind, int32_t(ShaderPropertySheet::GetOffset(sheets[kind]->GetDescriptor(position))));
            return &env;
        }
        // A texture that does not fit stands aside for the built-in texture it names as its default.
        FastPropertyName defaultName;
        // The fallback is tried per sheet. If a cube is requested and the local sheet holds a 2D
        // texture, that binding's default name is tried next, and a usable cube there wins before
        // the global sheet is looked at.
        defaultName.index = env.m_DefaultName;
        if (const TexEnv* device = DeviceTexEnv(defaultName); device != nullptr && Usable(*device, dimension))
        {
            Locate(location, PropertyLocation::kBuiltin, defaultName.BuiltinIndex());
            return device;
        }
    }
    Locate(location, PropertyLocation::kDefault, -1);
    return GetDefaultTexEnv(dimension);
}

const ComputeBufferID* GetComputeBuffer(const ShaderPropertySheet& local, const ShaderPropertySheet& global,
                                        FastPropertyName name, PropertyLocation& location)
{
    // Buffers have no device branch, so a built-in name is searched for in the sheets like any
    // other.
    if (name.index == -1)
    {
        Locate(location, PropertyLocation::kNoName, -1);
        return &kNoBuffer;
    }
    const ShaderPropertySheet* sheets[2] = {&local, &global};
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!HasRun(*sheets[kind], ShaderPropertySheet::kBuffer))
            continue;
        const int position = sheets[kind]->FindProperty(name, ShaderPropertySheet::kBuffer);
        if (position < 0)
            continue;
        const ComputeBufferID* buffer = sheets[kind]->GetBufferValue(position);
        // A zero buffer in the local sheet does not hide the global one: with local 0 and global 7
        // the result is 7, located as kGlobal.
        if (*buffer == 0)
            continue;
        Locate(location, kind, int32_t(ShaderPropertySheet::GetOffset(sheets[kind]->GetDescriptor(position))));
        return buffer;
    }
    Locate(location, PropertyLocation::kDefault, -1);
    return &kNoBuffer;
}

namespace
{
// A plain pointer without a lock, so it should be set while no other thread is looking up
// textures. Null means that no provider is installed.
DefaultTexEnvProvider s_DefaultTexEnvProvider = nullptr;
}

void SetDefaultTexEnvProvider(DefaultTexEnvProvider provider)
{
    s_DefaultTexEnvProvider = provider;
}

const TexEnv* GetDefaultTexEnv(int dimension)
{
    // One binding per dimension with static lifetime, so returned pointers stay valid and repeated
    // calls give the same address.
    static TexEnv s_Defaults[kTexDimCubeArray + 1];
    // A dimension outside the table falls back to 2D, so -1 selects the kTexDim2D entry. The
    // provider is given this corrected index, not the caller's value.
    const int index = dimension >= 0 && dimension <= kTexDimCubeArray ? dimension : int(kTexDim2D);
    if (s_DefaultTexEnvProvider != nullptr)
        if (const TexEnv* provided = s_DefaultTexEnvProvider(index); provided != nullptr)
            return provided;
    TexEnv& env = s_Defaults[index];
    env.m_TexDim = index;
    env.m_RequiredTexDim = index;
    return &env;
}
} // namespace shaderprops
} // namespace Lumivex
