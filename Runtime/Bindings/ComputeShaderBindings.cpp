// Internal calls of TavloEngine.ComputeShader: kernels, parameters by identifier, resources and
// dispatch. Registered with the compute buffers, the shader calls first.
#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Lumivex::FastPropertyName;

// Lets scripts look up compute kernels, set shader parameters, bind textures and buffers, and
// start dispatches on a native ComputeShader. Each call turns its managed object into the native
// one through Self, which raises when there is none, and wraps parameter identifiers with NameOf
// before handing them on. Values travel as a byte count and an address, so floats, ints, vectors
// and arrays share one setter on the shader. Managed failures are raised as Mono exceptions, and
// code after a raise relies on it not returning. The table near the end ties every function to its
// managed name and is walked once at registration.
ComputeShader& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<ComputeShader>(self);
}

// Wraps an identifier the script already holds; nothing is looked up, so the number is taken as it
// is.
FastPropertyName NameOf(int nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// Converts the managed text to a property identifier first, then goes through the integer
// overload, so both forms end in the same kind of name.
FastPropertyName NameOf(MonoString* name)
{
    ICallString text(name);
    return NameOf(ScriptingStringToProperty(text));
}

// The identifier of a buffer argument; a missing one raises as its own calls do.
ComputeBufferID BufferArgument(MonoObject* buffer)
{
    return ResolveNativeValueOrRaise<ComputeBuffer>(buffer).GetBufferHandle();
}

// The name is converted before self is resolved. A negative index from the shader means there is
// no such kernel and becomes an exception, so a script never receives a negative result.
int ComputeShader_FindKernel(MonoObject* self, MonoString* name)
{
    const FastPropertyName id = NameOf(name);
    const int kernel = Self(self).FindKernel(id);
    if (kernel < 0)
        Scripting::RaiseMonoException("FindKernel failed");
    return kernel;
}

// The quiet counterpart of FindKernel: a missing kernel is an answer of false here, not an
// exception.
bool ComputeShader_HasKernel(MonoObject* self, MonoString* name)
{
    const FastPropertyName id = NameOf(name);
    return Self(self).HasKernel(id);
}

void ComputeShader_GetKernelThreadGroupSizes(MonoObject* self, int kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    unsigned sizes[3] = {0, 0, 0};
    // The index goes over as unsigned, so -1 becomes 4294967295 and lies beyond the end of any
    // kernel list instead of before its start.
    const bool found = Self(self).GetKernelThreadGroupSizes(unsigned(kernel), sizes);
    *x = found ? sizes[0] : 0;
    *y = found ? sizes[1] : 0;
    *z = found ? sizes[2] : 0;
    // Raised only after the three outputs are written, so they hold 0 even when the script catches
    // the exception.
    if (!found)
        Scripting::RaiseMonoException("Invalid kernel index passed.");
}

void ComputeShader_SetFloat(MonoObject* self, int nameID, float value)
{
    // The 4 is a size in bytes, not an element count. The address is that of the local argument,
    // which is valid only during this call.
    Self(self).SetValueParam(NameOf(nameID), 4, &value);
}

void ComputeShader_SetInt(MonoObject* self, int nameID, int value)
{
    // Sends the integer's own bits with no conversion to float: 1 goes over as 0x00000001, while
    // SetFloat sends 1.0 as 0x3F800000.
    Self(self).SetValueParam(NameOf(nameID), 4, &value);
}

void ComputeShader_INTERNAL_CALL_SetVector(MonoObject* self, int nameID, const Vector4f* value)
{
    // Sixteen bytes are the vector's four floats of 4 bytes each; they are read through the
    // pointer the script side passes.
    Self(self).SetValueParam(NameOf(nameID), 16, value);
}

// Four bytes per element from the first one; the array is read before self is looked at.
void SetValueArray(MonoObject* self, int nameID, MonoArray* values)
{
    const uint32_t length = scripting_array_length_safe(values);
    // The element address is taken only when a first element exists; with length 0 the shader gets
    // a null pointer and a size of 0.
    const void* bytes = length != 0 ? scripting_array_element_ptr(values, 0, 4) : nullptr;
    // The size is in bytes: an array of 3 floats gives 3 * 4 = 12.
    Self(self).SetValueParam(NameOf(nameID), int(length * 4), bytes);
}

// Floats and ints share SetValueArray because both have 4-byte elements; an element type of
// another size would need its own path.
void ComputeShader_Internal_SetFloats(MonoObject* self, int nameID, MonoArray* values)
{
    SetValueArray(self, nameID, values);
}

void ComputeShader_Internal_SetInts(MonoObject* self, int nameID, MonoArray* values)
{
    SetValueArray(self, nameID, values);
}

void ComputeShader_SetTexture(MonoObject* self, int kernel, int nameID, MonoObject* texture)
{
    // The texture is resolved before self, so when both are missing the exception is the one for
    // the texture.
    Texture& native = ResolveEngineObjectOrRaise<Texture>(texture);
    ComputeShader& shader = Self(self);
    // The texture's own dimension goes along with its identifier. A false answer from the shader
    // is turned into an exception, unlike SetBuffer, which has no result to test.
    if (!shader.SetTextureParam(unsigned(kernel), NameOf(nameID), native.GetTextureID(), native.GetDimension()))
        Scripting::RaiseMonoException("SetTexture failed");
}

// The global texture is looked up before self: a missing one fails whatever self is.
void ComputeShader_SetTextureFromGlobal(MonoObject* self, int kernel, int nameID, int globalTextureNameID)
{
    const ShaderPropertySheet& globals = GetDefaultPassContext().properties;
    // The search is limited to texture entries, and a negative position means the sheet has none
    // by that name. The position indexes the sheet below, so it must be tested first.
    const int position = globals.FindProperty(NameOf(globalTextureNameID), ShaderPropertySheet::kTexture);
    if (position < 0)
        Scripting::RaiseMonoException("SetTexture failed");
    TextureID texture;
    texture.m_ID = uint32_t(globals.GetTextureProperty(position)->texEnv.m_TextureID);
    ComputeShader& shader = Self(self);
    // The dimension is given as 2D here, where SetTexture passes the one of the texture itself.
    if (!shader.SetTextureParam(unsigned(kernel), NameOf(nameID), texture, kTexDim2D))
        Scripting::RaiseMonoException("SetTexture failed");
}

// A kernel out of range is only logged by the shader.
void ComputeShader_SetBuffer(MonoObject* self, int kernel, int nameID, MonoObject* buffer)
{
    // Self is resolved in a statement of its own, so a missing shader raises before the buffer is
    // looked at.
    ComputeShader& shader = Self(self);
    shader.SetBufferParam(unsigned(kernel), NameOf(nameID), BufferArgument(buffer));
}

void ComputeShader_Dispatch(MonoObject* self, int kernel, int x, int y, int z)
{
    // Three integers after the kernel select the direct overload of DispatchComputeShader.
    Self(self).DispatchComputeShader(unsigned(kernel), x, y, z);
}

void ComputeShader_Internal_DispatchIndirect(MonoObject* self, int kernel, MonoObject* arguments, uint32_t offset)
{
    ComputeShader& shader = Self(self);
    // A buffer identifier and an offset select the other overload, in which the sizes come from
    // the buffer instead of the call.
    shader.DispatchComputeShader(unsigned(kernel), BufferArgument(arguments), offset);
}

// One row of the registration table: a managed method's full name and the address of its native
// body, with the signature erased.
struct Call
{
    const char* name;
    const void* function;
};

// The casts hide each signature from the compiler, so a function's parameters must be kept in step
// with its managed declaration by hand. A new call needs only a new row.
const Call kComputeShaderCalls[] = {
    {"TavloEngine.ComputeShader::FindKernel", reinterpret_cast<const void*>(&ComputeShader_FindKernel)},
    {"TavloEngine.ComputeShader::HasKernel", reinterpret_cast<const void*>(&ComputeShader_HasKernel)},
    {"TavloEngine.ComputeShader::GetKernelThreadGroupSizes",
     reinterpret_cast<const void*>(&ComputeShader_GetKernelThreadGroupSizes)},
    {"TavloEngine.ComputeShader::SetFloat", reinterpret_cast<const void*>(&ComputeShader_SetFloat)},
    {"TavloEngine.ComputeShader::SetInt", reinterpret_cast<const void*>(&ComputeShader_SetInt)},
    {"TavloEngine.ComputeShader::INTERNAL_CALL_SetVector",
     reinterpret_cast<const void*>(&ComputeShader_INTERNAL_CALL_SetVector)},
    {"TavloEngine.ComputeShader::Internal_SetFloats", reinterpret_cast<const void*>(&ComputeShader_Internal_SetFloats)},
    {"TavloEngine.ComputeShader::Internal_SetInts", reinterpret_cast<const void*>(&ComputeShader_Internal_SetInts)},
    {"TavloEngine.ComputeShader::SetTexture", reinterpret_cast<const void*>(&ComputeShader_SetTexture)},
    {"TavloEngine.ComputeShader::SetTextureFromGlobal",
     reinterpret_cast<const void*>(&ComputeShader_SetTextureFromGlobal)},
    {"TavloEngine.ComputeShader::SetBuffer", reinterpret_cast<const void*>(&ComputeShader_SetBuffer)},
    {"TavloEngine.ComputeShader::Dispatch", reinterpret_cast<const void*>(&ComputeShader_Dispatch)},
    {"TavloEngine.ComputeShader::Internal_DispatchIndirect",
     reinterpret_cast<const void*>(&ComputeShader_Internal_DispatchIndirect)},
};
} // namespace

// Walks the whole table, so its length is not repeated anywhere.
void RegisterComputeShaderInternalCalls()
{
    for (const Call& entry : kComputeShaderCalls)
        scripting_add_internal_call(entry.name, entry.function);
}
