/*
 * Plays the part of a Metal device inside the test process: it records what a renderer encodes,
 * reports wrong API use as test failures through ADD_FAILURE, and computes the pixels of clears,
 * resolves and copies for a few four-byte formats. A handle is the address of an element in one of
 * the object's own containers, so those containers must not move their elements as they grow.
 * Encoder calls append to the open pass or to the command buffer's work list; Commit queues the
 * buffer, and a thread of the object's own runs its work, marks it completed and calls its
 * handlers. One mutex guards this shared state and one condition variable announces its changes.
 * Callers are expected to make a command buffer, open an encoder, set state, draw, end the
 * encoder, commit and only then wait.
 */
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace metal
{
// The thread starts while the object is still being constructed and goes straight to the mutex,
// the queue and the condition variable, so those members have to be declared before m_Gpu in the
// class.
StandInMetal::StandInMetal() : m_Gpu([this]() { RunGpu(); })
{
}

// RunGpu returns only once its queue is empty, so buffers committed before this point are still
// executed and their handlers called, even if the GPU is held. The stop flag is set under the lock
// so that the thread cannot miss it between testing its condition and going to sleep.
StandInMetal::~StandInMetal()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Changed.notify_all();
    // The lock has to be gone by now: RunGpu needs it to see the flag and to finish the queue.
    m_Gpu.join();
}

// This overload checks nothing, ignores m_RefuseTextures and makes no entry in
// m_TextureReferences. Such a texture is therefore not counted by LiveTextures, and ReplaceRegion
// and SetTexture report it as not alive unless it has been retained.
TextureHandle StandInMetal::NewTexture(int width, int height, int pixelFormat)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    TextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.pixelFormat = pixelFormat;
    m_Textures.push_back(Texture{width, height, descriptor, {}, {}});
    return &m_Textures.back();
}

// Validation comes before the m_RefuseTextures test, so a malformed descriptor is reported even
// while textures are being refused. Both cases return nullptr, but a plain refusal reports no
// failure.
TextureHandle StandInMetal::NewTexture(const TextureDescriptor& descriptor)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (descriptor.width < 1 || descriptor.height < 1 || descriptor.depth < 1 || descriptor.width > 16384 ||
        descriptor.height > 16384 || descriptor.mipmapLevelCount < 1 || descriptor.arrayLength < 1 ||
        descriptor.pixelFormat == 0)
    {
        ADD_FAILURE() << "Metal: texture descriptor " << descriptor.width << "x" << descriptor.height << "x"
                      << descriptor.depth << ", " << descriptor.mipmapLevelCount << " levels, format "
                      << descriptor.pixelFormat;
        return nullptr;
    }
    // What Metal's validation refuses of a render texture: a sample count on a type that is not
    // multisampled, a multisampled one the device does not support, with mipmaps or in managed
    // storage, and depth formats in managed storage.
    const bool multisample = descriptor.textureType == kTextureType2DMultisample;
    // The storage mode occupies one group of four bits in the resource options; the mask removes
    // the other option bits, which would make the comparison fail for a managed texture that also
    // sets one of them.
    const bool managed = (descriptor.resourceOptions & 0xF0) == kResourceStorageModeManaged;
    const bool depthFormat = descriptor.pixelFormat == 252 || descriptor.pixelFormat == 260;
    // Counts other than 2, 4 and 8 get the answer 0, so a multisampled texture of 16 samples is
    // refused. A single-sampled texture gets 0 too, but the answer is consulted only for
    // multisampled ones.
    const int answer = descriptor.sampleCount == 2   ? m_SampleAnswer[0]
                       : descriptor.sampleCount == 4 ? m_SampleAnswer[1]
                       : descriptor.sampleCount == 8 ? m_SampleAnswer[2]
                                                     : 0;
    // The first comparison catches both mismatches: a multisample type with 1 sample and an
    // ordinary type with 4. A count of 0 on an ordinary type passes it (false equals false) and is
    // caught by the test for less than 1.
    if (multisample != (descriptor.sampleCount > 1) || descriptor.sampleCount < 1 ||
        (multisample && (answer == 0 || descriptor.mipmapLevelCount != 1 || managed)) || (depthFormat && managed))
    {
        ADD_FAILURE() << "Metal: texture of type " << int(descriptor.textureType) << " with " << descriptor.sampleCount
                      << " samples, " << descriptor.mipmapLevelCount << " levels, format " << descriptor.pixelFormat
                      << ", options " << descriptor.resourceOptions;
        return nullptr;
    }
    // No more levels than the largest side halves to 1 (the depth counts only for a volume).
    int largestSide = std::max(descriptor.width, descriptor.height);
    if (descriptor.textureType == kTextureType3D)
        largestSide = std::max(largestSide, descriptor.depth);
    // For 256x64 the loop goes on while 256 >> levels is above zero: 256 >> 8 is 1 and 256 >> 9 is
    // 0, so it ends at 9 levels, 256 down to 1. A 1x1 texture has one level.
    int levels = 1;
    while ((largestSide >> levels) > 0)
        ++levels;
    if (descriptor.mipmapLevelCount > levels)
    {
        ADD_FAILURE() << "Metal: texture of " << descriptor.width << "x" << descriptor.height << "x" << descriptor.depth
                      << " with " << descriptor.mipmapLevelCount << " levels (at most " << levels << ")";
        return nullptr;
    }
    if (m_RefuseTextures)
        return nullptr;
    m_Textures.push_back(Texture{descriptor.width, descriptor.height, descriptor, {}, {}});
    m_Textures.back().label = descriptor.label != nullptr ? descriptor.label : "";
    // The label's characters belong to the caller and may be gone after this call. The text is
    // copied into the record and the pointer cleared, so the descriptors that TextureOf returns
    // carry no dangling pointer.
    m_Textures.back().descriptor.label = nullptr;
    // A new texture starts with the one reference its creator owns. ReleaseTexture leaves the
    // entry in place at zero, and that tells a released texture from one that was never counted.
    m_TextureReferences[&m_Textures.back()] = 1;
    return &m_Textures.back();
}

// Zero means that no pixels are kept for the format, and the upload, clear and copy paths test for
// it. The code that handles pixels multiplies by a literal 4, so a format of another size cannot
// be added here alone.
int StandInMetal::HeldBytesPerPixel(int pixelFormat)
{
    return pixelFormat == 70 || pixelFormat == 71 || pixelFormat == 80 || pixelFormat == 81 ? 4 : 0;
}

// The key is the level and slice, and storage is made zero-filled on first use. Level 0 of an 8x4
// texture takes 8 * 4 * 4 = 128 bytes; at level 3 the sides are 1 and 0, the latter raised to 1,
// which gives 4 bytes. The caller holds m_Mutex, or is a work step run by RunGpu, which holds it.
std::vector<uint8_t>& StandInMetal::PixelsOf(Texture& texture, int level, int slice)
{
    std::vector<uint8_t>& pixels = texture.pixels[{level, slice}];
    // Both sides are at least 1, so a vector already set up is never empty and emptiness can only
    // mean first use.
    if (pixels.empty())
        pixels.assign(size_t(std::max(texture.width >> level, 1)) * size_t(std::max(texture.height >> level, 1)) * 4,
                      0);
    return pixels;
}

// Reads one pixel as its four bytes lie in memory. On a little-endian machine an opaque red BGRA
// pixel, bytes 00 00 FF FF, comes back as 0xFFFF0000. A level that was never written and a
// position outside it both give 0. Clears and copies reach the pixels only when the GPU thread
// runs the command buffer, so wait for it before reading.
uint32_t StandInMetal::PixelOf(TextureHandle texture, int x, int y, int level, int slice) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Texture& record = *static_cast<const Texture*>(texture);
    // A lookup rather than PixelsOf, which would create the storage: this method is const and a
    // read must leave no trace.
    const auto found = record.pixels.find({level, slice});
    const int width = std::max(record.width >> level, 1);
    // x needs a bound of its own, because x == width would read the start of the next row. For y
    // the size test is enough: in a 4x2 level, y = 2 gives offset 8 * 4 = 32, which is already the
    // size.
    if (found == record.pixels.end() || x < 0 || y < 0 || x >= width ||
        size_t(y * width + x) * 4 >= found->second.size())
        return 0;
    uint32_t pixel = 0;
    memcpy(&pixel, found->second.data() + size_t(y * width + x) * 4, 4);
    return pixel;
}

// A texture made by size alone has no entry yet; the increment creates one at 1, and from then on
// the texture counts as alive.
void StandInMetal::RetainTexture(TextureHandle texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (texture == nullptr)
        ADD_FAILURE() << "Metal: retaining nil";
    else
        ++m_TextureReferences[texture];
}

