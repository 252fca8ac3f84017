#pragma once
// Real frames of the player loop on a fake clock, for the director's and the Animator's tests: the
// player loop holds only the director's slots and a time update that moves the clock by the frame
// step, a time manager of its own steps game time by exactly that step, and the world plays.
// Install in SetUp after the engine started; Remove in TearDown. Main thread.
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"

class DirectorFrameClock
{
public:
    void Install(double step)
    {
        m_Saved = gPlayerLoopCallbacks;
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        DirectorManager::InitializeClass();
        s_Now = 0.0;
        s_Step = step;
        TimeManager::SetRealTimeFunctions([] { return s_Now; }, [](double) {});
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        TimeManager::SetFrameStep(step);
        gPlayerLoopCallbacks.InitializationPlayerUpdateTime = []
        {
            s_Now += s_Step;
            GetTimeManager().Update();
        };
        SetIsWorldPlaying(true);
    }
    void Remove()
    {
        SetIsWorldPlaying(false);
        TimeManager::SetFrameStep(0.0);
        TimeManager::SetRealTimeFunctions(nullptr, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        gPlayerLoopCallbacks = m_Saved;
    }
    TimeManager& Time() const { return *m_Time; }

private:
    static inline double s_Now = 0.0;
    static inline double s_Step = 0.0;
    PlayerLoopCallbacks m_Saved;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};
