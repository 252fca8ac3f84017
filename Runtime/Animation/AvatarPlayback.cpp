#include "Runtime/Animation/AvatarPlayback.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"

namespace va = velkran::animation;

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_OwnAllocator(label), m_Allocator(m_OwnAllocator)
{
}

AvatarPlayback::AvatarPlayback(velkran::memory::Allocator& allocator)
    : m_OwnAllocator(kMemAnimation), m_Allocator(allocator)
{
}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::ReleaseAvatar(Frame& frame)
{
    if (frame.m_OwnAvatar)
        m_Allocator.Deallocate(frame.m_AvatarMemory);
    frame.m_AvatarMemory = nullptr;
    frame.m_OwnAvatar = false;
}

void AvatarPlayback::ReleaseController(Frame& frame)
{
    if (frame.m_OwnController)
        m_Allocator.Deallocate(frame.m_ControllerMemory);
    frame.m_ControllerMemory = nullptr;
    frame.m_ControllerSize = 0;
    frame.m_OwnController = false;
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    ReleaseAvatar(frame);
    ReleaseController(frame);
    frame = Frame();
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    for (const Chunk& chunk : m_Chunks)
        m_Allocator.Deallocate(chunk.m_Block);
    m_Chunks.clear();
    m_RecordStride = m_RecordControllerSize = m_RecordAvatarOffset = 0;
}

void AvatarPlayback::Init(int frameCount)
{
    Clear();
    if (frameCount <= 0)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrames)
        {
            WarningString("Could not allocate requested frameCount for Animator Recording. 10000 frames where "
                          "allocated.");
            frameCount = kMaxFrames;
        }
        m_Frames.resize(size_t(frameCount));
        m_FrameCount = int(m_Frames.size());
    }
    // A ring's records are one block (every slot index below 2^31), a list's come in chunks.
    static_assert((kChunkFrames & (kChunkFrames - 1)) == 0);
    m_ChunkShift = m_FrameCount > 0 ? 31u : uint32_t(std::countr_zero(unsigned(kChunkFrames)));
    m_ChunkMask = (1u << m_ChunkShift) - 1u;
    m_CursorIndex = m_StartIndex = m_StopIndex = -1;
}

int AvatarPlayback::NextIndex(int index) const
{
    // index is -1 or a slot: the ring wraps without a division.
    const int next = index + 1;
    return m_FrameCount > 0 && next == m_FrameCount ? 0 : next;
}

float AvatarPlayback::TimeAt(int index) const
{
    return index >= 0 && size_t(index) < m_Frames.size() ? m_Frames[size_t(index)].m_Time : -1.0f;
}

// A block of exactly size bytes at 16; a slot's old block of the same size serves again (a ring
// overwrites frames of one size), any other is freed first.
void* AvatarPlayback::Block(void* old, size_t oldSize, size_t size)
{
    if (old != nullptr && oldSize == size)
        return old;
    m_Allocator.Deallocate(old);
    return size != 0 ? m_Allocator.Allocate(size, 16) : nullptr;
}

[[gnu::always_inline]] inline unsigned char* AvatarPlayback::Record(int index)
{
    const size_t at = uint32_t(index) >> m_ChunkShift;
    if (at >= m_Chunks.size() || (m_Chunks[at].m_Block == nullptr && !m_Chunks[at].m_Refused)) [[unlikely]]
        ReserveChunk(at);
    unsigned char* block = m_Chunks[at].m_Block;
    return block != nullptr ? block + (uint32_t(index) & m_ChunkMask) * m_RecordStride : nullptr;
}

// Had once, its pages touched now rather than faulted in a frame at a time; a refused block is not
// asked for again.
void AvatarPlayback::ReserveChunk(size_t at)
{
    if (at >= m_Chunks.size())
        m_Chunks.resize(at + 1);
    Chunk& chunk = m_Chunks[at];
    const size_t bytes = (m_FrameCount > 0 ? size_t(m_FrameCount) : size_t(kChunkFrames)) * m_RecordStride;
    chunk.m_Block = static_cast<unsigned char*>(m_Allocator.Allocate(bytes, 64));
    chunk.m_Refused = chunk.m_Block == nullptr;
    if (chunk.m_Block != nullptr)
        std::memset(chunk.m_Block, 0, bytes);
}

namespace
{
constexpr size_t kAvatarRecordSize = sizeof(va::AvatarMemoryImage);
static_assert(kAvatarRecordSize % 16 == 0);
} // namespace

// The first image recorded fixes the records' layout: a controller image of that size (none without
// a controller), then the avatar's image, in the order they are written.
void AvatarPlayback::FixLayout(size_t controllerSize)
{
    m_RecordControllerSize = controllerSize;
    m_RecordAvatarOffset = (controllerSize + 15) / 16 * 16;
    m_RecordStride = m_RecordAvatarOffset + kAvatarRecordSize;
}

