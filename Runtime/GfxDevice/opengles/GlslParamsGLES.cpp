/*
 * Reads back from a linked GL program what it consumes and records it as engine parameters.
 * FillParamsBaseGLES drives the passes: uniform blocks, atomic counter buffers, then the active
 * uniforms one by one, then storage blocks, and last the parameter buffer size. The order matters,
 * because an atomic counter uniform finds its binding in the counter buffer list read before it,
 * and the counters gathered from the uniforms are then paired with storage blocks by name. Sampler
 * units are set with glUniform1i, which acts on the current program, so the one being read has to
 * be current.
 */
#include "Runtime/GfxDevice/opengles/GlslParamsGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// Room for a name and its terminator; GL cuts longer names to 1023 characters.
constexpr GLsizei kMaxNameLength = 1024;
// Ten characters long, so in a name such as "hlslcc_mtx4x3Foo" the row digit is at index 10, the
// column digit at 12 and the rest starts at 13. ReflectUniform relies on these positions.
const char kMatrixPrefix[] = "hlslcc_mtx";
const char kComparePrefix[] = "hlslcc_zcmp";
const char kInstancingPrefix[] = "TavloInstancing";

// Value types as the uniform appliers read them.
enum
{
    kParamFloat = 0,
    kParamInt = 1,
    kParamUInt = 2,
    kParamBool = 3
};

// Texture dimensions of the engine's texture layer.
enum
{
    kDim2D = 2,
    kDim3D = 3,
    kDimCube = 4,
    kDim2DArray = 5,
    kDimCubeArray = 6
};

// GL's matrix type for rows r and columns c of an "hlslcc_mtx" name, by (c - 2) * 3 + (r - 2).
const GLenum kMatrixTypes[9] = {GL_FLOAT_MAT2,   GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x2, GL_FLOAT_MAT3,
                                GL_FLOAT_MAT3x4, GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4};

// compare() limits the range to the text's own length, so a text shorter than the prefix is simply
// unequal.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The type is one of the kParam values and columns is the component count, 1 for a scalar.
struct ValueShape
{
    int type;
    int columns;
};

// Scalars and vectors by GL type; columns 0 when the type is none of them.
ValueShape VectorShape(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT:
        return {kParamFloat, 1};
    case GL_FLOAT_VEC2:
        return {kParamFloat, 2};
    case GL_FLOAT_VEC3:
        return {kParamFloat, 3};
    case GL_FLOAT_VEC4:
        return {kParamFloat, 4};
    case GL_INT:
        return {kParamInt, 1};
    case GL_INT_VEC2:
        return {kParamInt, 2};
    case GL_INT_VEC3:
        return {kParamInt, 3};
    case GL_INT_VEC4:
        return {kParamInt, 4};
    case GL_UNSIGNED_INT:
        return {kParamUInt, 1};
    case GL_UNSIGNED_INT_VEC2:
        return {kParamUInt, 2};
    case GL_UNSIGNED_INT_VEC3:
        return {kParamUInt, 3};
    case GL_UNSIGNED_INT_VEC4:
        return {kParamUInt, 4};
    case GL_BOOL:
        return {kParamBool, 1};
    case GL_BOOL_VEC2:
        return {kParamBool, 2};
    case GL_BOOL_VEC3:
        return {kParamBool, 3};
    case GL_BOOL_VEC4:
        return {kParamBool, 4};
    default:
        return {kParamFloat, 0};
    }
}

// Rows and columns of a matrix type; false for other types.
bool MatrixShape(GLenum type, int& rows, int& columns)
{
    switch (type)
    {
    case GL_FLOAT_MAT2:
        rows = 2, columns = 2;
        return true;
    case GL_FLOAT_MAT3:
        rows = 3, columns = 3;
        return true;
    case GL_FLOAT_MAT4:
        rows = 4, columns = 4;
        return true;
    // GL names the columns first: GL_FLOAT_MAT2x3 has two columns of three rows, hence rows 3 and
    // columns 2.
    case GL_FLOAT_MAT2x3:
        rows = 3, columns = 2;
        return true;
    case GL_FLOAT_MAT2x4:
        rows = 4, columns = 2;
        return true;
    case GL_FLOAT_MAT3x2:
        rows = 2, columns = 3;
        return true;
    case GL_FLOAT_MAT3x4:
        rows = 4, columns = 3;
        return true;
    case GL_FLOAT_MAT4x2:
        rows = 2, columns = 4;
        return true;
    case GL_FLOAT_MAT4x3:
        rows = 3, columns = 4;
        return true;
    default:
        return false;
    }
}