uint64_t StandInMetal::GetTexturePixelFormat(TextureHandle texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (texture == nullptr)
    {
        ADD_FAILURE() << "Metal: pixelFormat of nil";
        return 0;
    }
    return uint64_t(static_cast<const Texture*>(texture)->descriptor.pixelFormat);
}

// Only the count goes down. The record stays in m_Textures, so recorded passes and queued work
// that still point to the texture keep valid memory.
void StandInMetal::ReleaseTexture(TextureHandle texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_TextureReferences.find(texture);
    if (found == m_TextureReferences.end() || found->second <= 0)
    {
        ADD_FAILURE() << "Metal: releasing a texture without references";
        return;
    }
    --found->second;
}

// An upload acts at once on the calling thread and is not queued on a command buffer. It updates
// the held pixels, where the format has any, and adds a record with a copy of the bytes for
// Uploads.
void StandInMetal::ReplaceRegion(TextureHandle texture, const Region& region, int level, int slice, const void* bytes,
                                 size_t bytesPerRow, size_t bytesPerImage)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_TextureReferences.find(texture);
    if (found == m_TextureReferences.end() || found->second <= 0)
    {
        ADD_FAILURE() << "Metal: upload into a texture that is not alive";
        return;
    }
    const TextureDescriptor& descriptor = static_cast<const Texture*>(texture)->descriptor;
    // A cube has six faces for each array element: a cube array of length 2 accepts slices 0 to
    // 11.
    const int slices =
        descriptor.arrayLength *
        (descriptor.textureType == kTextureTypeCube || descriptor.textureType == kTextureTypeCubeArray ? 6 : 1);
    const int width = std::max(descriptor.width >> level, 1);
    const int height = std::max(descriptor.height >> level, 1);
    const int depth = descriptor.textureType == kTextureType3D ? std::max(descriptor.depth >> level, 1) : 1;
    // One call writes a single depth plane, hence the demand for a depth of exactly 1; a volume is
    // uploaded plane by plane through region.z. Nothing is recorded for a region that fails here.
    if (level < 0 || level >= descriptor.mipmapLevelCount || slice < 0 || slice >= slices || region.x < 0 ||
        region.y < 0 || region.z < 0 || region.width < 1 || region.height < 1 || region.depth != 1 ||
        region.x + region.width > width || region.y + region.height > height || region.z >= depth || bytes == nullptr)
    {
        ADD_FAILURE() << "Metal: region (" << region.x << ", " << region.y << ", " << region.z << ", " << region.width
                      << "x" << region.height << ") of level " << level << " slice " << slice << " outside the "
                      << width << "x" << height << "x" << depth << " level of " << descriptor.mipmapLevelCount
                      << " and " << slices << " slices";
        return;
    }
    Texture& record = *static_cast<Texture*>(const_cast<void*>(texture));
    if (HeldBytesPerPixel(descriptor.pixelFormat) != 0)
    {
        // A bytesPerRow of 0 is taken as tightly packed rows, so a region 3 pixels wide advances
        // 12 bytes per row in the source.
        const size_t rowBytes = bytesPerRow != 0 ? bytesPerRow : size_t(region.width) * 4;
        std::vector<uint8_t>& pixels = PixelsOf(record, level, slice);
        // The source follows the caller's row pitch and the destination the level's width. For a
        // region at (2, 1) in a level 8 wide, the first row lands at byte (1 * 8 + 2) * 4 = 40.
        for (int row = 0; row < region.height; ++row)
            memcpy(pixels.data() + (size_t(region.y + row) * size_t(width) + size_t(region.x)) * 4,
                   static_cast<const uint8_t*>(bytes) + size_t(row) * rowBytes, size_t(region.width) * 4);
    }
    Upload upload{texture, region, level, slice, bytesPerRow, bytesPerImage, {}};
    // bytesPerImage decides how much is copied when it is given, otherwise the row pitch times the
    // height. The caller's memory must hold that many bytes, padding after the last row included.
    const size_t size = bytesPerImage != 0 ? bytesPerImage : bytesPerRow * size_t(region.height);
    upload.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    m_Uploads.push_back(std::move(upload));
}

// Values out of range are reported but the sampler is made all the same, so the test runs on with
// a usable handle. The descriptor's address in m_Samplers is the handle; m_LiveSamplers says
// whether it may still be used.
SamplerHandle StandInMetal::NewSamplerState(const SamplerDescriptor& descriptor)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (descriptor.maxAnisotropy < 1 || descriptor.maxAnisotropy > 16 || descriptor.minFilter > 1 ||
        descriptor.magFilter > 1 || descriptor.mipFilter > 2)
        ADD_FAILURE() << "Metal: sampler anisotropy " << descriptor.maxAnisotropy;
    m_Samplers.push_back(descriptor);
    m_LiveSamplers.insert(&m_Samplers.back());
    return &m_Samplers.back();
}

void StandInMetal::ReleaseSamplerState(SamplerHandle sampler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveSamplers.erase(sampler) == 0)
        ADD_FAILURE() << "Metal: releasing a sampler state that is not alive";
}

// Compute encoders take only target 0, render encoders targets 1 and 2. The binding stays on the
// pass until replaced, and RecordBindings copies the whole table into each draw.
void StandInMetal::SetTexture(EncoderHandle encoder, int target, TextureHandle texture, int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (IsCompute(encoder))
    {
        ComputePass* compute = OpenCompute(encoder, "texture set");
        // A bad index is reported and not stored, since it would write outside the fixed array.
        if (compute != nullptr && (target != 0 || index < 0 || index >= kTextureIndices))
            ADD_FAILURE() << "Metal: texture at index " << index << " of target " << target << " on a compute encoder";
        else if (compute != nullptr)
            compute->textures[index] = texture;
        return;
    }
    Pass* pass = OpenPass(encoder, "texture set");
    if (pass == nullptr)
        return;
    if (target < 1 || target > 2 || index < 0 || index >= kTextureIndices)
    {
        ADD_FAILURE() << "Metal: texture at index " << index << " of target " << target << " on a render encoder";
        return;
    }
    // Binding nil is allowed and clears the slot. A texture that is not alive is reported but
    // still recorded below, so the pass shows what the caller did.
    auto found = m_TextureReferences.find(texture);
    if (texture != nullptr && (found == m_TextureReferences.end() || found->second <= 0))
        ADD_FAILURE() << "Metal: binding a texture that is not alive";
    // Targets count from 1, the rows of the table from 0.
    pass->textures[target - 1][index] = texture;
}

// Follows the rules of SetTexture, except that being alive is membership of m_LiveSamplers:
// samplers have no reference count here, and one release ends them.
void StandInMetal::SetSamplerState(EncoderHandle encoder, int target, SamplerHandle sampler, int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (IsCompute(encoder))
    {
        ComputePass* compute = OpenCompute(encoder, "sampler set");
        if (compute != nullptr && (target != 0 || index < 0 || index >= kSamplerIndices))
            ADD_FAILURE() << "Metal: sampler at index " << index << " of target " << target << " on a compute encoder";
        else if (compute != nullptr)
            compute->samplers[index] = sampler;
        return;
    }
    Pass* pass = OpenPass(encoder, "sampler set");
    if (pass == nullptr)
        return;
    if (target < 1 || target > 2 || index < 0 || index >= kSamplerIndices)
    {
        ADD_FAILURE() << "Metal: sampler at index " << index << " of target " << target << " on a render encoder";
        return;
    }
    if (sampler != nullptr && m_LiveSamplers.count(sampler) == 0)
        ADD_FAILURE() << "Metal: binding a sampler state that is not alive";
    pass->samplers[target - 1][index] = sampler;
}

// Returns a copy, or a default descriptor for nil. It also answers for a released texture, whose
// record is kept.
TextureDescriptor StandInMetal::TextureOf(TextureHandle texture) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return texture != nullptr ? static_cast<const Texture*>(texture)->descriptor : TextureDescriptor();
}

std::string StandInMetal::LabelOf(TextureHandle texture) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return texture != nullptr ? static_cast<const Texture*>(texture)->label : std::string();
}

void StandInMetal::SetTextureLabel(TextureHandle texture, const char* label)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (texture == nullptr)
        ADD_FAILURE() << "a label set on no texture";
    else
        static_cast<Texture*>(texture)->label = label != nullptr ? label : "";
}

// LabelOf takes the lock itself. The mutex is not recursive, so locking here as well would
// deadlock.
core::string StandInMetal::GetTextureLabel(TextureHandle texture)
{
    return LabelOf(texture).c_str();
}

