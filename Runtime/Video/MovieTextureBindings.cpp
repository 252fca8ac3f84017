// Internal calls of TavloEngine.MovieTexture. A null wrapper, or one whose native object is gone or
// is no movie texture, raises NullReferenceException: the script's call ends, the game goes on.
#include "Runtime/Video/MovieTextureBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Video/MovieTexture.h"

namespace
{
// Turns a script wrapper into its native movie. The type is checked before the cast, and the raise
// must not return, since the pointer is dereferenced right after it.
MovieTexture& Movie(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr || !native->Is<MovieTexture>())
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<MovieTexture*>(native);
}

void MovieTexture_INTERNAL_CALL_Play(MonoObject* self)
{
    Movie(self).Play();
}
void MovieTexture_INTERNAL_CALL_Stop(MonoObject* self)
{
    Movie(self).Stop();
}
void MovieTexture_INTERNAL_CALL_Pause(MonoObject* self)
{
    Movie(self).Pause();
}
MonoObject* MovieTexture_get_audioClip(MonoObject* self)
{
    // A movie without a clip passes null on to the wrapper lookup.
    return Scripting::ScriptingWrapperFor(Movie(self).GetMovieAudioClip());
}
bool MovieTexture_get_loop(MonoObject* self)
{
    return Movie(self).GetLoop();
}
void MovieTexture_set_loop(MonoObject* self, bool loop)
{
    Movie(self).SetLoop(loop);
}
bool MovieTexture_get_isPlaying(MonoObject* self)
{
    return Movie(self).IsPlaying();
}
bool MovieTexture_get_isReadyToPlay(MonoObject* self)
{
    // Not a plain getter: asking may load the movie and fix its estimated duration.
    return Movie(self).ReadyToPlay();
}
float MovieTexture_get_duration(MonoObject* self)
{
    // Stays at -1 until a duration has been set, so scripts can see a negative value.
    return Movie(self).GetMovieDuration();
}

// Builds name and address from one token: get_loop becomes "TavloEngine.MovieTexture::get_loop"
// paired with MovieTexture_get_loop, so a function's name must match its script-side method
// exactly.
#define MOVIE_CALL(name)                                                                                               \
    {                                                                                                                  \
        "TavloEngine.MovieTexture::" #name, reinterpret_cast<const void*>(&MovieTexture_##name)                        \
    }
// The cast to a plain pointer drops the signature, so the compiler can't notice when parameters or
// return type differ from the script declaration; change both together.
const struct
{
    const char* name;
    const void* function;
} s_MovieCalls[] = {
    MOVIE_CALL(INTERNAL_CALL_Play), MOVIE_CALL(INTERNAL_CALL_Stop), MOVIE_CALL(INTERNAL_CALL_Pause),
    MOVIE_CALL(get_audioClip),      MOVIE_CALL(get_loop),           MOVIE_CALL(set_loop),
    MOVIE_CALL(get_isPlaying),      MOVIE_CALL(get_isReadyToPlay),  MOVIE_CALL(get_duration),
};
#undef MOVIE_CALL
} // namespace

// Has to run before a script makes the first of these calls, as the runtime finds them by the
// registered name.
void ExportMovieTextureBindings()
{
    for (const auto& call : s_MovieCalls)
        scripting_add_internal_call(call.name, call.function);
}