// Shadow and integer samplers share the dimension of the plain type where they are listed. A
// result of 0 sends ReflectUniform on to its image test.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return kDim2D;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return kDim3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        return kDimCube;
    case GL_SAMPLER_2D_ARRAY:
        return kDim2DArray;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
        return kDimCubeArray;
    default:
        return 0;
    }
}

// Rebuilds the constant buffer list so that GL's block i sits at position i and is bound to
// binding point i. Changing one of the three means changing the others.
void ReflectUniformBlocks(uint32_t program, GpuProgramParameters& params)
{
    GLint count = 0;
    gGL.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    std::vector<GpuProgramParameters::ConstantBuffer>& buffers = params.GetConstantBuffers();
    buffers.clear();
    // A negative count would turn into a huge size_t, so it is held at 0.
    buffers.reserve(size_t(count > 0 ? count : 0));
    for (GLint i = 0; i < count; ++i)
    {
        char name[kMaxNameLength] = {};
        GLsizei length = 0;
        gGL.glGetActiveUniformBlockName(program, GLuint(i), kMaxNameLength, &length, name);
        GLint size = 0;
        gGL.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        GpuProgramParameters::ConstantBuffer cb;
        cb.m_Name = Lumivex::FastPropertyName(name);
        cb.m_Size = size;
        cb.m_BindIndex = i;
        // The first name must match in full, the second only as a prefix; sizeof counts the
        // terminator, so one is taken off.
        if (std::strcmp(name, "TavloDrawCallInfo") == 0 ||
            std::strncmp(name, kInstancingPrefix, sizeof(kInstancingPrefix) - 1) == 0)
            cb.m_Kind = GpuProgramParameters::kCBInstancing;
        buffers.push_back(cb);
        // Blocks without a declared binding all start at binding point 0 and would read the same
        // buffer; this gives each its own.
        gGL.glUniformBlockBinding(program, GLuint(i), GLuint(i));
    }
}

bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// Reads one integer property of a program resource. The value starts at -1, so a query that GL
// rejects yields -1, which the callers also use for "none".
GLint ResourceValue(uint32_t program, GLenum interface, GLuint index, GLenum property)
{
    GLint value = -1;
    gGL.glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

// An atomic counter named after the storage block it counts for ("<block>_counter").
struct CounterRecord
{
    std::string name;
    int binding;
    int offset;
};

// The binding of each active atomic counter buffer, in GL's order.
void ReflectAtomicCounterBuffers(uint32_t program, GpuProgramParameters& params)
{
    GLint count = 0;
    gGL.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
    if (count <= 0)
        return;
    std::vector<int32_t>& buffers = params.GetAtomicCounterBuffers();
    buffers.clear();
    // Position i must stay GL's buffer index i, since ReflectUniform looks bindings up by that
    // index; do not sort or skip entries.
    for (GLint i = 0; i < count; ++i)
        buffers.push_back(ResourceValue(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), GL_BUFFER_BINDING));
}

// Storage blocks by binding, each with the counter named after it; counters without a block after them.
void ReflectStorageBlocks(uint32_t program, GpuProgramParameters& params, std::vector<CounterRecord>& counters,
                          Lumivex::PropertyNamesSet* names)
{
    GLint count = 0;
    gGL.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    struct Block
    {
        std::string name;
        int binding;
        int counterBinding;
        int counterOffset;
    };
    std::vector<Block> blocks;
    for (GLint i = 0; i < count; ++i)
    {
        char text[kMaxNameLength] = {};
        GLsizei length = 0;
        gGL.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kMaxNameLength, &length, text);
        // The length is clamped to leave out the terminator and never exceed the buffer. Until a
        // counter is matched, the block carries counter binding -1 and offset 0.
        Block block = {std::string(text, size_t(std::clamp<GLsizei>(length, 0, kMaxNameLength - 1))),
                       ResourceValue(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), GL_BUFFER_BINDING), -1, 0};
        const Lumivex::FastPropertyName id(block.name.c_str());
        for (auto counter = counters.begin(); counter != counters.end(); ++counter)
            if (Lumivex::FastPropertyName(counter->name.c_str()) == id)
            {
                block.counterBinding = counter->binding;
                block.counterOffset = counter->offset;
                // A matched counter leaves the list so that the last loop does not add it a second
                // time. The erase invalidates the iterator, so the loop must end right after it.
                counters.erase(counter);
                break;
            }
        blocks.push_back(block);
    }
    // Blocks reported with bindings 2, 0, 1 are added as 0, 1, 2; those with equal bindings keep
    // GL's order.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.binding < b.binding; });
    for (const Block& block : blocks)
        params.AddBufferParam(block.name.c_str(), block.binding, names, block.counterBinding, block.counterOffset);
    // What is left matched no block, so it is added with buffer binding -1 and only its counter
    // data.
    for (const CounterRecord& counter : counters)
        params.AddBufferParam(counter.name.c_str(), -1, names, counter.binding, counter.offset);
}