// Zero is the answer both for a texture released to the end and for one that was never counted.
int StandInMetal::ReferencesOf(TextureHandle texture) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_TextureReferences.find(texture);
    return found != m_TextureReferences.end() ? found->second : 0;
}

SamplerDescriptor StandInMetal::SamplerOf(SamplerHandle sampler) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return sampler != nullptr ? *static_cast<const SamplerDescriptor*>(sampler) : SamplerDescriptor();
}

std::vector<StandInMetal::Upload> StandInMetal::Uploads() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Uploads;
}

int StandInMetal::LiveTextures() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int live = 0;
    // Entries stay behind at zero after the last release, so the size of the map would count dead
    // textures too.
    for (const auto& entry : m_TextureReferences)
        live += entry.second > 0 ? 1 : 0;
    return live;
}

int StandInMetal::LiveSamplers() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_LiveSamplers.size());
}

// Released samplers are counted as well, because m_Samplers keeps every descriptor; LiveSamplers
// gives the number still held.
int StandInMetal::SamplersMade() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_Samplers.size());
}

// The index order matches the one used when a multisampled texture is made, so what is answered
// here and what NewTexture accepts agree. A count of 1, like any other count outside 2, 4 and 8,
// is answered with 0.
int StandInMetal::SupportsTextureSampleCount(int samples)
{
    const int index = samples == 2 ? 0 : samples == 4 ? 1 : samples == 8 ? 2 : -1;
    return index < 0 ? 0 : m_SampleAnswer[index];
}

// The caller must hold m_Mutex. Nil or a foreign handle ends in a reported failure and nullptr,
// which the callers take as the sign to give up.
StandInMetal::CommandBuffer* StandInMetal::Find(CommandBufferHandle buffer)
{
    // From the newest: the buffer asked about is nearly always the one being encoded.
    for (auto candidate = m_Buffers.rbegin(); candidate != m_Buffers.rend(); ++candidate)
        if (&*candidate == buffer)
            return &*candidate;
    ADD_FAILURE() << "Metal: unknown command buffer";
    return nullptr;
}

namespace
{
// The pools open on this thread, innermost last (a pool's handle is its depth).
thread_local intptr_t t_PoolDepth = 0;
} // namespace

// The depth is raised before it is returned, so the first pool has handle 1 and no handle is null.
AutoreleasePoolHandle StandInMetal::PushAutoreleasePool()
{
    ++m_PoolsPushed;
    return reinterpret_cast<AutoreleasePoolHandle>(++t_PoolDepth);
}

// Pools must close innermost first. With pools 1 and 2 open, popping 1 is reported and the depth
// stays at 2; the pop is counted in m_PoolsPopped either way.
void StandInMetal::PopAutoreleasePool(AutoreleasePoolHandle pool)
{
    if (reinterpret_cast<intptr_t>(pool) != t_PoolDepth || t_PoolDepth == 0)
        ADD_FAILURE() << "Metal: autorelease pool " << reinterpret_cast<intptr_t>(pool) << " popped with "
                      << t_PoolDepth << " open";
    else
        --t_PoolDepth;
    ++m_PoolsPopped;
}

// A call without an open pool is counted, not reported as a failure, and the thread recorded in
// m_MadeOn is exempt. The callers run this before they take the lock.
void StandInMetal::CheckPool()
{
    if (t_PoolDepth == 0 && std::this_thread::get_id() != m_MadeOn)
        ++m_CallsOutsidePools;
}

CommandBufferHandle StandInMetal::NewCommandBuffer()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Buffers.push_back(CommandBuffer());
    // The id is the position in the list plus one. EndEncoding goes back from id to record by that
    // rule, so no buffer may be removed from the front or the middle.
    m_Buffers.back().id = int(m_Buffers.size());
    return &m_Buffers.back();
}

// RunGpu takes the handler list when it picks the buffer up, so a handler added after that moment
// is not called.
void StandInMetal::AddCompletedHandler(CommandBufferHandle buffer, std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = Find(buffer);
    if (record == nullptr)
        return;
    if (record->committed)
        ADD_FAILURE() << "Metal: completion handler added after commit";
    record->handlers.push_back(std::move(handler));
}

// The read buffers are examined and copied before the record enters the queue, all under one lock,
// so the GPU thread cannot start on the buffer before its snapshot exists. A second commit is
// reported and not queued again.
void StandInMetal::Commit(CommandBufferHandle buffer)
{
    CheckPool();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        CommandBuffer* record = Find(buffer);
        if (record == nullptr)
            return;
        if (record->committed)
        {
            ADD_FAILURE() << "Metal: command buffer committed twice";
            return;
        }
        // The ids are compared so that only an encoder of this very buffer is reported; one open
        // on another command buffer does not concern this commit.
        if ((m_OpenPass >= 0 && m_Passes[size_t(m_OpenPass)].commandBuffer == record->id) ||
            (m_OpenCompute >= 0 && m_ComputePasses[size_t(m_OpenCompute)].commandBuffer == record->id))
            ADD_FAILURE() << "Metal: command buffer committed with an open encoder";
        record->committed = true;
        TakeReadBuffers(*record);
        ++m_Commits;
        ++m_Unfinished;
        // The peak of buffers committed and not yet completed. It is taken here because the number
        // only rises on a commit.
        m_MostUnfinished = std::max(m_MostUnfinished, m_Unfinished);
        m_Queue.push_back(record);
    }
    // Several kinds of waiter share this condition variable. Waking just one could pick a waiter
    // whose condition is still false and leave the GPU thread asleep.
    m_Changed.notify_all();
}

// An uncommitted buffer is reported instead of waited for, since it would never complete. While
// HoldGpu is on, the wait lasts until the hold is lifted. The completed flag is set before the
// handlers run, so returning from here does not prove that they have finished; WaitForIdle does.
void StandInMetal::WaitUntilCompleted(CommandBufferHandle buffer)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    CommandBuffer* record = Find(buffer);
    if (record == nullptr)
        return;
    if (!record->committed)
    {
        ADD_FAILURE() << "Metal: waiting on a command buffer that was not committed";
        return;
    }
    m_Changed.wait(lock, [record]() { return record->completed; });
}

// Waits for the handlers too. It must not be called from a completion handler: that handler is
// itself counted in m_HandlersRunning, so the wait could not end.
void StandInMetal::WaitForIdle()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this]() { return m_Unfinished == 0 && m_HandlersRunning == 0; });
}

namespace
{
// Gives the position of the first differing byte; {1, 2, 3} against {1, 9, 3} gives 1. Equal
// vectors give their size, which is what the callers test for, so both sides have to be of the
// same length.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return std::min(a.size(), b.size());
    return size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}
} // namespace

// Checks at commit that the CPU and GPU copies of each buffer read by the render passes agree,
// then keeps a copy of the bytes so that CheckReadBuffers can find writes made before completion.
// Commit calls it with the lock held. Passes already dropped by ForgetEndedPasses are not
// examined.
void StandInMetal::TakeReadBuffers(CommandBuffer& record)
{
    // A set, because the same buffer is often bound many times and needs only one comparison and
    // one copy.
    std::set<const void*> read;
    // A command buffer's passes are the last ones recorded.
    for (size_t p = m_Passes.size(); p-- > 0 && m_Passes[p].commandBuffer == record.id;)
    {
        // Records that only move an offset carry a null buffer; the buffer itself was named by an
        // earlier bind.
        for (const Bind& bind : m_Passes[p].binds)
            if (bind.buffer != nullptr)
                read.insert(bind.buffer);
        for (const Draw& draw : m_Passes[p].draws)
        {
            if (draw.indices != nullptr)
                read.insert(draw.indices);
            if (draw.arguments != nullptr)
                read.insert(draw.arguments);
        }
    }
    for (const void* buffer : read)
    {
        // The GPU's copy of what a dispatch wrote is ahead of the CPU's until synchronised.
        if (m_LiveBuffers.count(buffer) == 0 || m_GpuWritten.count(buffer) != 0)
            continue;
        const std::vector<uint8_t>& cpu = *static_cast<const std::vector<uint8_t>*>(buffer);
        const std::vector<uint8_t>& gpu = m_GpuView[buffer];
        // The GPU view changes only where DidModifyRange published it. If bytes 0 to 15 are
        // written through GetContents but only the first 8 are published, the two first differ at
        // byte 8 at the earliest.
        const size_t at = FirstDifference(cpu, gpu);
        if (at != cpu.size())
            ADD_FAILURE() << "Metal: a committed command buffer reads a managed buffer of " << cpu.size()
                          << " bytes whose byte " << at << " was written and not published";
        record.readBuffers.emplace_back(&cpu, cpu);
    }
    // Raised once per commit examined, however many buffers the command buffer reads.
    ++m_ReadBuffersChecked;
}

