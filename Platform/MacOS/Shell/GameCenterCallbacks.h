#pragma once
// How the Game Center glue answers the game's scripts: static methods of the managed class
// GameCenterPlatform, called by name either at once on the calling thread (which is attached to
// the scripting domain for the call when it is not the main thread) or through a queue that the
// main thread delivers from, one callback per frame, in the order they were queued.
//
// A queued callback owns its arguments: numbers by value, a text as a UTF-8 copy that becomes a
// managed string only at delivery, and a managed callback object through the GC handle that keeps
// it alive. Queuing touches no managed object, so any thread may queue. A callback whose handle no
// longer has a target at delivery (its object is gone with its domain) is dropped, not called.
// Direct calls and delivery: their thread must be the main thread or attachable.
#include <cstdint>
#include <deque>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

struct ScriptingArguments;

namespace GameCenter
{
struct GcCallback
{
    struct Argument
    {
        enum Kind
        {
            kInt,
            kText,     // a managed string made of text at delivery
            kNullText, // a null string
        };
        Kind kind = kInt;
        int value = 0;
        std::string text;
    };
    // One of the program's literals, never freed.
    const char* name = "";
    // Whether the first argument is the handle's target; the handle is kept until delivery
    // (kInvalidScriptingGCHandle for a null object).
    bool withObject = false;
    ScriptingGCHandle handle = kInvalidScriptingGCHandle;
    Argument arguments[2];
    int argumentCount = 0;
};

extern std::deque<GcCallback> s_callbackQueue;
// Recursive: a callback delivered under it may queue more from the main thread.
extern Mutex s_callbackQueueMutex;

// The domain other threads attach to; taken on the main thread by the first Game Center operation.
void RememberScriptingDomain();
MonoDomain* GetScriptingDomain();

// For the length of a GameKit answer off the main thread: the thread attached to the scripting
// domain, so that the strings, arrays, textures and wrappers it makes belong to the runtime.
// Nothing on the main thread or before a domain was taken.
class GameCenterThreadAttachment
{
public:
    GameCenterThreadAttachment();
    ~GameCenterThreadAttachment();
    GameCenterThreadAttachment(const GameCenterThreadAttachment&) = delete;
    GameCenterThreadAttachment& operator=(const GameCenterThreadAttachment&) = delete;

private:
    bool m_Attached = false;
    ThreadId m_Thread{};
};

// Calls GameCenterPlatform's static method of that name now, on the calling thread. A managed
// exception is logged and otherwise ignored; a method the class lacks is not called.
void InvokeGameCenterCallback(const char* name, const ScriptingArguments& arguments);

// Queue one callback for the main thread. Any thread.
void TriggerCallbackOnMainThread(const char* name);
void TriggerCallbackOnMainThread(const char* name, ScriptingGCHandle handle);
void TriggerCallbackOnMainThread(const char* name, ScriptingGCHandle handle, int value);
void TriggerCallbackOnMainThread(const char* name, int value);
// text null: a null string.
void TriggerCallbackOnMainThread(const char* name, int value, const char* text);
// The second value travels as a 32-bit int.
void TriggerCallbackOnMainThread(const char* name, int value, int64_t second);

// Delivers the oldest queued callback, if any, and frees its handle after the method returned.
// Main thread; the player loop's Game Center slot calls it once a frame.
void ExecuteQueuedGameCenterCallback();
// How many wait (tests and the fuzzer).
size_t CountQueuedGameCenterCallbacks();
} // namespace GameCenter