// Turns one active uniform into one parameter. It first settles where the value lives, then brings
// name, type and array size into the engine's form, and only then picks the kind of parameter by
// type. Names starting with "gl_" are dropped.
void ReflectUniform(uint32_t program, GLuint index, GpuProgramParameters& params, Lumivex::PropertyNamesSet* names,
                    std::vector<CounterRecord>& counters)
{
    const bool compute = GetGraphicsCaps().hasComputeShaders;
    char text[kMaxNameLength] = {};
    GLsizei length = 0;
    GLint arraySize = 0;
    GLenum type = 0;
    gGL.glGetActiveUniform(program, index, kMaxNameLength, &length, &arraySize, &type, text);
    std::string name(text, size_t(length > 0 ? length : 0));
    if (StartsWith(name, "gl_"))
        return;

    // GL gives -1 for block members and atomic counters, which have no location. For those the
    // variable is reused for the byte offset, and block tells the cases apart: -1 means a
    // default-block location, otherwise it is an offset within that block or counter buffer.
    GLint location = gGL.glGetUniformLocation(program, text);
    GLint block = -1;
    if (location == -1 && g_GraphicsCapsGLES.hasUniformBuffers)
    {
        gGL.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
        gGL.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        // An atomic counter belongs to no uniform block, so block becomes the index of its counter
        // buffer instead; other uniforms stay at -1.
        if (block < 0 && compute)
            block = ResourceValue(program, GL_UNIFORM, index, GL_ATOMIC_COUNTER_BUFFER_INDEX);
    }

    uint8_t matrixFlags = GpuProgramParameters::kValueMatrix;
    // The size test guarantees both digits and at least one character of the real name behind
    // them.
    if (StartsWith(name, kMatrixPrefix) && name.size() > 13)
    {
        // A matrix held as an array of column vectors: "hlslcc_mtx<R>x<C>name".
        const int rows = name[10] - '0', columns = name[12] - '0';
        if (rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4)
        {
            type = kMatrixTypes[(columns - 2) * 3 + (rows - 2)];
            // GL counts column vectors here, not matrices. "hlslcc_mtx4x4Foo[0]" with size 4
            // becomes one GL_FLOAT_MAT4, and with size 12 an array of three.
            arraySize /= columns;
        }
        name.erase(0, 13);
        // A single matrix must lose its "[0]" here, or the array test below would take it for an
        // array of one. A real matrix array keeps the suffix, which is removed further down.
        if (arraySize == 1 && name.size() >= 3)
            name.erase(name.size() - 3);
        matrixFlags = GpuProgramParameters::kValueMatrix | GpuProgramParameters::kValueVectorized;
    }

    bool endsWithZero = false;
    // Arrays keep GL's element count and lose the suffix: "_Colors[0]" with size 8 becomes
    // "_Colors" with 8. An array reported without "[0]" is logged and skipped.
    if (glsl::IsShaderParameterArray(name.c_str(), name.size(), arraySize, &endsWithZero))
    {
        if (!endsWithZero)
        {
            ErrorString(Format("GLSL: unsupported array parameter '%s'", name.c_str()).c_str());
            return;
        }
        name.erase(name.size() - 3);
    }
    else
    {
        // Size 0 marks a plain value, as opposed to an array of one element. Only plain values
        // have their names remapped.
        arraySize = 0;
        const std::string remapped = GetGLSLPropertyNameRemapGLES(name);
        if (!remapped.empty())
            name = remapped;
    }

    int rows = 1, columns = 1;
    const ValueShape vector = VectorShape(type);
    if (vector.columns != 0)
        params.AddVectorParam(name.c_str(), location, arraySize, vector.type, vector.columns, block, names);
    else if (MatrixShape(type, rows, columns))
        params.AddMatrixParamWithFlags(name.c_str(), location, arraySize, kParamFloat, rows, columns, block,
                                       matrixFlags, names);
    else if (const int dimension = SamplerDimension(type); dimension != 0)
    {
        // The unit is the number of textures recorded so far, so samplers get consecutive units in
        // the order GL lists the uniforms.
        const int unit = int(params.GetTextureParams().size());
        gGL.glUniform1i(location, unit);
        params.AddTextureParam(name.c_str(), unit, -1, dimension, names);
    }
    else if (IsImageType(type))
    {
        // The unit the shader declared for the image.
        GLint unit = 0;
        gGL.glGetUniformiv(program, location, &unit);
        params.AddUAVParam(name.c_str(), unit, unit, names);
    }
    else if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && compute && name.size() >= 9 &&
             name.compare(name.size() - 8, 8, "_counter") == 0)
    {
        const std::vector<int32_t>& buffers = params.GetAtomicCounterBuffers();
        // The range check covers both block -1 and an index beyond the list; either gives binding
        // -1.
        const int binding = block >= 0 && size_t(block) < buffers.size() ? buffers[size_t(block)] : -1;
        // Counters are held back until the storage blocks are read. "lights_counter" is stored as
        // "lights" to match its block, and location holds the counter's byte offset here.
        counters.push_back({name.substr(0, name.size() - 8), binding, location});
    }
}
} // namespace