// Runs on the GPU thread with the lock held, just before the buffer is marked completed; after
// that the CPU may write to these buffers again. Clearing the list frees the copies.
void StandInMetal::CheckReadBuffers(CommandBuffer& record)
{
    for (const auto& [buffer, atCommit] : record.readBuffers)
    {
        // One released meanwhile lives on with its command buffers; the CPU no longer has it.
        if (m_LiveBuffers.count(buffer) == 0)
            continue;
        const size_t at = FirstDifference(*buffer, atCommit);
        if (at != atCommit.size())
            ADD_FAILURE() << "Metal: byte " << at << " of a managed buffer of " << atCommit.size()
                          << " bytes was written while a committed command buffer reads it";
    }
    record.readBuffers.clear();
}

int StandInMetal::ReadBuffersChecked() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReadBuffersChecked;
}

// A hold stops the GPU thread from picking up the next buffer; one already picked up runs to its
// end. The notification matters when the hold is lifted, as the thread would otherwise sleep on
// with work in its queue.
void StandInMetal::HoldGpu(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_GpuHeld = hold;
    }
    m_Changed.notify_all();
}

// Takes the buffers one at a time in commit order. The lock is held while their work changes
// shared state and is given up for the delay and the handlers.
void StandInMetal::RunGpu()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Changed.wait(lock, [this]() { return m_Stop || (!m_Queue.empty() && !m_GpuHeld); });
        // Without a stop the wait ends only with something in the queue, so an empty queue here
        // means that stopping was asked for and everything has been drained.
        if (m_Queue.empty())
            return;
        CommandBuffer* record = m_Queue.front();
        m_Queue.pop_front();
        // The callback gives microseconds and is called with the lock held, so it must not call a
        // method of this object that locks.
        const int delay = m_CompletionDelay ? m_CompletionDelay() : 0;
        std::vector<std::function<void()>> handlers = std::move(record->handlers);
        record->scheduled = true;
        // The steps run in the order in which they were encoded: a pass's clears, its resolves,
        // then later copies. They touch textures and buffers without locking, relying on the lock
        // held here, and must not take it themselves.
        for (std::function<void()>& step : record->work)
            step();
        record->work.clear();
        // With the lock free during the delay, other threads can go on encoding and committing,
        // and so several buffers can be unfinished at once.
        lock.unlock();
        // The GPU's own working time, not a wait for another thread.
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        // Metal calls the handlers of a buffer once it has completed.
        lock.lock();
        // Until now the GPU may have read any of them.
        CheckReadBuffers(*record);
        record->completed = true;
        --m_Unfinished;
        // Raised in the same locked section that lowers m_Unfinished. Otherwise WaitForIdle could
        // see both at zero before the handlers have run.
        ++m_HandlersRunning;
        lock.unlock();
        // The handlers run without the lock, so they may call back into this object, for instance
        // to commit another buffer.
        for (std::function<void()>& handler : handlers)
            handler();
        lock.lock();
        --m_HandlersRunning;
        m_Changed.notify_all();
    }
}

// The handle returned is the address of the pass list, the same for each render encoder;
// m_OpenPass says which pass it means. Misuse other than an unknown command buffer is reported and
// the pass opened anyway. Clears are queued on the command buffer, so the pixels do not change
// until it runs.
EncoderHandle StandInMetal::NewRenderEncoder(CommandBufferHandle buffer, const RenderPassDescriptor& pass)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = Find(buffer);
    if (record == nullptr)
        return nullptr;
    if (record->committed)
        ADD_FAILURE() << "Metal: encoder on a committed command buffer";
    if (m_OpenPass >= 0 || m_OpenCompute >= 0)
        ADD_FAILURE() << "Metal: a second encoder opened while one is open";
    // Textures made from descriptors are checked as Metal checks attachments: a resolve goes from
    // a multisampled texture into a single-sampled one of its format and size.
    for (const RenderPassAttachment& attachment : pass.color)
    {
        if (attachment.texture == nullptr || attachment.resolveTexture == nullptr)
            continue;
        const TextureDescriptor& from = static_cast<const Texture*>(attachment.texture)->descriptor;
        const TextureDescriptor& to = static_cast<const Texture*>(attachment.resolveTexture)->descriptor;
        // The overload that takes a descriptor refuses format 0, so a zero here belongs to a
        // texture made by size alone, whose description does not support these checks.
        if (from.pixelFormat == 0 || to.pixelFormat == 0)
            continue;
        if (from.sampleCount < 2 || to.sampleCount != 1 || from.pixelFormat != to.pixelFormat ||
            from.width != to.width || from.height != to.height)
            ADD_FAILURE() << "Metal: resolve of a " << from.width << "x" << from.height << " texture of "
                          << from.sampleCount << " samples, format " << from.pixelFormat << " into a " << to.width
                          << "x" << to.height << " one of " << to.sampleCount << ", format " << to.pixelFormat;
    }
    // What the pass writes: the clears of its colour attachments.
    for (int i = 0; i < RenderPassDescriptor::kMaxColorAttachments; ++i)
    {
        const RenderPassAttachment& attachment = pass.color[i];
        if (attachment.texture == nullptr || attachment.loadAction != kLoadActionClear)
            continue;
        Texture& texture = *static_cast<Texture*>(attachment.texture);
        const int format = texture.descriptor.pixelFormat;
        if (HeldBytesPerPixel(format) == 0)
            continue;
        uint8_t value[4];
        const float* c = pass.clearColor[i];
        const bool bgra = format == 80 || format == 81;
        // The bytes are put in memory order, which for BGRA means blue first. A clear to (1, 0.5,
        // 0, 1) becomes (0, 0.5, 1, 1); 0.5 * 255 = 127.5 rounds away from zero to 128, so the
        // bytes are 0, 128, 255, 255. Values outside 0 to 1 are clamped first.
        const float ordered[4] = {bgra ? c[2] : c[0], c[1], bgra ? c[0] : c[2], c[3]};
        for (int k = 0; k < 4; ++k)
            value[k] = uint8_t(std::lround(std::min(std::max(ordered[k], 0.0f), 1.0f) * 255.0f));
        const int level = attachment.level, slice = attachment.slice;
        // The step runs after this function has returned, so the colour is captured by value. The
        // texture can be captured by reference because its record stays in m_Textures after
        // release.
        record->work.push_back(
            [&texture, level, slice, value0 = value[0], value1 = value[1], value2 = value[2], value3 = value[3]]()
            {
                std::vector<uint8_t>& pixels = PixelsOf(texture, level, slice);
                for (size_t p = 0; p < pixels.size(); p += 4)
                {
                    pixels[p] = value0;
                    pixels[p + 1] = value1;
                    pixels[p + 2] = value2;
                    pixels[p + 3] = value3;
                }
            });
    }
    Pass recorded;
    recorded.descriptor = pass;
    recorded.commandBuffer = record->id;
    // The bind records of a forgotten pass keep their room: a pass of many draws records as many
    // offsets, which Metal itself only sets.
    recorded.binds = std::move(m_SpareBinds);
    // Clearing drops the old records but keeps the capacity. m_SpareBinds has given its memory
    // away and gets more only when ForgetEndedPasses runs.
    recorded.binds.clear();
    m_Passes.push_back(std::move(recorded));
    m_OpenPass = int(m_Passes.size()) - 1;
    // From here this thread may use the path without a lock in SetBufferOffset. Relaxed order is
    // enough, since a thread compares the value only with its own id, which it stored itself.
    m_EncodingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return &m_Passes;
}

void StandInMetal::SetViewport(EncoderHandle encoder, const Viewport& viewport)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (encoder != &m_Passes || m_OpenPass < 0)
    {
        ADD_FAILURE() << "Metal: viewport set without an open encoder";
        return;
    }
    // Viewports are recorded without a range check, unlike scissor rectangles.
    m_Passes[size_t(m_OpenPass)].viewports.push_back(viewport);
}

void StandInMetal::SetScissorRect(EncoderHandle encoder, const ScissorRect& rect)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (encoder != &m_Passes || m_OpenPass < 0)
    {
        ADD_FAILURE() << "Metal: scissor set without an open encoder";
        return;
    }
    Pass& pass = m_Passes[size_t(m_OpenPass)];
    // The render area is that of the first colour attachment at its level.
    const RenderPassAttachment& color = pass.descriptor.color[0];
    if (color.texture != nullptr)
    {
        const Texture& texture = *static_cast<const Texture*>(color.texture);
        const int width = std::max(texture.width >> color.level, 1);
        const int height = std::max(texture.height >> color.level, 1);
        // At level 2 a 256x128 attachment is 64x32, so a scissor at x = 60 with width 8 reaches 68
        // and is reported. An empty rectangle inside the area passes. The rectangle is recorded in
        // either case.
        if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x + rect.width > width ||
            rect.y + rect.height > height)
            ADD_FAILURE() << "Metal: scissor (" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height
                          << ") outside the " << width << "x" << height << " attachment";
    }
    pass.scissors.push_back(rect);
}