// The place of the frame's controller image of size bytes: in its record when the layout has room
// for it, else a block of its own; null when neither can be had.
[[gnu::always_inline]] inline void* AvatarPlayback::PlaceController(Frame& frame, int index, size_t size)
{
    if (size == 0) [[unlikely]] // no image: a frame without one
    {
        ReleaseController(frame);
        return nullptr;
    }
    if (m_RecordStride == 0) [[unlikely]]
        FixLayout(size);
    unsigned char* record = size == m_RecordControllerSize ? Record(index) : nullptr;
    if (record != nullptr) [[likely]]
    {
        if (frame.m_OwnController) [[unlikely]]
            ReleaseController(frame);
        frame.m_ControllerMemory = reinterpret_cast<va::ControllerMemory*>(record);
    }
    else
    {
        void* block = Block(frame.m_OwnController ? frame.m_ControllerMemory : nullptr,
                            frame.m_OwnController ? frame.m_ControllerSize : 0, size);
        frame.m_ControllerMemory = static_cast<va::ControllerMemory*>(block);
        frame.m_OwnController = block != nullptr;
    }
    frame.m_ControllerSize = frame.m_ControllerMemory != nullptr ? size : 0;
    return frame.m_ControllerMemory;
}

[[gnu::always_inline]] inline void* AvatarPlayback::PlaceAvatar(Frame& frame, int index)
{
    if (m_RecordStride == 0) [[unlikely]]
        FixLayout(0);
    unsigned char* record = Record(index);
    if (record != nullptr) [[likely]]
    {
        if (frame.m_OwnAvatar) [[unlikely]]
            ReleaseAvatar(frame);
        frame.m_AvatarMemory = reinterpret_cast<va::AvatarMemoryImage*>(record + m_RecordAvatarOffset);
    }
    else if (!frame.m_OwnAvatar)
    {
        frame.m_AvatarMemory = static_cast<va::AvatarMemoryImage*>(m_Allocator.Allocate(kAvatarRecordSize, 16));
        frame.m_OwnAvatar = frame.m_AvatarMemory != nullptr;
    }
    return frame.m_AvatarMemory;
}

void AvatarPlayback::RecordFrame(float dt, const va::AvatarMemory* avatar, const va::ControllerMemoryState* controller)
{
    if (m_FrameCount == -1) [[unlikely]]
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    const float time = m_StartIndex == -1 ? 0.0f : m_CursorTime + dt;
    m_CursorTime = time;
    const int index = NextIndex(m_CursorIndex);
    m_CursorIndex = index;
    if (m_StartIndex == index || m_StartIndex == -1)
        m_StartIndex = NextIndex(m_StartIndex);
    m_StopIndex = index;
    // The slot after the cursor is overwritten wherever it exists: after a playback that is inside
    // an unbounded recording too, which grows only past its end.
    if (size_t(index) >= m_Frames.size())
        m_Frames.emplace_back();
    Frame& frame = m_Frames[size_t(index)];
    frame.m_Time = time;

    // The controller's image first, its size fixing the layout; written straight into its place.
    if (controller == nullptr)
        ReleaseController(frame);
    else if (controller->m_Image != nullptr) [[likely]]
    {
        if (void* place = PlaceController(frame, index, controller->m_ImageSize))
            va::CopyControllerMemoryImage(*controller, place);
    }
    else
    {
        struct Placement
        {
            AvatarPlayback* playback;
            Frame* frame;
            int index;
        } placement{this, &frame, index};
        const auto place = [](void* context, size_t size) -> void*
        {
            auto& p = *static_cast<Placement*>(context);
            return p.playback->PlaceController(*p.frame, p.index, size);
        };
        if (!va::WriteControllerMemoryImage(*controller, place, &placement))
            ReleaseController(frame);
    }

    // Every byte written, the padding zero, so that equal memories give equal images.
    if (avatar == nullptr)
        ReleaseAvatar(frame);
    else if (PlaceAvatar(frame, index) != nullptr)
        va::WriteAvatarMemoryImage(*avatar, *new (frame.m_AvatarMemory) va::AvatarMemoryImage);
}

float AvatarPlayback::PlayFrame(float t, const va::AvatarMemory*& avatar, va::ControllerMemory*& controller)
{
    if (m_StartIndex == -1)
        return 0.0f;
    int chosen = m_StopIndex;
    for (int index = m_StartIndex, previous = -1;; previous = index, index = NextIndex(index))
    {
        if (m_Frames[size_t(index)].m_Time > t)
        {
            chosen = previous == -1 ? m_StartIndex : previous;
            break;
        }
        if (index == m_StopIndex)
            break;
    }
    m_CursorIndex = chosen;
    m_CursorTime = m_Frames[size_t(chosen)].m_Time;
    Frame& frame = m_Frames[size_t(chosen)];
    avatar = nullptr;
    if (frame.m_AvatarMemory != nullptr)
    {
        m_PlayedAvatar = va::AvatarMemoryOfImage(*frame.m_AvatarMemory);
        avatar = &m_PlayedAvatar;
    }
    controller = frame.m_ControllerMemory;
    // The controller taking this image back must rebuild its machines' graphs to it.
    if (controller != nullptr)
    {
        for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
        {
            if (!controller->m_StateMachineMemory[i].IsNull())
                controller->m_StateMachineMemory[i]->m_ResetPlayableGraph = true;
        }
    }
    return frame.m_Time;
}

float AvatarPlayback::StartTime() const
{
    return m_CursorIndex == -1 ? -1.0f : TimeAt(m_StartIndex);
}

float AvatarPlayback::StopTime() const
{
    return m_CursorIndex == -1 ? -1.0f : TimeAt(m_StopIndex);
}

float AvatarPlayback::CursorTime() const
{
    return m_CursorIndex == -1 ? -1.0f : TimeAt(m_CursorIndex);
}
