// Internal calls of TavloEngine.Experimental.Director.DirectorPlayer: the graph player's clock and
// the graph it plays.
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Forwards script calls for playing, stopping and timing a graph to the native DirectorPlayer
// behind a managed object. Every call resolves its player here, and a null or destroyed object
// raises instead of reaching the native method. Play also needs a valid playable handle, which it
// tests before the player is resolved.
DirectorPlayer& NativePlayer(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<DirectorPlayer>(self);
}

// The handle is tested before self: an invalid graph is the script's first mistake.
void DirectorPlayer_CUSTOM_INTERNAL_CALL_PlayStructInternal(MonoObject* self, const HPlayable* playable)
{
    if (!playable->IsValid())
        Scripting::RaiseInvalidOperationException("the Playable you are attempting to play is invalid");
    NativePlayer(self).Play(*playable, nullptr);
}

void DirectorPlayer_CUSTOM_Stop(MonoObject* self)
{
    NativePlayer(self).Stop();
}

void DirectorPlayer_CUSTOM_SetTime(MonoObject* self, double time)
{
    NativePlayer(self).SetTime(time);
}

double DirectorPlayer_CUSTOM_GetTime(MonoObject* self)
{
    return NativePlayer(self).GetTime();
}

void DirectorPlayer_CUSTOM_SetTimeUpdateMode(MonoObject* self, int mode)
{
    // The script's number is cast to the enum unchanged, and GetTimeUpdateMode casts it back, so
    // both sides must number the modes alike.
    NativePlayer(self).SetTimeUpdateMode(DirectorUpdateMode(mode));
}

int DirectorPlayer_CUSTOM_GetTimeUpdateMode(MonoObject* self)
{
    return int(NativePlayer(self).GetTimeUpdateMode());
}

// Erases the function's type for registration, so each signature must be kept equal to its managed
// declaration by hand.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Has to run before a script makes its first call on a director player, since these registrations
// give the managed methods their native bodies.
void ExportDirectorPlayerBindings()
{
    Add("TavloEngine.Experimental.Director.DirectorPlayer::INTERNAL_CALL_PlayStructInternal",
        &DirectorPlayer_CUSTOM_INTERNAL_CALL_PlayStructInternal);
    Add("TavloEngine.Experimental.Director.DirectorPlayer::Stop", &DirectorPlayer_CUSTOM_Stop);
    Add("TavloEngine.Experimental.Director.DirectorPlayer::SetTime", &DirectorPlayer_CUSTOM_SetTime);
    Add("TavloEngine.Experimental.Director.DirectorPlayer::GetTime", &DirectorPlayer_CUSTOM_GetTime);
    Add("TavloEngine.Experimental.Director.DirectorPlayer::SetTimeUpdateMode",
        &DirectorPlayer_CUSTOM_SetTimeUpdateMode);
    Add("TavloEngine.Experimental.Director.DirectorPlayer::GetTimeUpdateMode",
        &DirectorPlayer_CUSTOM_GetTimeUpdateMode);
}
