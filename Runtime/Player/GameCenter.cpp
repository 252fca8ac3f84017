/*
 * Passes callbacks from any thread to the main thread through a first-in, first-out queue under
 * one lock. The glue pointer and the shell flag are separate state, kept outside that lock.
 */
#include "Runtime/Player/GameCenter.h"

#include <deque>
#include <utility>

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
struct Pending
{
    GameCenter::Callback callback;
    void* userData;
};

Mutex& QueueLock()
{
    // Built on first use, so queueing works even during the static initialisation of other
    // sources.
    static Mutex s_Lock;
    return s_Lock;
}

std::deque<Pending>& Queue()
{
    static std::deque<Pending> s_Queue;
    return s_Queue;
}
} // namespace

void GameCenter::TriggerCallbackOnMainThread(Callback callback, void* userData)
{
    if (callback == nullptr)
        return;
    AutoLock lock(QueueLock());
    Queue().push_back({callback, userData});
}

void GameCenter::ExecuteGameCenterCallbacks()
{
    Pending next;
    {
        AutoLock lock(QueueLock());
        if (Queue().empty())
            return;
        // Copied out and removed under the same lock, so the entry is delivered once.
        next = Queue().front();
        Queue().pop_front();
    }
    // Called outside the lock: a callback may queue the next request's completion.
    next.callback(next.userData);
}

namespace
{
GameCenter::Glue* s_Glue = nullptr;
bool s_ShellHasGameService = false;
} // namespace

GameCenter::Glue* GameCenter::GetGlue()
{
    return s_Glue;
}

void GameCenter::SetGlue(Glue* glue)
{
    s_Glue = glue;
}

void GameCenter::SetShellHasGameService(bool has)
{
    s_ShellHasGameService = has;
}

bool GameCenter::ShellHasGameService()
{
    return s_ShellHasGameService;
}