namespace glsl
{
bool IsShaderParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZero)
{
    // The length is tested first so that the subtraction cannot reach before the start of the
    // name. The name must be terminated at that length, because strcmp reads up to the terminator.
    const bool zero = length >= 4 && std::strcmp(name + length - 3, "[0]") == 0;
    if (endsWithZero != nullptr)
        *endsWithZero = zero;
    // A "[0]" suffix is enough even at size 1. A larger size without the suffix also returns true,
    // so callers need endsWithZero to tell the two apart.
    return arraySize > 1 || zero;
}
} // namespace glsl

std::string GetGLSLPropertyNameRemapGLES(const std::string& name)
{
    static const struct
    {
        const char* legacy;
        const char* (*replacement)();
    } kLegacy[] = {
        {"gl_ProjectionMatrix", [] { return GetBuiltinMatrixParamName(0); }},
        {"gl_ModelViewProjectionMatrix", [] { return GetShaderInstanceMatrixParamName(0); }},
        {"gl_ModelViewMatrixTranspose", [] { return GetShaderInstanceMatrixParamName(4); }},
        {"gl_ModelViewMatrixInverseTranspose", [] { return GetShaderInstanceMatrixParamName(5); }},
        {"gl_ModelViewMatrix", [] { return GetShaderInstanceMatrixParamName(1); }},
    };
    // Legacy names are compared whole, so the order of entries that share a beginning does not
    // matter. The replacement is fetched only on a match.
    for (const auto& entry : kLegacy)
        if (name == entry.legacy)
            return entry.replacement();
    // "hlslcc_zcmp_ShadowMap" gives "_ShadowMap", so the alias is recorded under the texture's own
    // name.
    if (StartsWith(name, kComparePrefix))
        return name.substr(sizeof(kComparePrefix) - 1);
    return std::string();
}

void FillParamsBaseGLES(uint32_t program, GpuProgramParameters& params, Lumivex::PropertyNamesSet* names)
{
    if (g_GraphicsCapsGLES.hasUniformBuffers)
        ReflectUniformBlocks(program, params);
    const bool compute = GetGraphicsCaps().hasComputeShaders;
    if (compute)
        ReflectAtomicCounterBuffers(program, params);
    std::vector<CounterRecord> counters;
    GLint count = 0;
    gGL.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
        ReflectUniform(program, GLuint(i), params, names, counters);
    // Must follow the uniform loop, which fills the counters this pass pairs with blocks and uses
    // up.
    if (compute)
        ReflectStorageBlocks(program, params, counters, names);
    // Runs last, once all parameters have been added.
    params.UpdateParamBufferSize();
}
