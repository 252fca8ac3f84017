// The wrapper's buffer-object operations: every bind goes through the binding cache, so the cache
// stays true for the draws that follow.
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

// The buffer operations share one pattern: BindMemoryBuffer makes the name current and returns the
// GL target it used, and the GL call that follows must use that returned target, because the
// effective target can differ from the one asked for. Buffers stay bound afterwards. DeleteBuffer
// is the counterpart that clears a name out of the cache before GL frees it.
uint32_t ApiGLES::CreateBuffer(gl::BufferTarget target, size_t size, const void* data, uint32_t usage)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    const GLenum glTarget = BindMemoryBuffer(name, target);
    glBufferData(glTarget, GLsizeiptr(size), data, usage);
    return name;
}

// Replaces the whole data store under the same name, so the old contents and size are gone while
// holders of the name need no update. Null data leaves the new contents undefined.
uint32_t ApiGLES::RecreateBuffer(uint32_t name, gl::BufferTarget target, size_t size, const void* data, uint32_t usage)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    glBufferData(glTarget, GLsizeiptr(size), data, usage);
    return name;
}

// Writes into the existing store and cannot grow it: offset + size must fit the size last given to
// glBufferData.
void ApiGLES::UploadBufferSubData(uint32_t name, gl::BufferTarget target, size_t offset, size_t size, const void* data)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    glBufferSubData(glTarget, GLintptr(offset), GLsizeiptr(size), data);
}

void* ApiGLES::MapBuffer(uint32_t name, gl::BufferTarget target, size_t offset, size_t length, uint32_t access)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    return glMapBufferRange(glTarget, GLintptr(offset), GLsizeiptr(length), access);
}

void ApiGLES::UnmapBuffer(uint32_t name, gl::BufferTarget target)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    glUnmapBuffer(glTarget);
}

// The offset counts from the start of the mapped range, not of the buffer: with a mapping made at
// 256, offset 64 flushes from buffer byte 320. The mapping needs GL_MAP_FLUSH_EXPLICIT_BIT.
void ApiGLES::FlushBuffer(uint32_t name, gl::BufferTarget target, size_t offset, size_t length)
{
    const GLenum glTarget = BindMemoryBuffer(name, target);
    glFlushMappedBufferRange(glTarget, GLintptr(offset), GLsizeiptr(length));
}

// Source and destination may be the same buffer only if the two ranges do not overlap.
void ApiGLES::CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset,
                                size_t size)
{
    BindMemoryBuffer(destination, gl::kCopyWriteBuffer);
    BindReadBuffer(source);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(sourceOffset), GLintptr(destinationOffset),
                        GLsizeiptr(size));
}

void ApiGLES::ClearBufferSubData(uint32_t name, gl::BufferTarget target, size_t offset, size_t size)
{
    // The mapping covers exactly [offset, offset + size): every byte of it is zeroed, since the
    // invalidation leaves whatever is not written undefined.
    void* mapped = MapBuffer(name, target, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped != nullptr)
        memset(mapped, 0, size);
    UnmapBuffer(name, target);
}

void ApiGLES::DeleteBuffer(uint32_t& name)
{
    // Zero must stop here, since it would match every empty slot below.
    if (name == 0 || name == kInvalidValue)
        return;
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    const GraphicsCapsGLES& gles = *m_CapsGLES;
    auto unbind = [&](uint32_t slot, GLenum target)
    {
        // A stale slot would be harmful: GL may hand the deleted name out again, and the cache
        // would then drop the bind of the new buffer as already done.
        if (m_Buffers[slot] != name)
            return;
        m_Buffers[slot] = 0;
        glBindBuffer(target, 0);
    };
    unbind(gl::kArrayBuffer, GL_ARRAY_BUFFER);
    if (m_Buffers[gl::kElementArrayBuffer] == name)
    {
        unbind(gl::kElementArrayBuffer, GL_ELEMENT_ARRAY_BUFFER);
        // Some drivers lose the built-in matrices with the element-array binding.
        if (g_DeviceStateGLES != nullptr)
            g_DeviceStateGLES->transformDirty = 7;
    }
    if (gles.hasCopyBuffer)
    {
        unbind(gl::kCopyReadBuffer, GL_COPY_READ_BUFFER);
        unbind(gl::kCopyWriteBuffer, GL_COPY_WRITE_BUFFER);
    }
    if (caps.hasComputeShaders)
        unbind(gl::kDispatchIndirectBuffer, GL_DISPATCH_INDIRECT_BUFFER);
    if (gles.hasDrawIndirect)
        unbind(gl::kDrawIndirectBuffer, GL_DRAW_INDIRECT_BUFFER);
    auto unbindIndexed = [&](uint32_t base, GLenum target, uint32_t count)
    {
        // The loop runs on after a match because one buffer can sit at several indices. Uniform
        // index 3 is slot 6 + 3 = 9.
        for (uint32_t index = 0; index < count; ++index)
            if (m_Buffers[base + index] == name)
            {
                m_Buffers[base + index] = 0;
                glBindBufferBase(target, index, 0);
            }
    };
    // The counts fill the slots exactly: 6 + 64 = 70, 70 + 4 = 74, 74 + 24 = 98, 98 + 8 = 106.
    unbindIndexed(kUniformBufferBindingBase, GL_UNIFORM_BUFFER, 64);
    unbindIndexed(kTransformFeedbackBindingBase, GL_TRANSFORM_FEEDBACK_BUFFER, 4);
    unbindIndexed(kShaderStorageBindingBase, GL_SHADER_STORAGE_BUFFER, 24);
    unbindIndexed(kAtomicCounterBindingBase, GL_ATOMIC_COUNTER_BUFFER, 8);
    glDeleteBuffers(1, &name);
    name = kInvalidValue;
}
