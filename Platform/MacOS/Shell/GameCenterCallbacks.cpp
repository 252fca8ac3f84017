/*
 * Carries answers to the managed class by two routes. A direct call attaches the calling thread if
 * needed, finds the method by name and runs it before returning. A queued call is packed into a
 * record, pushed under the mutex and paired with one pump request; the pump takes the oldest
 * record, builds the managed arguments and then uses the direct route. The scripting domain must
 * have been remembered before another thread can attach.
 */
#include "Platform/MacOS/Shell/GameCenterCallbacks.h"

#include <atomic>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Player/GameCenter.h"

std::deque<GameCenter::GcCallback> GameCenter::s_callbackQueue;
Mutex GameCenter::s_callbackQueueMutex;

namespace
{
std::atomic<MonoDomain*> s_ScriptingDomain{nullptr};

MonoClass* GameCenterPlatformClass()
{
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    return classes != nullptr ? classes->gameCenterPlatform : nullptr;
}

// The player loop's queue paces delivery: one pump per queued record, one pump per frame.
void Pump(void*)
{
    GameCenter::ExecuteQueuedGameCenterCallback();
}

// The record goes in before its pump is requested, so a pump that runs at once finds it. The lock
// covers the push alone and is released before the request is made.
void Queue(GameCenter::GcCallback&& callback)
{
    {
        AutoLock lock(GameCenter::s_callbackQueueMutex);
        GameCenter::s_callbackQueue.push_back(std::move(callback));
    }
    GameCenter::TriggerCallbackOnMainThread(&Pump, nullptr);
}

GameCenter::GcCallback Make(const char* name, bool withObject, ScriptingGCHandle handle)
{
    GameCenter::GcCallback callback;
    callback.name = name;
    callback.withObject = withObject;
    callback.handle = handle;
    return callback;
}

// A record has two slots, and the functions below fill two at most; the handle's object takes
// none.
void AddInt(GameCenter::GcCallback& callback, int value)
{
    GameCenter::GcCallback::Argument& argument = callback.arguments[callback.argumentCount++];
    argument.kind = GameCenter::GcCallback::Argument::kInt;
    argument.value = value;
}
} // namespace

// The first domain found stays. A call before the Mono library is loaded stores nothing, so a
// later one can still take it.
void GameCenter::RememberScriptingDomain()
{
    if (s_ScriptingDomain.load() == nullptr && IsMonoLibraryLoaded())
        s_ScriptingDomain.store(scripting_domain_get());
}

MonoDomain* GameCenter::GetScriptingDomain()
{
    return s_ScriptingDomain.load();
}

GameCenter::GameCenterThreadAttachment::GameCenterThreadAttachment()
{
    if (Thread::CurrentThreadIsMainThread() || GetScriptingDomain() == nullptr)
        return;
    m_Thread = AttachScriptingThread(GetScriptingDomain());
    // A default ThreadId means no attachment was made here, and the destructor then leaves the
    // thread as it was.
    m_Attached = m_Thread != ThreadId();
}

GameCenter::GameCenterThreadAttachment::~GameCenterThreadAttachment()
{
    if (m_Attached)
        DetachScriptingThread(m_Thread);
}

void GameCenter::InvokeGameCenterCallback(const char* name, const ScriptingArguments& arguments)
{
    // Declared first so that it is destroyed last: the thread stays attached until the invocation
    // is gone.
    const GameCenterThreadAttachment attachment;
    ScriptingInvocation invocation(GameCenterPlatformClass(), name);
    static_cast<ScriptingArguments&>(invocation) = arguments;
    // A method the managed class lacks is found by nobody: Invoke then calls nothing.
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void GameCenter::TriggerCallbackOnMainThread(const char* name)
{
    Queue(Make(name, false, kInvalidScriptingGCHandle));
}

void GameCenter::TriggerCallbackOnMainThread(const char* name, ScriptingGCHandle handle)
{
    Queue(Make(name, true, handle));
}

void GameCenter::TriggerCallbackOnMainThread(const char* name, ScriptingGCHandle handle, int value)
{
    GcCallback callback = Make(name, true, handle);
    AddInt(callback, value);
    Queue(std::move(callback));
}

void GameCenter::TriggerCallbackOnMainThread(const char* name, int value)
{
    GcCallback callback = Make(name, false, kInvalidScriptingGCHandle);
    AddInt(callback, value);
    Queue(std::move(callback));
}

void GameCenter::TriggerCallbackOnMainThread(const char* name, int value, const char* text)
{
    GcCallback callback = Make(name, false, kInvalidScriptingGCHandle);
    AddInt(callback, value);
    GcCallback::Argument& argument = callback.arguments[callback.argumentCount++];
    argument.kind = text != nullptr ? GcCallback::Argument::kText : GcCallback::Argument::kNullText;
    if (text != nullptr)
        argument.text = text;
    Queue(std::move(callback));
}

void GameCenter::TriggerCallbackOnMainThread(const char* name, int value, int64_t second)
{
    GcCallback callback = Make(name, false, kInvalidScriptingGCHandle);
    AddInt(callback, value);
    // The cast keeps the low 32 bits: 4294967301 arrives as 5.
    AddInt(callback, int(second));
    Queue(std::move(callback));
}

void GameCenter::ExecuteQueuedGameCenterCallback()
{
    // Held until the managed method has returned: other threads that queue meanwhile wait, and the
    // method itself can queue because the mutex is recursive.
    AutoLock lock(s_callbackQueueMutex);
    if (s_callbackQueue.empty())
        return;
    // A copy: the call may queue more behind it, which may move the queue's records.
    const GcCallback callback = s_callbackQueue.front();
    s_callbackQueue.pop_front();
    // An invalid handle and a lost target differ: the first is delivered, with a null object if
    // withObject is set, the second is dropped. A live callback queued with the value 1 gives the
    // arguments (target, 1).
    const bool hasHandle = callback.handle != kInvalidScriptingGCHandle;
    MonoObject* target = hasHandle ? scripting_gchandle_get_target(callback.handle) : nullptr;
    // The object went with its domain: the script that asked is gone, nobody is told.
    if (!hasHandle || target != nullptr)
    {
        ScriptingArguments arguments;
        if (callback.withObject)
            arguments.AddObject(target);
        for (int i = 0; i < callback.argumentCount; ++i)
        {
            const GcCallback::Argument& argument = callback.arguments[i];
            if (argument.kind == GcCallback::Argument::kInt)
                arguments.AddInt(argument.value);
            else
                arguments.AddString(argument.kind == GcCallback::Argument::kText ? argument.text.c_str() : nullptr);
        }
        InvokeGameCenterCallback(callback.name, arguments);
    }
    // Freed for a dropped callback too. The record has already left the queue, so no second
    // delivery can free the handle again.
    if (hasHandle)
        scripting_gchandle_free(callback.handle);
}

size_t GameCenter::CountQueuedGameCenterCallbacks()
{
    AutoLock lock(s_callbackQueueMutex);
    return s_callbackQueue.size();
}
