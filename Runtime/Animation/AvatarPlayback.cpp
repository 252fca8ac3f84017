#include "Runtime/Animation/AvatarPlayback.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace va = velkran::animation;

void AvatarPlayback::Init(int frameCount)
{
    m_Frames.clear();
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
    if (m_FrameCount == 0)
        return index + 1;
    return (index + 1) % m_FrameCount;
}

float AvatarPlayback::TimeAt(int index) const
{
    return index >= 0 && size_t(index) < m_Frames.size() ? m_Frames[size_t(index)].m_Time : -1.0f;
}

void AvatarPlayback::RecordFrame(float dt, const va::AvatarMemory* avatar, const va::ControllerMemoryState* controller)
{
    if (m_FrameCount == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    Frame frame;
    frame.m_Time = m_StartIndex == -1 ? 0.0f : TimeAt(m_CursorIndex) + dt;
    if (avatar != nullptr)
    {
        frame.m_Avatar = va::ImageOfAvatarMemory(*avatar);
        frame.m_HasAvatar = true;
    }
    if (controller != nullptr)
    {
        frame.m_Controller = std::make_unique<BlobWrite::container>(kMemAnimation);
        if (!va::WriteControllerMemoryBlob(*controller, *frame.m_Controller))
        {
            WarningString("Could not record Animator. Frame allocation has failed.");
            return;
        }
    }
    m_CursorIndex = NextIndex(m_CursorIndex);
    if (m_StartIndex == m_CursorIndex || m_StartIndex == -1)
        m_StartIndex = NextIndex(m_StartIndex);
    m_StopIndex = m_CursorIndex;
    if (m_FrameCount == 0)
        m_Frames.push_back(std::move(frame));
    else
        m_Frames[size_t(m_CursorIndex)] = std::move(frame);
}

float AvatarPlayback::PlayFrame(float t, const va::AvatarMemory*& avatar, va::ControllerMemory*& controller)
{
    avatar = nullptr;
    controller = nullptr;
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
    if (frame.m_HasAvatar)
    {
        m_PlayedAvatar = va::AvatarMemoryOfImage(frame.m_Avatar);
        avatar = &m_PlayedAvatar;
    }
    controller = frame.m_Controller != nullptr && !frame.m_Controller->empty()
                     ? reinterpret_cast<va::ControllerMemory*>(frame.m_Controller->data())
                     : nullptr;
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
