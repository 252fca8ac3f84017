#include "Runtime/Animation/AvatarPlayback.h"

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

void AvatarPlayback::FreeFrame(Frame& frame)
{
    m_Allocator.Deallocate(frame.m_AvatarMemory);
    m_Allocator.Deallocate(frame.m_ControllerMemory);
    frame = Frame();
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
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

void AvatarPlayback::RecordFrame(float dt, const va::AvatarMemory* avatar, const va::ControllerMemoryState* controller)
{
    if (m_FrameCount == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    const float time = m_StartIndex == -1 ? 0.0f : TimeAt(m_CursorIndex) + dt;
    m_CursorIndex = NextIndex(m_CursorIndex);
    if (m_StartIndex == m_CursorIndex || m_StartIndex == -1)
        m_StartIndex = NextIndex(m_StartIndex);
    m_StopIndex = m_CursorIndex;
    // The slot after the cursor is overwritten wherever it exists: after a playback that is inside
    // an unbounded recording too, which grows only past its end.
    if (size_t(m_CursorIndex) >= m_Frames.size())
        m_Frames.emplace_back();
    Frame& frame = m_Frames[size_t(m_CursorIndex)];
    frame.m_Time = time;

    void* avatarBlock = avatar != nullptr
                            ? Block(frame.m_AvatarMemory, sizeof(va::AvatarMemoryImage), sizeof(va::AvatarMemoryImage))
                            : Block(frame.m_AvatarMemory, sizeof(va::AvatarMemoryImage), 0);
    frame.m_AvatarMemory = static_cast<va::AvatarMemoryImage*>(avatarBlock);
    // Every byte written, the padding zero, so that equal memories give equal images.
    if (frame.m_AvatarMemory != nullptr)
        va::WriteAvatarMemoryImage(*avatar, *new (frame.m_AvatarMemory) va::AvatarMemoryImage);

    // The controller's image is written straight into its block (the slot's own when of its size).
    struct Placement
    {
        AvatarPlayback* playback;
        Frame* frame;
    } placement{this, &frame};
    const bool written = controller != nullptr &&
                         va::WriteControllerMemoryImage(
                             *controller,
                             [](void* context, size_t size) -> void*
                             {
                                 auto& p = *static_cast<Placement*>(context);
                                 void* block =
                                     p.playback->Block(p.frame->m_ControllerMemory, p.frame->m_ControllerSize, size);
                                 p.frame->m_ControllerMemory = static_cast<va::ControllerMemory*>(block);
                                 p.frame->m_ControllerSize = block != nullptr ? size : 0;
                                 return block;
                             },
                             &placement);
    if (!written)
    {
        m_Allocator.Deallocate(frame.m_ControllerMemory);
        frame.m_ControllerMemory = nullptr;
        frame.m_ControllerSize = 0;
    }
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