// Closes whichever kind of encoder the handle names. For a render pass it also queues the
// multisample resolves; the clears were queued when the pass opened, so a resolve copies the
// cleared pixels.
void StandInMetal::EndEncoding(EncoderHandle encoder)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (IsCompute(encoder))
    {
        if (ComputePass* compute = OpenCompute(encoder, "end"))
            compute->ended = true;
        m_OpenCompute = -1;
        return;
    }
    if (encoder != &m_Passes || m_OpenPass < 0)
    {
        ADD_FAILURE() << "Metal: ending an encoder that is not open";
        return;
    }
    Pass& pass = m_Passes[size_t(m_OpenPass)];
    pass.ended = true;
    m_OpenPass = -1;
    // A default id equals that of no running thread. This closes the path without a lock in
    // SetBufferOffset, and a late call goes through OpenPass, which reports it.
    m_EncodingThread.store(std::thread::id(), std::memory_order_relaxed);
    // A multisample resolve stores the (here single-valued) samples into the resolve target.
    // Ids are positions in the list, from 1.
    CommandBuffer* record = pass.commandBuffer >= 1 && size_t(pass.commandBuffer) <= m_Buffers.size()
                                ? &m_Buffers[size_t(pass.commandBuffer) - 1]
                                : nullptr;
    for (const RenderPassAttachment& attachment : pass.descriptor.color)
    {
        if (record == nullptr || attachment.texture == nullptr || attachment.resolveTexture == nullptr ||
            attachment.storeAction != kStoreActionMultisampleResolve)
            continue;
        Texture& from = *static_cast<Texture*>(attachment.texture);
        Texture& to = *static_cast<Texture*>(attachment.resolveTexture);
        const int level = attachment.level, slice = attachment.slice;
        // The attachment's level and slice are applied to both textures. Where the sizes differ
        // nothing is copied; NewRenderEncoder has reported that mismatch for textures with a
        // format.
        record->work.push_back(
            [&from, &to, level, slice]()
            {
                if (from.width == to.width && from.height == to.height)
                    PixelsOf(to, level, slice) = PixelsOf(from, level, slice);
            });
    }
}

// The caller must hold m_Mutex. The pointer is good only until a pass is added or passes are
// forgotten, since both can move the elements of the list. The text in what names the call in the
// failure message.
StandInMetal::Pass* StandInMetal::OpenPass(EncoderHandle encoder, const char* what)
{
    if (encoder != &m_Passes || m_OpenPass < 0)
    {
        ADD_FAILURE() << "Metal: " << what << " without an open encoder";
        return nullptr;
    }
    return &m_Passes[size_t(m_OpenPass)];
}

// The checks shared by the blit calls. No encoder object is made: a blit is taken as opened and
// closed within the one call. Only an unknown command buffer gives nullptr; the other faults are
// reported and the blit goes on. The caller must hold m_Mutex.
StandInMetal::CommandBuffer* StandInMetal::BlitBuffer(CommandBufferHandle buffer)
{
    CommandBuffer* record = Find(buffer);
    if (record == nullptr)
        return nullptr;
    if (record->committed)
        ADD_FAILURE() << "Metal: blit on a committed command buffer";
    if (m_OpenPass >= 0)
        ADD_FAILURE() << "Metal: a blit encoder opened inside a render pass";
    if (m_OpenCompute >= 0)
        ADD_FAILURE() << "Metal: a blit encoder opened while a compute encoder is open";
    return record;
}

void StandInMetal::GenerateMipmaps(CommandBufferHandle buffer, TextureHandle texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = BlitBuffer(buffer);
    if (record == nullptr)
        return;
    // Only the request is kept. The pixels of the lower levels are not computed, so PixelOf does
    // not show the result of a mipmap pass.
    m_MipmapsGenerated.push_back(texture);
}

// The arguments are checked while encoding, but the bytes are copied when the GPU thread runs the
// command buffer, so the destination is filled only after completion.
void StandInMetal::CopyTextureToBuffer(CommandBufferHandle buffer, TextureHandle texture, int slice, int level,
                                       const Region& region, BufferHandle destination, size_t offset,
                                       size_t bytesPerRow, size_t bytesPerImage)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = BlitBuffer(buffer);
    if (record == nullptr)
        return;
    // Textures made by size have no reference entry and are accepted. Asking count first keeps the
    // index operator from adding an entry.
    if (m_TextureReferences.count(texture) != 0 && m_TextureReferences[texture] <= 0)
        ADD_FAILURE() << "Metal: copy from a released texture";
    Texture& source = *static_cast<Texture*>(texture);
    const int width = std::max(source.width >> level, 1);
    const int height = std::max(source.height >> level, 1);
    const size_t rowBytes = size_t(region.width) * 4;
    // The order matters: the destination is tested for being alive first, and the evaluation stops
    // there if it is not, so its size is read only from a real buffer.
    if (m_LiveBuffers.count(destination) == 0 || HeldBytesPerPixel(source.descriptor.pixelFormat) == 0 || level < 0 ||
        level >= source.descriptor.mipmapLevelCount || slice < 0 || region.x < 0 || region.y < 0 || region.width < 1 ||
        region.height < 1 || region.x + region.width > width || region.y + region.height > height ||
        bytesPerRow < rowBytes || bytesPerImage < bytesPerRow * size_t(region.height) ||
        offset + bytesPerImage > static_cast<std::vector<uint8_t>*>(destination)->size())
    {
        ADD_FAILURE() << "Metal: copy of (" << region.x << ", " << region.y << ", " << region.width << "x"
                      << region.height << ") of a " << width << "x" << height << " level, format "
                      << source.descriptor.pixelFormat << ", into " << bytesPerImage << " bytes at " << offset;
        return;
    }
    ++m_CopiesToBuffers;
    std::vector<uint8_t>* target = static_cast<std::vector<uint8_t>*>(destination);
    // The destination's storage outlives ReleaseBuffer, so the copy may still run after a release.
    // The GPU view is refreshed only for a live buffer, as indexing the map would bring back the
    // entry that the release erased.
    record->work.push_back(
        [this, &source, target, slice, level, region, offset, bytesPerRow, width, rowBytes]()
        {
            const std::vector<uint8_t>& pixels = PixelsOf(source, level, slice);
            // Rows are spaced by bytesPerRow in the buffer and by the level's width in the
            // texture. A region 3 wide with a pitch of 256 writes 12 bytes at offset, 12 more at
            // offset + 256, and leaves the gap untouched.
            for (int row = 0; row < region.height; ++row)
                memcpy(target->data() + offset + size_t(row) * bytesPerRow,
                       pixels.data() + (size_t(region.y + row) * size_t(width) + size_t(region.x)) * 4, rowBytes);
            // The pass synchronizes the buffer: CPU and GPU see the same bytes.
            if (m_LiveBuffers.count(target) != 0)
                m_GpuView[target] = *target;
        });
}

// There is no destination position: the region lands in the top left corner of the destination
// level. Formats and sample counts must match, since the bytes are moved without conversion.
void StandInMetal::CopyTexture(CommandBufferHandle buffer, TextureHandle source, int sourceSlice, int sourceLevel,
                               const Region& region, TextureHandle destination, int destinationSlice,
                               int destinationLevel)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = BlitBuffer(buffer);
    if (record == nullptr)
        return;
    Texture& from = *static_cast<Texture*>(source);
    Texture& to = *static_cast<Texture*>(destination);
    const int fromWidth = std::max(from.width >> sourceLevel, 1), fromHeight = std::max(from.height >> sourceLevel, 1);
    const int toWidth = std::max(to.width >> destinationLevel, 1),
              toHeight = std::max(to.height >> destinationLevel, 1);
    if (from.descriptor.pixelFormat != to.descriptor.pixelFormat ||
        from.descriptor.sampleCount != to.descriptor.sampleCount || region.x < 0 || region.y < 0 || region.width < 1 ||
        region.height < 1 || region.x + region.width > fromWidth || region.y + region.height > fromHeight ||
        region.width > toWidth || region.height > toHeight)
    {
        ADD_FAILURE() << "Metal: copy of (" << region.x << ", " << region.y << ", " << region.width << "x"
                      << region.height << ") from a " << fromWidth << "x" << fromHeight << " texture of format "
                      << from.descriptor.pixelFormat << " into a " << toWidth << "x" << toHeight << " one of format "
                      << to.descriptor.pixelFormat;
        return;
    }
    // Copies between formats whose pixels are not held are checked like the others but have
    // nothing to move.
    if (HeldBytesPerPixel(from.descriptor.pixelFormat) == 0)
        return;
    record->work.push_back(
        [&from, &to, sourceSlice, sourceLevel, destinationSlice, destinationLevel, region, fromWidth, toWidth]()
        {
            const std::vector<uint8_t>& pixels = PixelsOf(from, sourceLevel, sourceSlice);
            std::vector<uint8_t>& target = PixelsOf(to, destinationLevel, destinationSlice);
            // A 2x2 region at (4, 4) of the source fills (0, 0) to (1, 1) of the destination; each
            // side steps by its own level's width.
            for (int row = 0; row < region.height; ++row)
                memcpy(target.data() + size_t(row) * size_t(toWidth) * 4,
                       pixels.data() + (size_t(region.y + row) * size_t(fromWidth) + size_t(region.x)) * 4,
                       size_t(region.width) * 4);
        });
}

