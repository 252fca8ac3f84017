/*
 * Switches the Animator between normal play, recording and playback through m_RecorderMode, which
 * the other methods test before they act. RecordFrame stores copies of the avatar and controller
 * state with the length of the step, and SetPlaybackTimeInternal puts a stored frame back, leaving
 * the time beyond it in m_PlaybackDelta for StepPlayback to pass to the graph.
 */
#include "Runtime/Animation/Animator.h"

#include <cmath>

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

void Animator::SetSpeed(float speed)
{
    // Written as a negated test so that NaN becomes 0 as well; a negative speed is kept only while
    // the recorder is on.
    if (m_RecorderMode == kRecorderOff && !(speed > 0.0f))
        speed = 0.0f;
    m_Speed = speed;
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetInPlayback(IsPlayingBack());
        m_ControllerPlayable->m_Speed = speed;
    }
}

void Animator::StartRecording(int frameCount)
{
    if (!IsInitialized() || m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Init(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    // Leaving the recorder, a backwards speed that played the recording back stops.
    m_RecorderMode = kRecorderOff;
    SetSpeed(m_Speed);
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetInPlayback(true);
}

void Animator::StopPlayback()
{
    // The mode changes first because SetSpeed reads it: a speed of -1 now becomes 0.
    m_RecorderMode = kRecorderOff;
    SetSpeed(m_Speed);
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback || !Prepare())
        return;
    SetPlaybackTimeInternal(time);
}

void Animator::SetPlaybackTimeInternal(float time)
{
    const velkran::animation::AvatarMemory* avatar = nullptr;
    velkran::animation::ControllerMemory* controller = nullptr;
    const float frameTime = m_Recorder.PlayFrame(time, avatar, controller);
    // Without a stored frame the avatar stays where it is and both times are cleared.
    if (avatar == nullptr)
    {
        m_PlaybackDelta = m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    m_AvatarX = avatar->m_AvatarX;
    if (m_AvatarDataSet != nullptr)
        *m_AvatarDataSet->memory = *avatar;
    // Frames are discrete: asking for 1.25 when the frame found lies at 1.20 leaves 0.05 for the
    // graph to step.
    const float delta = time - frameTime;
    m_PlaybackDelta = std::isfinite(delta) ? delta : 0.0f;
    if (controller != nullptr && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetRecorderData(*controller);
}

void Animator::StepPlayback()
{
    if (m_ControllerPlayable == nullptr)
        return;
    m_ControllerPlayable->SetInPlayback(true);
    if (IsAutoPlayingBack())
        SetPlaybackTimeInternal(m_Recorder.CursorTime() + m_Speed * m_ControllerPlayable->GetFrameDeltaTime());
    // Without a new time the pose holds: the graph steps by nothing.
    m_ControllerPlayable->PlaybackStep(m_PlaybackDelta);
    m_PlaybackDelta = 0.0f;
}

void Animator::RecordFrame()
{
    if (m_RecorderMode != kRecorderRecord || !(m_Speed >= 0.0f) || m_ControllerPlayable == nullptr ||
        !m_ControllerPlayable->IsInitialized())
        return;
    velkran::animation::AvatarMemory memory =
        m_AvatarDataSet != nullptr ? *m_AvatarDataSet->memory : velkran::animation::AvatarMemory();
    memory.m_AvatarX = m_AvatarX;
    const velkran::animation::ControllerMemoryState state = m_ControllerPlayable->GetControllerMemoryState();
    // Recorded time is scaled time: a step of 0.02 at speed 2 is stored as 0.04.
    m_Recorder.RecordFrame(m_ControllerPlayable->GetLastDeltaTime() * m_Speed, &memory, &state);
}
