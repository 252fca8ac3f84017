// Internal calls of TavloEngine.Experimental.Director.Playable, GenericMixerPlayable and
// Playables: scripts reach graph nodes only through versioned handles, and every checked call tells
// a never-created handle, a null handle and a deleted node apart before it touches the node.
#include <cstring>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableValidityChecks.h"
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Null (no node) comes back as null when allowed.
Playable* ParameterValidityChecks(const HPlayable& handle, bool allowNull)
{
    if (handle.m_Version == 0)
        Scripting::RaiseArgumentException("The playable passed as an argument is invalid. To create a valid "
                                          "playable, please use the appropriate Create method");
    if (handle.m_Node == nullptr)
    {
        if (allowNull)
            return nullptr;
        Scripting::RaiseManagedException("System", "ArgumentNullException", "%s",
                                         "The playable passed as an argument is null. Call IsValid() on playables "
                                         "to verify that they are valid before you use them.");
    }
    if (handle.m_Node->m_Version != handle.m_Version)
        Scripting::RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been "
                                                  "deleted.");
    return handle.m_Node->m_Playable;
}

void LogBinding(const char* message)
{
    DebugStringToFile(message, 0, "", 0, kLogModeError);
}

const char kInputsLocked[] = "Cannot change inputs on playables where canChangeInputs is false.";

// ---- Playable

bool Playable_CUSTOM_INTERNAL_CALL_IsValidInternal(const HPlayable* handle)
{
    return handle->IsValid();
}

MonoObject* Playable_CUSTOM_InternalCreate(MonoObject* type)
{
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtypeinstance(type);
    MonoObject* object = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    Playable* playable = TAVLO_NEW(Playable, kMemDirector)(object, kDirectorPlayerTypeGeneric);
    GetDirectorManager().FinishConstruction(object, playable->Handle());
    return object;
}

bool Playable_CUSTOM_INTERNAL_CALL_CanChangeInputsInternal(const HPlayable* handle)
{
    return !PlayableValidityChecks(*handle).IsLocked(Playable::kLockInputs);
}

bool Playable_CUSTOM_INTERNAL_CALL_CanSetWeightsInternal(const HPlayable* handle)
{
    return !PlayableValidityChecks(*handle).IsLocked(Playable::kLockWeights);
}

bool Playable_CUSTOM_INTERNAL_CALL_CanDestroyInternal(const HPlayable* handle)
{
    return !PlayableValidityChecks(*handle).IsLocked(Playable::kLockDestroy);
}

int Playable_CUSTOM_INTERNAL_CALL_GetPlayStateInternal(const HPlayable* handle)
{
    return PlayableValidityChecks(*handle).GetPlayState();
}

void Playable_CUSTOM_INTERNAL_CALL_SetPlayStateInternal(const HPlayable* handle, int state)
{
    PlayableValidityChecks(*handle).SetPlayState(state);
}

double Playable_CUSTOM_INTERNAL_CALL_GetTimeInternal(const HPlayable* handle)
{
    return PlayableValidityChecks(*handle).GetTime();
}

void Playable_CUSTOM_INTERNAL_CALL_SetTimeInternal(const HPlayable* handle, double time)
{
    PlayableValidityChecks(*handle).SetTime(time);
}

double Playable_CUSTOM_INTERNAL_CALL_GetDurationInternal(const HPlayable* handle)
{
    return PlayableValidityChecks(*handle).GetDuration();
}

void Playable_CUSTOM_INTERNAL_CALL_SetDurationInternal(const HPlayable* handle, double duration)
{
    PlayableValidityChecks(*handle).SetDuration(duration);
}

int Playable_CUSTOM_INTERNAL_CALL_GetInputCountInternal(const HPlayable* handle)
{
    return int(PlayableValidityChecks(*handle).GetInputs().size());
}

int Playable_CUSTOM_INTERNAL_CALL_GetOutputCountInternal(const HPlayable* handle)
{
    return int(PlayableValidityChecks(*handle).GetOutputs().size());
}

HPlayable HandleOf(Playable* playable)
{
    return playable != nullptr ? playable->Handle() : HPlayable::Null;
}

void Playable_CUSTOM_INTERNAL_CALL_GetInputInternal(const HPlayable* handle, int index, HPlayable* out)
{
    Playable& playable = PlayableValidityChecks(*handle);
    const auto& inputs = playable.GetInputs();
    const HPlayable result =
        index >= 0 && size_t(index) < inputs.size() ? HandleOf(inputs[size_t(index)].input) : HPlayable::Null;
    std::memcpy(out, &result, sizeof(result));
}