int StandInMetal::CopiesToBuffers() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_CopiesToBuffers;
}

std::vector<TextureHandle> StandInMetal::MipmapsGenerated() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MipmapsGenerated;
}

void StandInMetal::SetCullMode(EncoderHandle encoder, int cull)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Pass* pass = OpenPass(encoder, "cull mode set"))
    {
        if (cull < 0 || cull > 2)
            ADD_FAILURE() << "Metal: cull mode " << cull;
        pass->raster.cull = cull;
        // Only the cull mode raises this count; winding, depth bias and fill mode do not.
        ++pass->rasterSets;
    }
}

// The raster fields live on the pass, not on its draws, so a finished pass shows the values set
// last.
void StandInMetal::SetFrontFacingWinding(EncoderHandle encoder, bool counterClockwise)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Pass* pass = OpenPass(encoder, "winding set"))
        pass->raster.counterClockwise = counterClockwise;
}

void StandInMetal::SetDepthBias(EncoderHandle encoder, float bias, float slopeScale, float clamp)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Pass* pass = OpenPass(encoder, "depth bias set"))
    {
        pass->raster.bias = bias;
        pass->raster.slopeScale = slopeScale;
        pass->raster.clamp = clamp;
    }
}

void StandInMetal::SetTriangleFillMode(EncoderHandle encoder, bool lines)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Pass* pass = OpenPass(encoder, "fill mode set"))
        pass->raster.lines = lines;
}

// The handle is the address of the byte vector itself, which is why other methods cast it back to
// one. Without data the buffer is filled with zeros.
BufferHandle StandInMetal::NewBuffer(const void* data, size_t size)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A refusal gives nullptr without a reported failure, so a test can exercise the caller's own
    // handling.
    if (m_RefuseBuffers)
        return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr)
        m_BufferContents.emplace_back(bytes, bytes + size);
    else
        m_BufferContents.emplace_back(size, uint8_t(0));
    m_LiveBuffers.insert(&m_BufferContents.back());
    // The GPU view starts as a copy, so the initial contents need no DidModifyRange.
    // PublishedBytes still says 0 until the first such call.
    m_GpuView[&m_BufferContents.back()] = m_BufferContents.back();
    return &m_BufferContents.back();
}

// The bytes remain in m_BufferContents, so Contents and copies already queued can still reach
// them. Only the marks of a live buffer, its GPU view and its label go.
void StandInMetal::ReleaseBuffer(BufferHandle buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveBuffers.erase(buffer) == 0)
        ADD_FAILURE() << "Metal: releasing a buffer that is not alive";
    m_GpuView.erase(buffer);
    m_BufferLabels.erase(buffer);
}

// The caller writes through this pointer after the lock is gone. Such writes reach the GPU view
// only through DidModifyRange, and must not touch a buffer that a committed command buffer is
// still reading.
uint8_t* StandInMetal::GetContents(BufferHandle buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveBuffers.count(buffer) == 0)
    {
        ADD_FAILURE() << "Metal: contents of a buffer that is not alive";
        return nullptr;
    }
    return static_cast<std::vector<uint8_t>*>(buffer)->data();
}

void StandInMetal::DidModifyRange(BufferHandle buffer, size_t location, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveBuffers.count(buffer) == 0)
        ADD_FAILURE() << "Metal: publishing a buffer that is not alive";
    else if (location + length > static_cast<std::vector<uint8_t>*>(buffer)->size())
        ADD_FAILURE() << "Metal: published range " << location << "+" << length << " past the buffer";
    else
    {
        // This is the furthest end ever published, not a sum: publishing 16+8 gives 24, and a
        // later 0+4 leaves it at 24.
        m_Published[buffer] = std::max(m_Published[buffer], location + length);
        const std::vector<uint8_t>& cpu = *static_cast<std::vector<uint8_t>*>(buffer);
        std::vector<uint8_t>& gpu = m_GpuView[buffer];
        gpu.resize(cpu.size());
        // Just the published range is copied. Bytes written outside it stay different, and
        // TakeReadBuffers finds them at the next commit that reads the buffer.
        std::copy(cpu.begin() + ptrdiff_t(location), cpu.begin() + ptrdiff_t(location + length),
                  gpu.begin() + ptrdiff_t(location));
    }
}

size_t StandInMetal::GetLength(BufferHandle buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveBuffers.count(buffer) == 0)
    {
        ADD_FAILURE() << "Metal: length of a buffer that is not alive";
        return 0;
    }
    return static_cast<std::vector<uint8_t>*>(buffer)->size();
}

size_t StandInMetal::PublishedBytes(BufferHandle buffer) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Published.find(buffer);
    return found != m_Published.end() ? found->second : 0;
}

// The binds form a list in call order, not a table of slots. An index outside Metal's 0 to 30 can
// therefore be reported and still recorded without writing out of bounds.
void StandInMetal::SetBuffer(EncoderHandle encoder, int target, BufferHandle buffer, size_t offset, int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (IsCompute(encoder))
    {
        ComputePass* compute = OpenCompute(encoder, "buffer bound");
        if (compute == nullptr)
            return;
        if (target != 0 || index < 0 || index > 30)
            ADD_FAILURE() << "Metal: buffer at index " << index << " of target " << target << " on a compute encoder";
        if (buffer != nullptr && m_LiveBuffers.count(buffer) == 0)
            ADD_FAILURE() << "Metal: binding a buffer that is not alive";
        compute->binds.push_back(Bind{target, index, buffer, offset});
        return;
    }
    Pass* pass = OpenPass(encoder, "buffer bound");
    if (pass == nullptr)
        return;
    if (index < 0 || index > 30)
        ADD_FAILURE() << "Metal: buffer index " << index << " above 30";
    if (buffer != nullptr && m_LiveBuffers.count(buffer) == 0)
        ADD_FAILURE() << "Metal: binding a buffer that is not alive";
    pass->binds.push_back(Bind{target, index, buffer, offset});
}

// The null buffer marks a record that only moves an offset; the buffer is the one last bound at
// the same target and index. The caller must hold m_Mutex.
void StandInMetal::RecordOffset(EncoderHandle encoder, int target, size_t offset, int index)
{
    Pass* pass = OpenPass(encoder, "buffer offset set");
    if (pass == nullptr)
        return;
    if (index < 0 || index > 30)
        ADD_FAILURE() << "Metal: buffer index " << index << " above 30";
    pass->binds.push_back(Bind{target, index, nullptr, offset});
}

void StandInMetal::SetBufferOffset(EncoderHandle encoder, int target, size_t offset, int index)
{
    if (IsCompute(encoder))
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (ComputePass* compute = OpenCompute(encoder, "buffer offset set"))
            compute->binds.push_back(Bind{target, index, nullptr, offset});
        return;
    }
    // A draw moves each constant buffer's offset: the thread that opened the encoder records that
    // without the lock (which would order every store of the draw before it), since an encoder
    // is used by one thread and its records are read once that thread is done with them. Any
    // other thread takes the lock as for every other call.
    if (std::this_thread::get_id() == m_EncodingThread.load(std::memory_order_relaxed) && encoder == &m_Passes &&
        index >= 0 && index <= 30)
    {
        // m_EncodingThread holds this thread's id only while its pass is open, so m_OpenPass is a
        // valid position here. No other thread may call Passes or ForgetEndedPasses meanwhile,
        // because this append is not guarded. An index out of range does not come here but goes to
        // RecordOffset, which reports it.
        m_Passes[size_t(m_OpenPass)].binds.push_back(Bind{target, index, nullptr, offset});
        return;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    RecordOffset(encoder, target, offset, index);
}

