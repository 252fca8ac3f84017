/*
 * Builds compute programs, reads their resources back from GL into kernel tables, and binds
 * textures, buffers and uniforms for a dispatch. Buffers live in maps keyed by identifier, so the
 * GL object behind an identifier can be swapped while callers keep the same value. Writes are
 * tracked by serial numbers: binding a resource queues the barriers it needs, and
 * DispatchComputeProgram issues them just before the kernel runs, so resources must be bound
 * first. Counters of compute buffers share one GL buffer, and a counter moves in and out of its
 * slots as kernels are bound.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

namespace
{
// The top bit of an output's bind point marks a texture and the other bits are the slot:
// 0x80000002 is image unit 2, while plain 2 is storage binding 2.
constexpr uint32_t kOutputIsTexture = 0x80000000u;
// Creation flags that give a compute buffer a counter.
constexpr uint32_t kComputeBufferCounterFlags = 0x2 | 0x4;
// A buffer that may hold indirect arguments.
constexpr uint32_t kComputeBufferIndirectFlag = 0x100;
// These values index m_BarrierSerials and are what MemoryBarrierBits translates into GL bits, so
// they must agree with both and stay below gl::kMemoryBarrierTypeCount.
enum BarrierType
{
    kBarrierTextureFetch = 3,
    kBarrierImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierBufferUpdate = 8,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12
};

uint32_t ProgramName(ComputeProgramHandle program)
{
    // The handle's pointer field carries the GL program name itself, as CreateComputeProgram
    // stored it; it must not be dereferenced.
    return uint32_t(uintptr_t(program.object));
}

// How a GLSL value type is set: its component kind (0 float, 1 int, 2 unsigned), rows and columns;
// false for opaque types (samplers and images), which are resources, not values.
struct GLValueShape
{
    int kind, rows, cols;
};
// The shape is written only when the result is true. Vectors are one row here, so a vec3 is 1 by
// 3, and a bool counts as an int because it is set through the integer setters.
bool ShapeOfGLType(GLenum type, GLValueShape& shape)
{
    static const struct
    {
        GLenum type;
        GLValueShape shape;
    } kShapes[] = {
        {GL_FLOAT, {0, 1, 1}},
        {GL_FLOAT_VEC2, {0, 1, 2}},
        {GL_FLOAT_VEC3, {0, 1, 3}},
        {GL_FLOAT_VEC4, {0, 1, 4}},
        {GL_INT, {1, 1, 1}},
        {GL_INT_VEC2, {1, 1, 2}},
        {GL_INT_VEC3, {1, 1, 3}},
        {GL_INT_VEC4, {1, 1, 4}},
        {GL_UNSIGNED_INT, {2, 1, 1}},
        {GL_UNSIGNED_INT_VEC2, {2, 1, 2}},
        {GL_UNSIGNED_INT_VEC3, {2, 1, 3}},
        {GL_UNSIGNED_INT_VEC4, {2, 1, 4}},
        {GL_BOOL, {1, 1, 1}},
        {GL_FLOAT_MAT2, {0, 2, 2}},
        {GL_FLOAT_MAT3, {0, 3, 3}},
        {GL_FLOAT_MAT4, {0, 4, 4}},
    };
    for (const auto& entry : kShapes)
    {
        if (entry.type == type)
        {
            shape = entry.shape;
            return true;
        }
    }
    return false;
}

// The shape a loose uniform is set by: a vector is one column of N rows, a matrix matCxR has C columns
// of R rows (the layout the uniform setters are indexed by). Block members keep the row-vector shape
// the constant-buffer image is packed by.
bool UniformShapeOfGLType(GLenum type, GLValueShape& shape)
{
    static const struct
    {
        GLenum type;
        int cols, rows;
    } kMatrices[] = {
        {GL_FLOAT_MAT2, 2, 2},   {GL_FLOAT_MAT3, 3, 3},   {GL_FLOAT_MAT4, 4, 4},
        {GL_FLOAT_MAT2x3, 2, 3}, {GL_FLOAT_MAT2x4, 2, 4}, {GL_FLOAT_MAT3x2, 3, 2},
        {GL_FLOAT_MAT3x4, 3, 4}, {GL_FLOAT_MAT4x2, 4, 2}, {GL_FLOAT_MAT4x3, 4, 3},
    };
    // Matrices must be looked up before the fallback. ShapeOfGLType knows the square ones as well,
    // and the swap below would turn a mat4 into 4 rows by 1 column, which is a vec4.
    for (const auto& entry : kMatrices)
    {
        if (entry.type == type)
        {
            shape = {0, entry.rows, entry.cols};
            return true;
        }
    }
    if (!ShapeOfGLType(type, shape))
        return false;
    // Turns the row into a column: a vec3 arrives as 1 by 3 and leaves as 3 rows by 1 column,
    // which makes SetComputeUniform pick its three-component setter.
    shape = {shape.kind, shape.cols, 1};
    return true;
}

// ResolveComputeProgramResources files images under the outputs and takes any other opaque uniform
// that has a location for a sampler, so this list decides which of the two a type becomes.
bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_2D:
        return true;
    default:
        return false;
    }
}

// A resource name as scripts give it: without the "[0]" GL appends to arrays.
std::string ResourceName(const char* name)
{
    std::string text(name);
    // The cut is at the first bracket, so "Lights[0]" becomes "Lights"; a name without a bracket
    // is kept whole.
    const size_t bracket = text.find('[');
    if (bracket != std::string::npos)
        text.resize(bracket);
    return text;
}

std::string ProgramResourceName(uint32_t program, GLenum interface, GLuint index, int length)
{
    // The buffer is zero-filled and one byte longer than the reported length, so the text is
    // terminated even if GL writes nothing; a length of 0 or less still leaves room for an empty
    // name.
    std::vector<char> name(size_t(length > 0 ? length : 1) + 1, '\0');
    gGL.glGetProgramResourceName(program, interface, index, GLsizei(name.size()), nullptr, name.data());
    return ResourceName(name.data());
}

ComputeShaderResource MakeResource(const std::string& name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name.Init(name.c_str());
    resource.bindPoint = bindPoint;
    // A bind point and offset of -1 mean the resource has no counter; SetComputeBuffer stops
    // before its counter work when either is negative.
    resource.counter.bindpoint = -1;
    resource.counter.offset = -1;
    return resource;
}

// An atomic counter belongs to the storage block it is named after ("<block>_counter"): GL says
// only where the counter lives (the binding of its counter buffer and its offset there).
struct NamedCounter
{
    Lumivex::FastPropertyName block;
    std::string blockName;
    ComputeBufferCounter counter;
};

// Walks the program's active uniforms and keeps the atomic counters whose names end in "_counter".
// The caller matches them to storage blocks with TakeCounterOf, and what is left over afterwards
// are counters without a block.
std::vector<NamedCounter> ReflectNamedCounters(uint32_t program)
{
    std::vector<NamedCounter> counters;
    GLint uniformCount = 0;
    gGL.glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        const GLenum properties[] = {GL_NAME_LENGTH, GL_TYPE, GL_ATOMIC_COUNTER_BUFFER_INDEX, GL_OFFSET};
        GLint values[4] = {};
        gGL.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 4, properties, 4, nullptr, values);
        // GL reports -1 as the counter buffer index of a uniform that is not an atomic counter,
        // and a negative index could not be used for the binding query below.
        if (GLenum(values[1]) != GL_UNSIGNED_INT_ATOMIC_COUNTER || values[2] < 0)
            continue;
        const std::string name = ProgramResourceName(program, GL_UNIFORM, GLuint(i), values[0]);
        static const char kSuffix[] = "_counter";
        const size_t suffix = sizeof(kSuffix) - 1;
        // The name must be longer than the suffix, so a bare "_counter", which would leave an
        // empty block name, is passed over. "Particles_counter" has 17 characters, the suffix 8,
        // and the first 9 give the block "Particles".
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kSuffix) != 0)
            continue;
        const GLenum bindingProperty = GL_BUFFER_BINDING;
        GLint binding = -1;
        // The value read above is an index into the program's list of counter buffers, not a
        // binding point, so the binding takes a second query on that list.
        gGL.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(values[2]), 1, &bindingProperty, 1,
                                   nullptr, &binding);
        NamedCounter entry;
        entry.blockName = name.substr(0, name.size() - suffix);
        entry.block.Init(entry.blockName.c_str());
        entry.counter.bindpoint = binding;
        entry.counter.offset = values[3];
        counters.push_back(entry);
    }
    return counters;
}

// The counter named after the block, taken out of the list; none: (-1, -1).
ComputeBufferCounter TakeCounterOf(std::vector<NamedCounter>& counters, Lumivex::FastPropertyName block)
{
    for (auto entry = counters.begin(); entry != counters.end(); ++entry)
        if (entry->block == block)
        {
            // The counter is copied out before the erase, which destroys the entry and invalidates
            // the iterator; returning at once means the loop never steps on from it.
            const ComputeBufferCounter counter = entry->counter;
            counters.erase(entry);
            return counter;
        }
    ComputeBufferCounter none;
    none.bindpoint = -1;
    none.offset = -1;
    return none;
}

// The pointer refers to the entry inside the list, so it is good only until the list grows or
// loses entries. Null means no entry has that name.
template<class List>
ComputeShaderResource* FindByName(List& list, Lumivex::FastPropertyName name)
{
    for (ComputeShaderResource& entry : list)
        if (entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

// Every failure gives an invalid handle, which the methods that take a program for setup, uniforms
// or dispatch check for and ignore.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!GetGraphicsCaps().hasComputeShaders || !gGL.IsLoaded() || code == nullptr || size == 0)
        return ComputeProgramHandle();
    // The code comes with a length and need not end in a zero byte; the copy supplies the
    // terminator that the C string passed on requires.
    const std::string source(reinterpret_cast<const char*>(code), size);
    uint32_t shader = gGL.CreateShader(gl::kComputeShaderStage, source.c_str());
    if (!gGL.CheckShader(shader))
        return ComputeProgramHandle();
    uint32_t program = gGL.CreateComputeProgram(shader);
    // The shader object is not needed once the program exists. GL puts off the deletion of a
    // shader that is still attached until the program lets go of it, so this is fine before the
    // link status is read.
    gGL.DeleteShader(shader);
    GLint linked = GL_FALSE;
    gGL.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        // A program that failed to link still owns a GL name, so it is deleted here; the invalid
        // handle returned gives the caller no way to do it later.
        gGL.DeleteProgram(program);
        return ComputeProgramHandle();
    }
    return ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(program)));
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!program.IsValid())
        return;
    uint32_t name = ProgramName(program);
    if (gGL.IsLoaded())
        gGL.DeleteProgram(name);
    // The handle is reset even when GL is not loaded, so a second call with it returns at the top.
    program.Reset();
}

// Fills the kernel's tables from what GL reports about the linked program. With resolved false,
// the texture and buffer lists are built from scratch. With resolved true, they came with the
// shader, so entries are matched by name and get only their bindings and counters refreshed. The
// constant buffer bindings are rebuilt either way, and loose uniforms are appended to the list
// passed in.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
                                                   dynamic_array<ComputeShaderCB, 8>& constantBuffers,
                                                   dynamic_array<ComputeShaderParam, 4>& uniforms, bool resolved)
{
    if (!handle.IsValid() || !gGL.IsLoaded())
        return;
    const uint32_t program = ProgramName(handle);
    kernel.cbs.clear();
    if (!resolved)
    {
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    GLint groupSize[3] = {0, 0, 0};
    gGL.glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = uint32_t(groupSize[i]);

    // Loose uniforms, samplers and images.
    std::vector<std::pair<Lumivex::FastPropertyName, GLint>> samplers;
    GLint uniformCount = 0;
    gGL.glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        const GLenum properties[] = {GL_NAME_LENGTH, GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_BLOCK_INDEX};
        GLint values[5] = {};
        gGL.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 5, properties, 5, nullptr, values);
        // GL gives -1 as the block index of a uniform outside any uniform block.
        if (values[4] != -1)
            continue; // inside a uniform block: that block's parameters
        const std::string name = ProgramResourceName(program, GL_UNIFORM, GLuint(i), values[0]);
        const GLenum type = GLenum(values[1]);
        GLValueShape shape;
        if (UniformShapeOfGLType(type, shape))
        {
            ComputeShaderParam param;
            param.name.Init(name.c_str());
            param.type = shape.kind;
            // For a loose uniform the offset field holds the GL location, which SetComputeUniform
            // passes to the setters; for block members, further down, it holds a byte offset.
            param.offset = values[2];
            // An array size of 0 marks a uniform that is not an array. An array of one element is
            // stored the same way, and SetComputeUniform counts 0 as one element.
            param.arraySize = values[3] > 1 ? values[3] : 0;
            param.rowCount = shape.rows;
            param.colCount = shape.cols;
            uniforms.push_back(param);
            continue;
        }
        // Atomic counters are active uniforms too, but have no location, so they drop out here and
        // are picked up by ReflectNamedCounters.
        if (values[2] < 0)
            continue;
        GLint unit = 0;
        // The unit of a sampler or image is the integer value of its uniform, which the program
        // holds from its binding layout, or 0 when the shader names none.
        gGL.glGetUniformiv(program, values[2], &unit);
        const Lumivex::FastPropertyName id(name.c_str());
        if (IsImageType(type))
        {
            if (!resolved)
                kernel.outBuffers.push_back(MakeResource(name, unit));
            else if (ComputeShaderResource* stored = FindByName(kernel.outBuffers, id))
                stored->bindPoint = unit;
            continue;
        }
        // Samplers are only collected here, because in the resolved case the walk goes over the
        // stored textures and must find each one's match among all samplers.
        samplers.push_back(std::make_pair(id, unit));
    }
    if (!resolved)
    {
        for (const auto& sampler : samplers)
        {
            // The built-in sampler list runs parallel to the texture list, entry for entry, so
            // both grow together here and shrink together below.
            kernel.textures.push_back(MakeResource(sampler.first.GetName(), sampler.second));
            ComputeShaderBuiltinSampler none;
            none.sampler = 4;
            none.bindPoint = 0;
            kernel.builtinSamplers.push_back(none);
        }
    }
    else
    {
        // Stored textures are matched by the name the compiler gave them; one the program no longer
        // samples goes, with its built-in sampler.
        for (size_t i = kernel.textures.size(); i-- > 0;)
        {
            ComputeShaderResource& texture = kernel.textures[i];
            const std::pair<Lumivex::FastPropertyName, GLint>* match = nullptr;
            for (const auto& sampler : samplers)
                if (sampler.first == texture.generatedName)
                    match = &sampler;
            if (match != nullptr)
            {
                // Only the low 16 bits are the texture unit; the upper half of the stored value is
                // kept. With unit 3, a stored 0x00020005 becomes 0x00020003, and
                // UpdateComputeResources masks the upper half off again when it binds.
                texture.bindPoint = int32_t((uint32_t(texture.bindPoint) & 0xFFFF0000u) | (uint32_t(match->second) & 0xFFFFu));
                // The stored sampler list may be shorter than the texture list, so the index is
                // checked before it is used.
                if (i < kernel.builtinSamplers.size())
                    kernel.builtinSamplers[i].bindPoint = match->second;
                continue;
            }
            kernel.textures.erase(kernel.textures.begin() + i);
            if (i < kernel.builtinSamplers.size())
                kernel.builtinSamplers.erase(kernel.builtinSamplers.begin() + i);
        }
    }

    // Uniform blocks become the variant's constant buffers.
    GLint blockCount = 0;
    gGL.glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
    for (GLint b = 0; b < blockCount; ++b)
    {
        const GLenum properties[] = {GL_NAME_LENGTH, GL_BUFFER_DATA_SIZE, GL_BUFFER_BINDING, GL_NUM_ACTIVE_VARIABLES};
        GLint values[4] = {};
        gGL.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(b), 4, properties, 4, nullptr, values);
        const std::string name = ProgramResourceName(program, GL_UNIFORM_BLOCK, GLuint(b), values[0]);
        const Lumivex::FastPropertyName id(name.c_str());
        ComputeShaderCB* buffer = nullptr;
        // Constant buffers are shared by name, so a block that is already listed keeps its size
        // and parameters, and only the binding is taken per kernel.
        for (ComputeShaderCB& existing : constantBuffers)
            if (existing.name == id)
                buffer = &existing;
        if (buffer == nullptr)
        {
            ComputeShaderCB added;
            added.name = id;
            added.byteSize = values[1];
            constantBuffers.push_back(added);
            // The pointer is taken after the push, since growing the list may move its elements.
            buffer = &constantBuffers.back();
        }
        // Parameters are read once: a list that came with the shader, or was filled for an earlier
        // kernel, is left alone, so no member is entered twice.
        if (buffer->params.empty() && values[3] > 0)
        {
            // GL_ACTIVE_VARIABLES returns indices into the program's uniform list, as many as
            // GL_NUM_ACTIVE_VARIABLES announced, which is why the members are then queried as
            // GL_UNIFORM resources.
            std::vector<GLint> members(static_cast<size_t>(values[3]));
            const GLenum activeVariables = GL_ACTIVE_VARIABLES;
            gGL.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(b), 1, &activeVariables, values[3], nullptr,
                                       members.data());
            for (GLint member : members)
            {
                const GLenum memberProperties[] = {GL_NAME_LENGTH, GL_TYPE, GL_OFFSET, GL_ARRAY_SIZE};
                GLint memberValues[4] = {};
                gGL.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(member), 4, memberProperties, 4, nullptr,
                                           memberValues);
                GLValueShape shape;
                if (!ShapeOfGLType(GLenum(memberValues[1]), shape))
                    continue;
                ComputeShaderParam param;
                param.name.Init(ProgramResourceName(program, GL_UNIFORM, GLuint(member), memberValues[0]).c_str());
                param.type = shape.kind;
                // Here the offset is the member's byte position inside the block, not a location.
                param.offset = memberValues[2];
                param.arraySize = memberValues[3] > 1 ? memberValues[3] : 0;
                param.rowCount = shape.rows;
                param.colCount = shape.cols;
                buffer->params.push_back(param);
            }
        }
        kernel.cbs.push_back(MakeResource(name, values[2]));
    }

    // Storage blocks are the kernel's buffers; a block may be read and written, so it is an output.
    std::vector<NamedCounter> counters = ReflectNamedCounters(program);
    GLint storageCount = 0;
    gGL.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageCount);
    for (GLint b = 0; b < storageCount; ++b)
    {
        const GLenum properties[] = {GL_NAME_LENGTH, GL_BUFFER_BINDING};
        GLint values[2] = {};
        gGL.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(b), 2, properties, 2, nullptr, values);
        const std::string name = ProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(b), values[0]);
        const Lumivex::FastPropertyName id(name.c_str());
        const ComputeBufferCounter counter = TakeCounterOf(counters, id);
        if (!resolved)
        {
            kernel.outBuffers.push_back(MakeResource(name, values[1]));
            kernel.outBuffers.back().counter = counter;
            continue;
        }
        // In the stored tables a block may be an input or an output, so both lists are searched,
        // inputs first. A block found in neither is not added.
        ComputeShaderResource* stored = FindByName(kernel.inBuffers, id);
        if (stored == nullptr)
            stored = FindByName(kernel.outBuffers, id);
        if (stored != nullptr)
        {
            stored->bindPoint = values[1];
            stored->counter = counter;
        }
    }
    // A counter without its block is bound on its own: an input that binds no storage buffer.
    for (const NamedCounter& lone : counters)
    {
        ComputeShaderResource* stored = resolved ? FindByName(kernel.inBuffers, lone.block) : nullptr;
        if (!resolved)
        {
            kernel.inBuffers.push_back(MakeResource(lone.blockName, kCounterOnlyBinding));
            stored = &kernel.inBuffers.back();
        }
        if (stored != nullptr)
        {
            // With this binding SetComputeBuffer skips the storage bind and goes on to the
            // counter. On the unresolved path the entry was just made with the same value, and
            // only the counter is new.
            stored->bindPoint = kCounterOnlyBinding;
            stored->counter = lone.counter;
        }
    }
}

void GfxDeviceGLES::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* handles)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The handle is reset before the checks, so an entry with size zero or a size over the
        // limit comes out invalid while the rest are still created. The limit is tested before the
        // size is narrowed to 32 bits for the buffer manager.
        handles[i].Reset();
        if (!GetGraphicsCaps().hasComputeShaders || !gGL.IsLoaded() || sizes[i] == 0 ||
            sizes[i] > kMaxBufferSizeGLES)
            continue;
        const ComputeBufferID id = CreateComputeBufferID();
        m_ComputeConstantBuffers[id] =
            GetBufferManagerGLES()->AcquireBuffer(int32_t(sizes[i]), DataBufferGLES::kUsageUniform, true);
        // The handle carries the map key, not a GL name. UpdateComputeConstantBuffers can
        // therefore put another GL buffer behind it without the caller noticing.
        handles[i] = ConstantBufferHandle(reinterpret_cast<void*>(uintptr_t(id)));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto found = m_ComputeConstantBuffers.find(ComputeBufferID(uintptr_t(handles[i].object)));
        // Handles that are invalid or not in the map are passed over, so destroying the same
        // handle twice does no harm: the first call resets it.
        if (!handles[i].IsValid() || found == m_ComputeConstantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeConstantBuffers.erase(found);
        handles[i].Reset();
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles, uint32_t dirty,
                                                 size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int* bindPoints)
{
    // The dirty mask has 32 bits, one per buffer, and shifting 1u by 32 or more is undefined, so
    // the loop stops at 32 whatever the count.
    for (uint32_t i = 0; i < count && i < 32; ++i)
    {
        // A negative bind point means the buffer has no place in this kernel, so it is neither
        // uploaded nor bound.
        if (bindPoints[i] < 0 || !handles[i].IsValid())
            continue;
        const auto found = m_ComputeConstantBuffers.find(ComputeBufferID(uintptr_t(handles[i].object)));
        if (found == m_ComputeConstantBuffers.end())
            continue;
        // This is a reference to the pointer in the map, so the replacement made below is stored
        // there as well; a plain copy would leave the map holding a released buffer.
        DataBufferGLES*& buffer = found->second;
        // Offsets and sizes come from stored assets: an image that does not hold the range, or a
        // range larger than the buffer, is not uploaded; the buffer is still bound.
        const bool inside = data != nullptr && uint64_t(offsets[i]) + sizes[i] <= dataSize &&
                            sizes[i] <= uint32_t(buffer->GetSize());
        if ((dirty & (1u << i)) != 0 && inside && sizes[i] != 0)
        {
            // A buffer an earlier dispatch may still read is given back rather than waited for.
            if (buffer->UpdateCausesStall())
            {
                const int32_t size = buffer->GetSize();
                buffer->Release();
                buffer = GetBufferManagerGLES()->AcquireBuffer(size, DataBufferGLES::kUsageUniform, false);
                // The replacement needs storage of the full size before part of it can be
                // uploaded.
                buffer->EnsureStorage(size);
            }
            buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        // Binding happens for clean buffers as well, since an earlier kernel may have put
        // something else at this binding point.
        gGL.BindUniformBuffer(uint32_t(bindPoints[i]), buffer->GetBuffer());
        buffer->RecordRender();
    }
}

// Binds what a kernel reads and writes and queues the barriers for it; nothing is issued to the
// GPU as a barrier until DispatchComputeProgram runs DoMemoryBarriers. Textures without a record
// and negative texture or input bind points are skipped.
void GfxDeviceGLES::UpdateComputeResources(uint32_t textureCount, const TextureID* textures,
                                           const int* textureDimensions, const int* textureBindPoints, uint32_t,
                                           const uint32_t*, uint32_t inCount, const ComputeBufferID* inBuffers,
                                           const int* inBindPoints, const ComputeBufferCounter* inCounters,
                                           uint32_t outCount, const ComputeBufferID* outBuffers,
                                           const TextureID* outTextures, const int*, const uint32_t* outBindPoints,
                                           const ComputeBufferCounter* outCounters)
{
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        const GLESTexture* record = TextureIdMapGLES_Query(textures[i]);
        if (record == nullptr || textureBindPoints[i] < 0)
            continue;
        MemoryBarrierDeferred(record->writeSerial, kBarrierTextureFetch);
        gGL.BindTexture(uint32_t(textureBindPoints[i]) & 0xFFFFu, record->texture, textureDimensions[i]);
    }
    for (uint32_t i = 0; i < inCount; ++i)
        if (inBindPoints[i] >= 0)
            SetComputeBuffer(inBuffers[i], inBindPoints[i], inCounters != nullptr ? &inCounters[i] : nullptr, true,
                             false);
    for (uint32_t i = 0; i < outCount; ++i)
    {
        const uint32_t slot = outBindPoints[i] & ~kOutputIsTexture;
        if ((outBindPoints[i] & kOutputIsTexture) == 0)
        {
            SetComputeBuffer(outBuffers[i], int(slot), outCounters != nullptr ? &outCounters[i] : nullptr, false,
                             true);
            continue;
        }
        GLESTexture* record = TextureIdMapGLES_Query(outTextures[i]);
        if (record == nullptr)
            continue;
        MemoryBarrierDeferred(record->writeSerial, kBarrierImageAccess);
        // The write belongs to the dispatch still to come, so its serial lies one ahead. With the
        // counter at 5 it becomes 6; the barriers issued for this dispatch record 5, so the next
        // reader finds 5 below 6 and asks for its own. The old serial must be checked first, or
        // this dispatch would ask for a barrier against its own write.
        record->writeSerial = m_BarrierSerialCounter + 1;
        // Level 0 is bound with layering on, so a kernel can reach all layers of an array, cube or
        // 3D texture. The format must be given as GL's sized internal format.
        gGL.glBindImageTexture(slot, record->texture, 0, GL_TRUE, 0, GL_READ_WRITE,
                                   gGL.Translate().GetFormatDesc(record->format).internalFormat);
    }
}

// Identifier 0 means no buffer. A refused request leaves no record, and the other methods treat an
// identifier without a record as nothing to do.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    // An existing record for the identifier is kept.
    if (!GetGraphicsCaps().hasComputeShaders || !gGL.IsLoaded() || id == 0 || m_ComputeBuffers.count(id) != 0)
        return;
    // The size in 64 bits: a product that wraps, or one past what the driver takes, is refused rather
    // than quietly made small for shaders to write past.
    const int driverLimit = gGL.Get(GL_MAX_SHADER_STORAGE_BLOCK_SIZE);
    const uint64_t limit = driverLimit > 0 ? std::min<uint64_t>(uint32_t(driverLimit), kMaxBufferSizeGLES)
                                           : kMaxBufferSizeGLES;
    // The division tests for overflow without causing it, and a zero stride is kept away from it.
    // For example, 0x40000000 elements of 16 bytes are 2^34 bytes, which a 32-bit product would
    // turn into 0.
    const bool wraps = stride != 0 && uint64_t(count) > UINT64_MAX / uint64_t(stride);
    if (wraps || uint64_t(count) * stride > limit)
    {
        ErrorString(
            Format("Compute buffer of %llu elements of %llu bytes is larger than the device allows (%llu bytes)",
                   (unsigned long long)count, (unsigned long long)stride, (unsigned long long)limit)
                .c_str());
        return;
    }
    ComputeBufferGLES buffer;
    // The limit check above has passed, so this product fits, and so does its narrowing to 32 bits
    // below.
    buffer.size = count * stride;
    buffer.flags = flags;
    BufferManagerGLES& manager = *GetBufferManagerGLES();
    buffer.buffer = manager.AcquireBuffer(int32_t(buffer.size), DataBufferGLES::kUsageCompute, true);
    // The four bytes hold the count while the buffer has no slot in the shared counter buffer.
    // Buffers without a counter flag leave this null, which the rest of the code tests for.
    if ((flags & kComputeBufferCounterFlags) != 0)
        buffer.counterBuffer = manager.AcquireBuffer(4, DataBufferGLES::kUsageCompute, true);
    m_ComputeBuffers[id] = buffer;
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    const auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end())
        return;
    ComputeBufferGLES& buffer = found->second;
    // A buffer's counterSlot can be out of date, because another buffer may have taken the slot
    // since. The slot is cleared only if it still names this buffer; otherwise the present holder
    // would lose it.
    if (buffer.counterSlot >= 0 && m_CounterSlots[buffer.counterSlot] == id)
        m_CounterSlots[buffer.counterSlot] = 0;
    buffer.buffer->Release();
    if (buffer.counterBuffer != nullptr)
        buffer.counterBuffer->Release();
    m_ComputeBuffers.erase(found);
}

// Releases all compute storage together. The slots are zeroed and the shared buffer pointer
// cleared, so no slot names a removed buffer and the next counter bound acquires a new shared
// buffer.
void GfxDeviceGLES::DestroyComputeBuffersGLES()
{
    for (auto& entry : m_ComputeBuffers)
    {
        entry.second.buffer->Release();
        if (entry.second.counterBuffer != nullptr)
            entry.second.counterBuffer->Release();
    }
    m_ComputeBuffers.clear();
    for (auto& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
    if (m_SharedCounterBuffer != nullptr)
        m_SharedCounterBuffer->Release();
    m_SharedCounterBuffer = nullptr;
    for (ComputeBufferID& slot : m_CounterSlots)
        slot = 0;
}

// m_BarrierSerials holds, per barrier type, the serial at which that barrier was last issued. A
// resource written at a later serial needs a new one. Only the bit is noted here; DoMemoryBarriers
// issues it.
void GfxDeviceGLES::MemoryBarrierDeferred(uint64_t resourceSerial, int type)
{
    if (m_BarrierSerials[type] < resourceSerial)
        m_PendingBarrierBits |= gGL.Translate().MemoryBarrierBits(type);
}

// For copies, maps and uploads, which run at once and cannot wait for the next dispatch. The
// pending bit is dropped because this barrier has also met the deferred request.
void GfxDeviceGLES::MemoryBarrierImmediate(uint64_t resourceSerial, int type)
{
    if (m_BarrierSerials[type] >= resourceSerial)
        return;
    const uint32_t bit = gGL.Translate().MemoryBarrierBits(type);
    if (gGL.glMemoryBarrier != nullptr)
        gGL.glMemoryBarrier(bit);
    // The barrier takes the current serial and the counter then moves on, so anything stamped from
    // here on counts as later than the barrier.
    m_BarrierSerials[type] = m_BarrierSerialCounter;
    ++m_BarrierSerialCounter;
    m_PendingBarrierBits &= ~bit;
}

void GfxDeviceGLES::DoMemoryBarriers()
{
    if (m_PendingBarrierBits == 0)
        return;
    // Bits outside the mask stay pending for a later call rather than being lost. The dispatch
    // methods set their own mask just before calling.
    const uint32_t bits = m_PendingBarrierBits & m_BarrierMask;
    if (bits != 0)
    {
        if (gGL.glMemoryBarrier != nullptr)
            gGL.glMemoryBarrier(bits);
        for (int type = 0; type < gl::kMemoryBarrierTypeCount; ++type)
        {
            const uint32_t bit = gGL.Translate().MemoryBarrierBits(type);
            // Bits are turned back into types so that each type issued gets its serial; without
            // that, the next bind of the same resource would ask for the barrier again.
            if ((bits & bit) != 0)
            {
                m_BarrierSerials[type] = m_BarrierSerialCounter;
                m_PendingBarrierBits &= ~bit;
            }
        }
    }
    // The counter moves on even if the mask let nothing through, and the mask returns to the one
    // for draws, so a dispatch must set its own mask again.
    ++m_BarrierSerialCounter;
    m_BarrierMask = kDrawBarrierMask;
}

// Binds a buffer's storage and, if the kernel uses it, its counter. The counter must sit in the
// shared buffer at the offset the shader expects, so it is moved into that slot, and the slot's
// former holder is saved first.
void GfxDeviceGLES::SetComputeBuffer(ComputeBufferID id, int binding, const ComputeBufferCounter* counter,
                                     bool recordRender, bool written)
{
    const auto found = m_ComputeBuffers.find(id);
    if (id == 0 || found == m_ComputeBuffers.end())
        return;
    ComputeBufferGLES& buffer = found->second;
    if (binding != kCounterOnlyBinding && binding >= 0)
        gGL.BindShaderStorageBuffer(uint32_t(binding), buffer.buffer->GetBuffer());
    if (recordRender)
        buffer.buffer->RecordRender();
    // The barriers are checked against the previous write, before the serial below is replaced by
    // that of the coming dispatch.
    MemoryBarrierDeferred(buffer.writeSerial, kBarrierShaderStorage);
    // A buffer that can hold indirect arguments may next be read by the command processor instead
    // of a shader, and that read has a barrier bit of its own.
    if ((buffer.flags & kComputeBufferIndirectFlag) != 0)
        MemoryBarrierDeferred(buffer.writeSerial, kBarrierCommand);
    if (written)
    {
        buffer.writeSerial = m_BarrierSerialCounter + 1;
        buffer.buffer->RecordUpdate();
    }
    if (counter == nullptr || counter->bindpoint < 0 || counter->offset < 0 || buffer.counterBuffer == nullptr)
        return;
    // The offset comes from the kernel's stored tables: one outside the shared buffer's slots names no
    // slot, and the buffer stays bound without its counter.
    if (counter->offset > kSharedCounterBytes - 4 || counter->offset % 4 != 0)
    {
        // The flag limits this to one message per device, since the same kernel may be dispatched
        // again and again.
        if (!m_LoggedCounterOffset)
            ErrorString(Format("Compute buffer counter offset %d is outside the %d-byte counter buffer; the "
                               "buffer is bound without its counter",
                               counter->offset, int(kSharedCounterBytes))
                            .c_str());
        m_LoggedCounterOffset = true;
        return;
    }
    buffer.counterBinding = counter->bindpoint;
    buffer.counterOffset = counter->offset;
    // The shared buffer is acquired when a counter is first bound, so a device that uses no
    // counters never holds one.
    if (m_SharedCounterBuffer == nullptr)
        m_SharedCounterBuffer =
            GetBufferManagerGLES()->AcquireBuffer(kSharedCounterBytes, DataBufferGLES::kUsageAtomicCounter, true);
    // Counters are four bytes wide, so offset 8 is slot 2.
    const int slot = counter->offset / 4;
    const ComputeBufferID occupant = m_CounterSlots[slot];
    if (occupant != 0 && occupant != id)
    {
        // The previous holder takes its value back before the slot changes hands.
        const auto previous = m_ComputeBuffers.find(occupant);
        if (previous != m_ComputeBuffers.end() && previous->second.counterBuffer != nullptr)
        {
            MemoryBarrierImmediate(previous->second.counterSerial, kBarrierAtomicCounter);
            // The shared buffer has the live count, so it goes back into the holder's own four
            // bytes; without this the new value would overwrite it. The holder's counterSlot is
            // left as it was, which is why other code compares it with m_CounterSlots.
            previous->second.counterBuffer->CopySubData(*m_SharedCounterBuffer, size_t(counter->offset), 0, 4);
        }
        m_CounterSlots[slot] = 0;
    }
    if (m_CounterSlots[slot] != id)
    {
        MemoryBarrierImmediate(buffer.counterSerial, kBarrierAtomicCounter);
        // When the buffer still holds another slot, the live count is there and its own copy is
        // stale, so the value is copied from slot to slot. Moving from offset 4 to offset 12
        // copies bytes 4 to 7 onto bytes 12 to 15 and frees slot 1.
        const bool inOtherSlot = buffer.counterSlot >= 0 && m_CounterSlots[buffer.counterSlot] == id;
        if (inOtherSlot)
        {
            m_SharedCounterBuffer->CopySubData(*m_SharedCounterBuffer, size_t(buffer.counterSlot) * 4,
                                               size_t(counter->offset), 4);
            m_CounterSlots[buffer.counterSlot] = 0;
        }
        else
            m_SharedCounterBuffer->CopySubData(*buffer.counterBuffer, 0, size_t(counter->offset), 4);
        m_CounterSlots[slot] = id;
        buffer.counterSlot = slot;
    }
    else
        MemoryBarrierDeferred(buffer.counterSerial, kBarrierAtomicCounter);
    buffer.counterSerial = m_BarrierSerialCounter;
    gGL.BindAtomicCounterBuffer(uint32_t(counter->bindpoint), m_SharedCounterBuffer->GetBuffer());
}

void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    const auto found = m_ComputeBuffers.find(id);
    if (id == 0 || found == m_ComputeBuffers.end() || !gGL.IsLoaded())
        return;
    const ComputeBufferGLES& buffer = found->second;
    // The value goes to both places the count can live. The buffer's own copy is used when it next
    // enters a slot, and the shared slot when it holds one now; updating just one could bring the
    // old count back.
    if (buffer.counterBuffer != nullptr)
        buffer.counterBuffer->Upload(0, 4, &value);
    if (buffer.counterSlot >= 0 && m_CounterSlots[buffer.counterSlot] == id)
        m_SharedCounterBuffer->Upload(size_t(buffer.counterSlot) * 4, 4, &value);
}

// Copies the four-byte count of one buffer into another, for instance to fill in indirect
// arguments. Unknown identifiers, or a source whose counter binding is negative, make it do
// nothing.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    const auto from = m_ComputeBuffers.find(source);
    const auto to = m_ComputeBuffers.find(destination);
    if (source == 0 || destination == 0 || from == m_ComputeBuffers.end() || to == m_ComputeBuffers.end() ||
        from->second.counterBinding < 0 || m_SharedCounterBuffer == nullptr || !gGL.IsLoaded())
        return;
    // The destination range comes from a script: it must lie inside the buffer.
    if (uint64_t(offset) + 4 > to->second.size)
        return;
    const ComputeBufferGLES& counter = from->second;
    // The copy below runs right away, so these barriers cannot be deferred to the next dispatch.
    MemoryBarrierImmediate(counter.writeSerial, kBarrierBufferUpdate);
    MemoryBarrierImmediate(counter.writeSerial, kBarrierAtomicCounter);
    MemoryBarrierImmediate(to->second.writeSerial, kBarrierBufferUpdate);
    // The shared slot has the current count as long as it still names the source; after that the
    // count is in the source's own buffer, at offset 0.
    if (counter.counterSlot >= 0 && m_CounterSlots[counter.counterSlot] == source)
        to->second.buffer->CopySubData(*m_SharedCounterBuffer, size_t(counter.counterOffset), offset, 4);
    else if (counter.counterBuffer != nullptr)
        to->second.buffer->CopySubData(*counter.counterBuffer, 0, offset, 4);
}

intptr_t GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID id)
{
    const auto found = m_ComputeBuffers.find(id);
    return id == 0 || found == m_ComputeBuffers.end() ? 0 : intptr_t(found->second.buffer->GetBuffer());
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    const auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end() || data == nullptr)
        return;
    ComputeBufferGLES& buffer = found->second;
    // Data longer than the buffer is cut to its size. Shorter data replaces the start and the rest
    // keeps its contents.
    const size_t bytes = size < buffer.size ? size : buffer.size;
    if (bytes == 0)
        return;
    if (buffer.buffer->UpdateCausesStall())
    {
        // The GPU may still read this one: the write goes to another buffer of the whole size, which
        // takes over whatever lies past the written bytes.
        DataBufferGLES* old = buffer.buffer;
        buffer.buffer = GetBufferManagerGLES()->AcquireBuffer(int32_t(buffer.size), DataBufferGLES::kUsageCompute,
                                                               false);
        buffer.buffer->EnsureStorage(int32_t(buffer.size));
        // With a buffer of 64 bytes and a write of 16, bytes 16 to 63 are copied across. The copy
        // needs the new storage in place and must be done before the old buffer is released.
        if (bytes < buffer.size)
            buffer.buffer->CopySubData(*old, bytes, bytes, buffer.size - bytes);
        old->Release();
    }
    else
        MemoryBarrierImmediate(buffer.writeSerial, kBarrierBufferUpdate);
    buffer.buffer->Upload(0, bytes, data);
    // The upload happens now, so it takes the current serial; the extra 1 in SetComputeBuffer is
    // for a dispatch still to come. Recorded barriers have lower serials, so the next bind asks
    // for one.
    buffer.writeSerial = m_BarrierSerialCounter;
    MemoryBarrierDeferred(buffer.writeSerial, kBarrierBufferUpdate);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    const auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end() || destination == nullptr)
        return;
    // At most the buffer's size is copied, so a larger destination keeps its old bytes past that
    // point.
    const size_t bytes = size < found->second.size ? size : found->second.size;
    if (bytes == 0)
        return;
    // Shader writes must become visible before the map below reads them, so the barrier is issued
    // on the spot.
    MemoryBarrierImmediate(found->second.writeSerial, kBarrierBufferUpdate);
    DataBufferGLES& data = *found->second.buffer;
    const void* mapped = data.Map(0, bytes, GL_MAP_READ_BIT);
    // If mapping fails, the destination is left untouched and the caller is not told.
    if (mapped == nullptr)
        return;
    memcpy(destination, mapped, bytes);
    data.Unmap();
}

// Sets one loose uniform on the program named by the handle; the program need not be bound. The
// parameter comes from ResolveComputeProgramResources, whose shape and type choose the GL setter.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle handle, ComputeShaderParam& param, size_t size,
                                      const void* data)
{
    if (!handle.IsValid() || data == nullptr || !gGL.IsLoaded())
        return;
    const uint32_t program = ProgramName(handle);
    // Counts four-byte components: an array of two vec3 is 3 rows by 1 column by 2 elements, so 6,
    // or 24 bytes of data.
    const int64_t expected = int64_t(param.rowCount) * param.colCount * (param.arraySize > 0 ? param.arraySize : 1);
    const int64_t given = int64_t(size / 4);
    if (expected <= 0)
        return;
    // Extra data is harmless, since GL reads only as many elements as the parameter has. Too
    // little data is refused below, because GL would read past its end.
    if (given > expected)
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                             "The excess data is being discarded.",
                             int(given), int(expected))
                          .c_str());
    else if (given < expected)
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. "
                           "Could not set uniform.",
                           int(given), int(expected))
                        .c_str());
        return;
    }
    const GLint location = param.offset;
    const GLsizei elements = GLsizei(param.arraySize > 0 ? param.arraySize : 1);
    if (param.type == 0)
    {
        // Indexed by (columns - 1) * 4 + (rows - 1); a single column is a vector of that many rows.
        using FloatSetter = void (*)(GLuint, GLint, GLsizei, const GLfloat*);
        using MatrixSetter = PFNGLPROGRAMUNIFORMMATRIX2FVPROC;
        const FloatSetter vectors[4] = {gGL.glProgramUniform1fv, gGL.glProgramUniform2fv, gGL.glProgramUniform3fv,
                                        gGL.glProgramUniform4fv};
        // The table starts at two columns, so the index is (columns - 2) * 4 + (rows - 1). For
        // mat3x2, 3 columns and 2 rows, that is 5, the 3x2 setter. The nulls at 0, 4 and 8 are the
        // one-row shapes, which have no setter.
        const MatrixSetter matrices[12] = {
            nullptr, gGL.glProgramUniformMatrix2fv,   gGL.glProgramUniformMatrix2x3fv, gGL.glProgramUniformMatrix2x4fv,
            nullptr, gGL.glProgramUniformMatrix3x2fv, gGL.glProgramUniformMatrix3fv,   gGL.glProgramUniformMatrix3x4fv,
            nullptr, gGL.glProgramUniformMatrix4x2fv, gGL.glProgramUniformMatrix4x3fv, gGL.glProgramUniformMatrix4fv};
        const int rows = param.rowCount, cols = param.colCount;
        if (rows < 1 || rows > 4 || cols < 1 || cols > 4)
            return;
        const float* floats = static_cast<const float*>(data);
        if (cols == 1)
        {
            if (vectors[rows - 1] != nullptr)
                vectors[rows - 1](program, location, elements, floats);
        }
        else if (matrices[(cols - 2) * 4 + (rows - 1)] != nullptr)
            matrices[(cols - 2) * 4 + (rows - 1)](program, location, elements, GL_FALSE, floats);
        return;
    }
    // Integer uniforms are scalars or vectors, so only the row count picks the setter, and it must
    // be 1 to 4 to index the tables.
    if (param.rowCount < 1 || param.rowCount > 4)
        return;
    if (param.type == 1)
    {
        using IntSetter = void (*)(GLuint, GLint, GLsizei, const GLint*);
        const IntSetter setters[4] = {gGL.glProgramUniform1iv, gGL.glProgramUniform2iv, gGL.glProgramUniform3iv,
                                      gGL.glProgramUniform4iv};
        if (setters[param.rowCount - 1] != nullptr)
            setters[param.rowCount - 1](program, location, elements, static_cast<const GLint*>(data));
        return;
    }
    using UintSetter = void (*)(GLuint, GLint, GLsizei, const GLuint*);
    // Reached for a type that is neither 0 nor 1, which the shape tables use for unsigned values.
    const UintSetter setters[4] = {gGL.glProgramUniform1uiv, gGL.glProgramUniform2uiv, gGL.glProgramUniform3uiv,
                                   gGL.glProgramUniform4uiv};
    if (setters[param.rowCount - 1] != nullptr)
        setters[param.rowCount - 1](program, location, elements, static_cast<const GLuint*>(data));
}

void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle program)
{
    if (gGL.IsLoaded())
        gGL.BindProgram(ProgramName(program), false);
}

// Runs the kernel with x, y and z work groups. Resources and uniforms must be set beforehand, as
// binding is what queues the barriers issued here.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (!program.IsValid() || !gGL.IsLoaded())
        return;
    SetComputeProgram(program);
    // What the kernel writes is covered by the barriers its readers ask for.
    m_BarrierMask = kDispatchBarrierMask;
    DoMemoryBarriers();
    gGL.Dispatch(x, y, z);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t offset)
{
    const auto found = m_ComputeBuffers.find(arguments);
    if (!program.IsValid() || !gGL.IsLoaded() || arguments == 0 || found == m_ComputeBuffers.end())
        return;
    SetComputeProgram(program);
    // The mask must be set before DoMemoryBarriers, which would otherwise filter the pending bits
    // by the mask meant for draws.
    m_BarrierMask = kDispatchBarrierMask;
    DoMemoryBarriers();
    // GL reads three unsigned group counts from the buffer, starting at this byte offset.
    gGL.DispatchIndirect(found->second.buffer->GetBuffer(), intptr_t(offset));
}