void Playable_CUSTOM_INTERNAL_CALL_GetOutputInternal(const HPlayable* handle, int index, HPlayable* out)
{
    Playable& playable = PlayableValidityChecks(*handle);
    const auto& outputs = playable.GetOutputs();
    const HPlayable result =
        index >= 0 && size_t(index) < outputs.size() ? HandleOf(outputs[size_t(index)]) : HPlayable::Null;
    std::memcpy(out, &result, sizeof(result));
}

// Scripts read 0 outside the inputs, where the node itself answers -1.
float Playable_CUSTOM_INTERNAL_CALL_GetInputWeightInternal(const HPlayable* handle, int index)
{
    const float weight = PlayableValidityChecks(*handle).GetInputWeight(index);
    return weight < 0.0f ? 0.0f : weight;
}

void Playable_CUSTOM_INTERNAL_CALL_SetInputWeightFromIndexInternal(const HPlayable* handle, int index, float weight)
{
    Playable& playable = PlayableValidityChecks(*handle);
    if (playable.IsLocked(Playable::kLockWeights))
    {
        LogBinding("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    playable.SetInputWeight(index, weight);
}

// Weights set through the input itself do not consult the weight lock.
void Playable_CUSTOM_INTERNAL_CALL_SetInputWeightInternal(const HPlayable* handle, const HPlayable* input, float weight)
{
    Playable& playable = PlayableValidityChecks(*handle);
    Playable* inputPlayable = ParameterValidityChecks(*input, false);
    const int index = playable.IndexOfInput(inputPlayable);
    if (index >= 0)
        playable.SetInputWeight(index, weight);
}

// ---- GenericMixerPlayable

void GenericMixerPlayable_CUSTOM_InternalCreate(HPlayable* out)
{
    const HPlayable handle =
        GetDirectorManager().ConstructPlayableOfClass(GetCoreScriptingClasses().genericMixerPlayable);
    std::memcpy(out, &handle, sizeof(handle));
}

// ---- Playables

MonoObject* Playables_CUSTOM_CastToInternal(MonoObject* type, HNode* node, int version)
{
    Scripting::RaiseIfNull(static_cast<const void*>(node));
    if (node->m_Version != uint32_t(version))
        return nullptr;
    Scripting::RaiseIfNull(static_cast<const void*>(node->m_Playable));
    MonoClass* klass = type != nullptr ? scripting_class_from_systemtypeinstance(type) : nullptr;
    MonoObject* cast = node->m_Playable->CastTo(klass);
    if (cast == nullptr)
        Scripting::RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return cast;
}

MonoObject* Playables_CUSTOM_GetTypeOfInternal(HNode* node, int version)
{
    Scripting::RaiseIfNull(static_cast<const void*>(node));
    if (node->m_Version != uint32_t(version))
        return nullptr;
    Scripting::RaiseIfNull(static_cast<const void*>(node->m_Playable));
    return node->m_Playable->GetTypeInstance();
}

void Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(const HPlayable* handle)
{
    Playable& playable = PlayableValidityChecks(*handle);
    if (playable.IsLocked(Playable::kLockDestroy))
    {
        LogBinding("Cannot destroy playables where canDestroy is false.");
        return;
    }
    playable.ScheduleForDestruction();
    ++handle->m_Node->m_Version;
}

bool Playables_CUSTOM_INTERNAL_CALL_ConnectInternal(const HPlayable* source, const HPlayable* target, int sourcePort,
                                                    int targetPort)
{
    Playable& targetPlayable = PlayableValidityChecks(*target);
    ParameterValidityChecks(*source, true);
    if (targetPlayable.IsLocked(Playable::kLockInputs))
    {
        LogBinding(kInputsLocked);
        return false;
    }
    return Playable::Connect(source->GetPlayable(), &targetPlayable, sourcePort, targetPort);
}

void Playables_CUSTOM_INTERNAL_CALL_DisconnectInternal(const HPlayable* target, int port)
{
    Playable& targetPlayable = PlayableValidityChecks(*target);
    if (targetPlayable.IsLocked(Playable::kLockInputs))
    {
        LogBinding(kInputsLocked);
        return;
    }
    Playable::Disconnect(&targetPlayable, port);
}

// Not a checked call, but a stale handle must not reach the playable that now holds its node.
void Playables_CUSTOM_INTERNAL_CALL_SetPlayableDeleteOnDisconnect(const HPlayable* handle, bool value)
{
    if (Playable* playable = handle->GetPlayable())
        playable->SetDeleteOnDisconnect(value);
}

void Playables_CUSTOM_BeginIgnoreAllocationTracker()
{
    Playable::BeginIgnoreAllocationTracker();
}

void Playables_CUSTOM_EndIgnoreAllocationTracker()
{
    Playable::EndIgnoreAllocationTracker();
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

#define PLAYABLE "TavloEngine.Experimental.Director.Playable::"
#define PLAYABLES "TavloEngine.Experimental.Director.Playables::"

const char* const s_PlayableStructs_IcallNames[] = {
    PLAYABLE "INTERNAL_CALL_IsValidInternal",
    PLAYABLE "InternalCreate",
    PLAYABLE "INTERNAL_CALL_CanChangeInputsInternal",
    PLAYABLE "INTERNAL_CALL_CanSetWeightsInternal",
    PLAYABLE "INTERNAL_CALL_CanDestroyInternal",
    PLAYABLE "INTERNAL_CALL_GetPlayStateInternal",
    PLAYABLE "INTERNAL_CALL_SetPlayStateInternal",
    PLAYABLE "INTERNAL_CALL_GetTimeInternal",
    PLAYABLE "INTERNAL_CALL_SetTimeInternal",
    PLAYABLE "INTERNAL_CALL_GetDurationInternal",
    PLAYABLE "INTERNAL_CALL_SetDurationInternal",
    PLAYABLE "INTERNAL_CALL_GetInputCountInternal",
    PLAYABLE "INTERNAL_CALL_GetOutputCountInternal",
    PLAYABLE "INTERNAL_CALL_GetInputInternal",
    PLAYABLE "INTERNAL_CALL_GetOutputInternal",
    PLAYABLE "INTERNAL_CALL_GetInputWeightInternal",
    PLAYABLE "INTERNAL_CALL_SetInputWeightFromIndexInternal",
    PLAYABLE "INTERNAL_CALL_SetInputWeightInternal",
    "TavloEngine.Experimental.Director.GenericMixerPlayable::InternalCreate",
    PLAYABLES "CastToInternal",
    PLAYABLES "GetTypeOfInternal",
    PLAYABLES "INTERNAL_CALL_InternalDestroy",
    PLAYABLES "INTERNAL_CALL_ConnectInternal",
    PLAYABLES "INTERNAL_CALL_DisconnectInternal",
    PLAYABLES "INTERNAL_CALL_SetPlayableDeleteOnDisconnect",
    PLAYABLES "BeginIgnoreAllocationTracker",
    PLAYABLES "EndIgnoreAllocationTracker",
    nullptr};

#undef PLAYABLE
#undef PLAYABLES

const void* const s_PlayableStructs_IcallFuncs[] = {F_(&Playable_CUSTOM_INTERNAL_CALL_IsValidInternal),
                                                    F_(&Playable_CUSTOM_InternalCreate),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_CanChangeInputsInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_CanSetWeightsInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_CanDestroyInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetPlayStateInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_SetPlayStateInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetTimeInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_SetTimeInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetDurationInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_SetDurationInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetInputCountInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetOutputCountInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetInputInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetOutputInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_GetInputWeightInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_SetInputWeightFromIndexInternal),
                                                    F_(&Playable_CUSTOM_INTERNAL_CALL_SetInputWeightInternal),
                                                    F_(&GenericMixerPlayable_CUSTOM_InternalCreate),
                                                    F_(&Playables_CUSTOM_CastToInternal),
                                                    F_(&Playables_CUSTOM_GetTypeOfInternal),
                                                    F_(&Playables_CUSTOM_INTERNAL_CALL_InternalDestroy),
                                                    F_(&Playables_CUSTOM_INTERNAL_CALL_ConnectInternal),
                                                    F_(&Playables_CUSTOM_INTERNAL_CALL_DisconnectInternal),
                                                    F_(&Playables_CUSTOM_INTERNAL_CALL_SetPlayableDeleteOnDisconnect),
                                                    F_(&Playables_CUSTOM_BeginIgnoreAllocationTracker),
                                                    F_(&Playables_CUSTOM_EndIgnoreAllocationTracker),
                                                    nullptr};
static_assert(sizeof(s_PlayableStructs_IcallNames) == sizeof(s_PlayableStructs_IcallFuncs), "one function per name");
static_assert(sizeof(s_PlayableStructs_IcallNames) / sizeof(s_PlayableStructs_IcallNames[0]) == 28,
              "27 calls and the closing null");
} // namespace

void ExportPlayableStructsBindings()
{
    RegisterInternalCallArrays(s_PlayableStructs_IcallNames, s_PlayableStructs_IcallFuncs);
}