// A refusal fills both strings and returns nullptr; otherwise they are left as they were. Invalid
// attributes and dead functions are reported, but the pipeline is still made.
PipelineHandle StandInMetal::NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, core::string& error,
                                                    core::string& reason)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_RefusePipelines)
    {
        error = "Compiler failed";
        reason = "vertex function has no attribute 3";
        return nullptr;
    }
    for (const RenderPipelineDescriptor::Attribute& attribute : descriptor.attributes)
    {
        if (attribute.format == kVertexFormatInvalid)
            continue;
        // The range is tested first so that the layouts are not indexed outside their array. A
        // stride of 0 means that the buffer has no layout.
        if (attribute.bufferIndex < 0 || attribute.bufferIndex > 30 ||
            descriptor.layouts[attribute.bufferIndex].stride == 0)
            ADD_FAILURE() << "Metal: attribute reads buffer " << attribute.bufferIndex << " which has no layout";
    }
    // Either function may be null, as in a pipeline without a fragment stage.
    for (FunctionHandle function : {descriptor.vertexFunction, descriptor.fragmentFunction})
        if (function != nullptr && m_LiveFunctions.count(function) == 0)
            ADD_FAILURE() << "Metal: pipeline made with a function that is not alive";
    m_Pipelines.push_back(descriptor);
    m_LivePipelines.insert(&m_Pipelines.back());
    return &m_Pipelines.back();
}

DepthStencilHandle StandInMetal::NewDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DepthStencils.push_back(descriptor);
    m_LiveDepthStencils.insert(&m_DepthStencils.back());
    return &m_DepthStencils.back();
}

void StandInMetal::ReleaseDepthStencilState(DepthStencilHandle state)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveDepthStencils.erase(state) == 0)
        ADD_FAILURE() << "Metal: releasing a depth-stencil state that is not alive";
}

void StandInMetal::SetDepthStencilState(EncoderHandle encoder, DepthStencilHandle state)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    Pass* pass = OpenPass(encoder, "depth-stencil state set");
    if (pass == nullptr)
        return;
    // Nil is reported here as well, since it is never in the live set; textures and samplers, by
    // contrast, may be set to nil.
    if (m_LiveDepthStencils.count(state) == 0)
        ADD_FAILURE() << "Metal: setting a depth-stencil state that is not alive";
    pass->depthStencil = state;
    ++pass->depthStencilSets;
}

void StandInMetal::SetStencilReferenceValue(EncoderHandle encoder, uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (Pass* pass = OpenPass(encoder, "stencil reference set"))
        pass->stencilReference = value;
}

// Answers with a default descriptor once the state is released, whereas SamplerOf goes on
// returning a released sampler's values.
DepthStencilDescriptor StandInMetal::DepthStencilOf(DepthStencilHandle state) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LiveDepthStencils.count(state) != 0 ? *static_cast<const DepthStencilDescriptor*>(state)
                                                 : DepthStencilDescriptor();
}

int StandInMetal::LiveDepthStencilStates() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_LiveDepthStencils.size());
}

// Nothing is compiled. The text is searched for directives that stand for failure or warnings and
// for the names of entry points, and the library is the set of those names. The lock is taken only
// at the end, because the search uses nothing but the arguments and locals.
LibraryHandle StandInMetal::NewLibraryWithSource(const char* source, size_t length, bool, core::string& error,
                                                 core::string& reason)
{
    const std::string text(source, length);
    // Without a further newline the length becomes huge and substr cuts it at the end of the text,
    // so a directive on the last line works too.
    const auto lineAfter = [&text](size_t at) { return text.substr(at, text.find('\n', at) - at); };
    const size_t failure = text.find("#error ");
    if (failure != std::string::npos)
    {
        error = "Compilation failed";
        // The offset is the length of the marker: "#error bad type" gives the reason "bad type".
        reason = lineAfter(failure + 7).c_str();
        return nullptr;
    }
    const size_t warning = text.find("#warning ");
    if (warning != std::string::npos)
    {
        // A warning fills the same strings as an error, yet the library is still made. Callers
        // have to judge success by the handle, not by whether error is empty.
        error = "Compilation succeeded with warnings";
        reason = lineAfter(warning + 9).c_str();
    }
    std::set<std::string> functions;
    for (const char* keyword : {"vertex ", "fragment ", "kernel "})
        for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1))
        {
            const size_t open = text.find('(', at);
            if (open == std::string::npos)
                break;
            std::string declaration = text.substr(at, open - at);
            // The name is what follows the last space before the parenthesis: "vertex VertexOut
            // main_vs(" gives "main_vs". The source must therefore put the parenthesis directly
            // after the name.
            const size_t space = declaration.find_last_of(' ');
            functions.insert(declaration.substr(space + 1));
        }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Libraries.push_back(functions);
    m_LiveLibraries.insert(&m_Libraries.back());
    return &m_Libraries.back();
}

// A name that the library lacks gives nullptr without a failure, as a lookup may well miss. Each
// successful lookup makes a separate function, even for the same name, and each needs its own
// release.
FunctionHandle StandInMetal::NewFunctionWithName(LibraryHandle library, const char* name)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveLibraries.count(library) == 0)
    {
        ADD_FAILURE() << "Metal: function looked up in a library that is not alive";
        return nullptr;
    }
    const std::set<std::string>& functions = *static_cast<const std::set<std::string>*>(library);
    if (functions.count(name) == 0)
        return nullptr;
    m_Functions.push_back(name);
    m_LiveFunctions.insert(&m_Functions.back());
    return &m_Functions.back();
}

// Functions already taken from the library stay alive; they are tracked in a set of their own.
void StandInMetal::ReleaseLibrary(LibraryHandle library)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveLibraries.erase(library) == 0)
        ADD_FAILURE() << "Metal: releasing a library that is not alive";
}

void StandInMetal::ReleaseFunction(FunctionHandle function)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveFunctions.erase(function) == 0)
        ADD_FAILURE() << "Metal: releasing a function that is not alive";
}

std::string StandInMetal::FunctionName(FunctionHandle function) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LiveFunctions.count(function) != 0 ? *static_cast<const std::string*>(function) : std::string();
}

int StandInMetal::LiveLibraries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_LiveLibraries.size());
}

int StandInMetal::LiveFunctions() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_LiveFunctions.size());
}

void StandInMetal::ReleasePipeline(PipelineHandle pipeline)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LivePipelines.erase(pipeline) == 0)
        ADD_FAILURE() << "Metal: releasing a pipeline that is not alive";
}

// A dead or null pipeline is reported and still stored; with null, the next draw reports the
// missing state as well. Each call counts in pipelineSets, repeats of the same pipeline included.
void StandInMetal::SetRenderPipelineState(EncoderHandle encoder, PipelineHandle pipeline)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    Pass* pass = OpenPass(encoder, "pipeline set");
    if (pass == nullptr)
        return;
    if (m_LivePipelines.count(pipeline) == 0)
        ADD_FAILURE() << "Metal: setting a pipeline that is not alive";
    pass->pipeline = pipeline;
    ++pass->pipelineSets;
}

// The checks common to the draw calls. Only a missing open encoder gives nullptr; other faults are
// reported and the draw is still recorded. The caller must hold m_Mutex.
StandInMetal::Pass* StandInMetal::DrawPass(EncoderHandle encoder, const char* what, int instanceCount)
{
    Pass* pass = OpenPass(encoder, what);
    if (pass == nullptr)
        return nullptr;
    if (pass->pipeline == nullptr)
        ADD_FAILURE() << "Metal: draw without a render pipeline state";
    // A pipeline draws only into attachments of its colour format and sample count.
    const RenderPassAttachment& target = pass->descriptor.color[0];
    const RenderPipelineDescriptor* pipeline = static_cast<const RenderPipelineDescriptor*>(pass->pipeline);
    if (pipeline != nullptr && target.texture != nullptr && pipeline->colors[0].pixelFormat != 0)
    {
        const TextureDescriptor& texture = static_cast<const Texture*>(target.texture)->descriptor;
        // A pipeline's sample count of 0 is taken as 1, so it matches a single-sampled texture,
        // while one of 4 samples drawing into a texture of 1 is reported. Only the first colour
        // attachment is compared.
        if (texture.pixelFormat != 0 && (uint64_t(texture.pixelFormat) != pipeline->colors[0].pixelFormat ||
                                         texture.sampleCount != std::max(pipeline->sampleCount, 1)))
            ADD_FAILURE() << "Metal: pipeline of format " << pipeline->colors[0].pixelFormat << " and "
                          << pipeline->sampleCount << " samples drawing into format " << texture.pixelFormat << " of "
                          << texture.sampleCount;
    }
    if (instanceCount < 1)
        ADD_FAILURE() << "Metal: draw of " << instanceCount << " instances";
    return pass;
}

