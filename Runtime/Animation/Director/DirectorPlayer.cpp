/*
 * Drives one playable graph at a time through a controller that the player holds. Play replaces
 * the old controller and sets up the new one before starting it, and Stop lets it go. The process
 * stage is static and works from jobs, each naming its own controller, graph and player, so one
 * call can walk the graphs of several players.
 */
#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(DirectorPlayer, "DirectorPlayer", "", 320, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(DirectorPlayer)

void DirectorPlayer::GetStages(std::vector<StageDesc>& stages)
{
    stages.push_back(StageDesc{&DirectorPlayer::OnProcessStage, kDirectorUpdate});
}

void DirectorPlayer::SetTime(double time)
{
    if (m_PlayableController != nullptr)
        m_PlayableController->SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_PlayableController != nullptr ? m_PlayableController->GetTime() : 0.0;
}

void DirectorPlayer::Play(const HPlayable& playable, MonoObject* playerData)
{
    Stop();
    m_PlayableController = TAVLO_NEW(PlayableController, kMemDirector)();
    // Clock mode and prepare stage are set before Bind and Play, so both calls find them in place.
    m_PlayableController->SetTimeUpdateMode(GetTimeUpdateMode());
    SetPrepareStage();
    m_PlayableController->Bind(playable.GetPlayable(), this, -1, playerData);
    m_PlayableController->Play();
    m_Playing = playable;
}

void DirectorPlayer::Stop()
{
    if (m_PlayableController != nullptr)
    {
        m_PlayableController->Destroy();
        // With the pointer cleared, a second Stop, such as the one in MainThreadCleanup, skips the
        // controller.
        m_PlayableController = nullptr;
    }
    m_Playing = HPlayable{};
}

void DirectorPlayer::SetPrepareStage()
{
    if (m_PlayableController != nullptr)
        m_PlayableController->SetPrepareStage(kDirectorUpdate);
}

void DirectorPlayer::OnProcessStage(std::vector<DirectorJob>& jobs)
{
    for (const DirectorJob& job : jobs)
    {
        // Passing false leaves out inputs at weight 0 even when they are playing, so Process is
        // not called on them.
        RecursivePlayableTraverser traverser(&RecursivePlayableTraverser::ProcessVisitor, false);
        traverser.Traverse(job.m_PlayableController->GetFrameData(), job.m_Playable, nullptr, job.m_Player,
                           job.m_OutputPort, nullptr, 1.0f);
    }
}

void DirectorPlayer::MainThreadCleanup()
{
    // The player leaves the manager before its controller goes, and the base class cleans up last.
    GetDirectorManager().RemoveFromManager(this);
    Stop();
    Super::MainThreadCleanup();
}
