#pragma once
// Messages by name to the scripts of a game object (a script's SendMessage and its relatives): each
// script behaviour with a method of that name gets it once, with the argument fitted to the method's
// parameter. Receivers may add, remove or destroy components and game objects while a message is on
// its way. Main thread.
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoTypes.h"

class GameObject;

namespace Scripting
{
// True when some script of the game object had the method. An inactive game object gets nothing
// (false); a receiver that destroys the game object ends the walk (true).
bool SendScriptingMessage(GameObject& gameObject, const char* name, MonoObject* argument);
// The game object, then its children depth first (the children as they were when their parent's
// turn came); true when any had a receiver.
bool BroadcastScriptingMessage(GameObject& gameObject, const char* name, MonoObject* argument);
// The game object, then each parent up to the root; true when any had a receiver.
bool SendScriptingMessageUpwards(GameObject& gameObject, const char* name, MonoObject* argument);

// The same by engine string; the options are not used.
inline bool SendScriptingMessage(GameObject& gameObject, const core::string& name, MonoObject* argument, int)
{
    return SendScriptingMessage(gameObject, name.c_str(), argument);
}
inline bool BroadcastScriptingMessage(GameObject& gameObject, const core::string& name, MonoObject* argument, int)
{
    return BroadcastScriptingMessage(gameObject, name.c_str(), argument);
}
inline bool SendScriptingMessageUpwards(GameObject& gameObject, const core::string& name, MonoObject* argument, int)
{
    return SendScriptingMessageUpwards(gameObject, name.c_str(), argument);
}
} // namespace Scripting