void StandInMetal::DrawPrimitives(EncoderHandle encoder, int primitive, int vertexStart, int vertexCount,
                                  int instanceCount)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    Pass* pass = DrawPass(encoder, "draw", instanceCount);
    if (pass == nullptr)
        return;
    pass->draws.push_back(Draw{pass->pipeline, primitive, vertexStart, vertexCount, instanceCount, nullptr});
    RecordBindings(*pass);
}

void StandInMetal::DrawIndexedPrimitives(EncoderHandle encoder, int primitive, int indexCount, BufferHandle indices,
                                         size_t indexOffset, int instanceCount)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    Pass* pass = DrawPass(encoder, "indexed draw", instanceCount);
    if (pass == nullptr)
        return;
    const auto* contents = static_cast<const std::vector<uint8_t>*>(indices);
    // The buffer must be alive before its size is read. Indices are 16 bits wide: 6 of them at
    // byte 4 need 4 + 12 = 16 bytes, so a buffer of 12 is reported.
    if (m_LiveBuffers.count(indices) == 0)
        ADD_FAILURE() << "Metal: drawing from an index buffer that is not alive";
    else if (indexOffset % 2 != 0 || indexOffset + size_t(indexCount) * 2 > contents->size())
        ADD_FAILURE() << "Metal: " << indexCount << " indices at byte " << indexOffset << " past the buffer's "
                      << contents->size() << " bytes";
    // For indexed draws the start field holds the offset in bytes and the count field the number
    // of indices.
    pass->draws.push_back(Draw{pass->pipeline, primitive, int(indexOffset), indexCount, instanceCount, indices});
    RecordBindings(*pass);
}

// Works on the last draw, so the draw must be pushed first. The copy fixes what was bound at that
// moment, as later calls overwrite the tables on the pass. The tables in Pass and Draw must have
// the same layout.
void StandInMetal::RecordBindings(Pass& pass)
{
    Draw& draw = pass.draws.back();
    memcpy(draw.textures, pass.textures, sizeof(draw.textures));
    memcpy(draw.samplers, pass.samplers, sizeof(draw.samplers));
}

// Released pipelines are included, in the order they were made; PipelineAt uses the same
// positions.
std::vector<RenderPipelineDescriptor> StandInMetal::Pipelines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::vector<RenderPipelineDescriptor>(m_Pipelines.begin(), m_Pipelines.end());
}

PipelineHandle StandInMetal::PipelineAt(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return i < m_Pipelines.size() ? const_cast<RenderPipelineDescriptor*>(&m_Pipelines[i]) : nullptr;
}

int StandInMetal::LivePipelines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_LivePipelines.size());
}

// These are the CPU's bytes, published or not. They can be read after the release too, since the
// storage is kept.
std::vector<uint8_t> StandInMetal::Contents(BufferHandle buffer) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return *static_cast<const std::vector<uint8_t>*>(buffer);
}

int StandInMetal::LiveBuffers() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_LiveBuffers.size());
}

// Lets a long run drop its history. The encoder handle stays valid because it is the address of
// the list, not of a pass, but positions in an earlier result of Passes no longer apply.
void StandInMetal::ForgetEndedPasses()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Keeps the largest bind list among the ended passes for the next encoder. The open pass is
    // skipped, as it is still filling its own.
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (int(i) != m_OpenPass && m_Passes[i].binds.capacity() > m_SpareBinds.capacity())
            m_SpareBinds = std::move(m_Passes[i].binds);
    if (m_OpenPass >= 0)
    {
        // The open pass is moved out before the list is cleared, which would destroy it, and
        // becomes the first element, hence the new position 0.
        Pass open = std::move(m_Passes[size_t(m_OpenPass)]);
        m_Passes.clear();
        m_Passes.push_back(std::move(open));
        m_OpenPass = 0;
    }
    else
    {
        m_Passes.clear();
    }
}

std::vector<StandInMetal::Pass> StandInMetal::Passes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Passes;
}

int StandInMetal::Commits() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Commits;
}

int StandInMetal::MostUnfinished() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MostUnfinished;
}

// The real counts lie in the argument buffer and are not read here. The instance count of 1 only
// satisfies the check in DrawPass, and the draw is recorded with a start and count of 0 plus the
// place of its arguments.
void StandInMetal::DrawPrimitivesIndirect(EncoderHandle encoder, int primitive, BufferHandle arguments, size_t offset)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    Pass* pass = DrawPass(encoder, "indirect draw", 1);
    if (pass == nullptr)
        return;
    // The arguments are four 32-bit values, 16 bytes, so in a 32-byte buffer 16 is the last offset
    // accepted. The test for being alive comes first, so the size is read only from a real buffer.
    if (m_LiveBuffers.count(arguments) == 0 || offset % 4 != 0 ||
        offset + 16 > static_cast<std::vector<uint8_t>*>(arguments)->size())
        ADD_FAILURE() << "Metal: indirect draw arguments at " << offset << " outside a live buffer";
    Draw draw{pass->pipeline, primitive, 0, 0, 1, nullptr};
    draw.arguments = arguments;
    draw.argumentOffset = offset;
    pass->draws.push_back(draw);
    RecordBindings(*pass);
}

void StandInMetal::DrawIndexedPrimitivesIndirect(EncoderHandle encoder, int primitive, BufferHandle indices,
                                                 size_t indexOffset, BufferHandle arguments, size_t offset)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    Pass* pass = DrawPass(encoder, "indirect indexed draw", 1);
    if (pass == nullptr)
        return;
    // The number of indices is unknown until the arguments are read, so only the alignment to
    // 16-bit indices can be checked, not the end of the range.
    if (m_LiveBuffers.count(indices) == 0 || indexOffset % 2 != 0)
        ADD_FAILURE() << "Metal: indirect indexed draw from an index buffer that is not alive";
    // The indexed form has five 32-bit values, 20 bytes, one more than the plain indirect draw.
    if (m_LiveBuffers.count(arguments) == 0 || offset % 4 != 0 ||
        offset + 20 > static_cast<std::vector<uint8_t>*>(arguments)->size())
        ADD_FAILURE() << "Metal: indirect indexed draw arguments at " << offset << " outside a live buffer";
    Draw draw{pass->pipeline, primitive, int(indexOffset), 0, 1, indices};
    draw.arguments = arguments;
    draw.argumentOffset = offset;
    pass->draws.push_back(draw);
    RecordBindings(*pass);
}

void StandInMetal::SetBufferLabel(BufferHandle buffer, const char* label)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_LiveBuffers.count(buffer) == 0)
        ADD_FAILURE() << "Metal: labelling a buffer that is not alive";
    else
        m_BufferLabels[buffer] = label != nullptr ? label : "";
}

// A release erases the label, so a released buffer gives an empty string, just like one that was
// never labelled.
std::string StandInMetal::BufferLabelOf(BufferHandle buffer) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_BufferLabels.find(buffer);
    return found != m_BufferLabels.end() ? found->second : std::string();
}

// Counts buffers committed but not yet picked up by the GPU thread, so the answer is dependable
// only under HoldGpu(true); otherwise the queue may drain before the count is reached. Returns
// false when the time runs out.
bool StandInMetal::WaitForQueued(size_t count, int seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::seconds(seconds), [this, count]() { return m_Queue.size() >= count; });
}

// Describes a back buffer of the given size: a colour surface and a depth surface whose stencil
// uses the same format.
StandInShell::StandInShell(StandInMetal* device, int width, int height) : m_Device(device)
{
    m_Color.width = width;
    m_Color.height = height;
    m_Color.colorSurface = true;
    m_Color.backBuffer = true;
    m_Depth.width = width;
    m_Depth.height = height;
    m_Depth.backBuffer = true;
    m_Color.pixelFormat = 80;  // BGRA8Unorm
    m_Depth.pixelFormat = 260; // Depth32Float_Stencil8: the stencil shares the texture
    m_Depth.stencilFormat = 260;
    // Without a device the surfaces keep their sizes and formats but are given no textures here.
    // The overload that takes a size is used, so these textures have no reference count and do not
    // appear in LiveTextures.
    if (device != nullptr)
    {
        m_Color.texture = device->NewTexture(width, height, 80);
        m_Depth.texture = device->NewTexture(width, height, 260);
    }
}
} // namespace metal
