// The binding groups of services other players have (the Java bridge of one, speech recognition of
// another, screen recording of mobile devices) and the motion group: their exporters exist, but no
// registration runs them, so managed code that reaches one of their calls meets the runtime's own
// missing-call failure. A build that does register a group gets neutral answers: every call gives
// its type's zero, writes a null pointer into its out argument and ignores its arguments.
#include <cstdint>

#include "Runtime/Animation/Motion.h"
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
struct StubCall
{
    const char* name;
    const void* function;
};

template<size_t kCount>
void RegisterStubCalls(const StubCall (&calls)[kCount])
{
    for (const StubCall& call : calls)
        scripting_add_internal_call(call.name, call.function);
}

// The neutral answers. Integer, boolean and reference results all come back in the same register,
// so one zero serves them; float and double results in another. The out pointer is the call's
// last integer-class argument.
intptr_t Zero()
{
    return 0;
}
double ZeroFloatingPoint()
{
    return 0.0;
}
void Nothing()
{
}
void OutNullSecond(void*, void** value)
{
    *value = nullptr;
}
void OutNullFourth(void*, void*, void*, void** value)
{
    *value = nullptr;
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

#define AndroidJNI_Zero F_(&Zero)
#define AndroidJNI_ZeroFloat F_(&ZeroFloatingPoint)
#define AndroidJNI_Nothing F_(&Nothing)
#define AndroidJNI_OutNull F_(&OutNullSecond)

const StubCall s_AndroidJNICalls[] = {
    {"TavloEngine.AndroidJNIHelper::get_debug", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNIHelper::set_debug", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::AttachCurrentThread", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::DetachCurrentThread", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetVersion", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_FindClass", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_FromReflectedMethod", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_FromReflectedField", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToReflectedMethod", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToReflectedField", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetSuperclass", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::IsAssignableFrom", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::Throw", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::ThrowNew", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ExceptionOccurred", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::ExceptionDescribe", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::ExceptionClear", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::FatalError", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::PushLocalFrame", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_PopLocalFrame", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewGlobalRef", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::DeleteGlobalRef", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewLocalRef", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::DeleteLocalRef", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::IsSameObject", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::EnsureLocalCapacity", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_AllocObject", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewObject", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetObjectClass", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::IsInstanceOf", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetMethodID", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetFieldID", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetStaticMethodID", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetStaticFieldID", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewStringUTF", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::GetStringUTFLength", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStringUTFChars", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStringMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_CallObjectMethod", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::CallIntMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallBooleanMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallShortMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallByteMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallCharMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallFloatMethod", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::CallDoubleMethod", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::CallLongMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallVoidMethod", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::GetStringField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetObjectField", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::GetBooleanField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetByteField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetCharField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetShortField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetIntField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetLongField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetFloatField", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::GetDoubleField", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::SetStringField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetObjectField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetBooleanField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetByteField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetCharField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetShortField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetIntField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetLongField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetFloatField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetDoubleField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::CallStaticStringMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_CallStaticObjectMethod", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::CallStaticIntMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStaticBooleanMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStaticShortMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStaticByteMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStaticCharMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStaticFloatMethod", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::CallStaticDoubleMethod", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::CallStaticLongMethod", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::CallStaticVoidMethod", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::GetStaticStringField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetStaticObjectField", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::GetStaticBooleanField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStaticByteField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStaticCharField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStaticShortField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStaticIntField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStaticLongField", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetStaticFloatField", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::GetStaticDoubleField", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::SetStaticStringField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticObjectField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticBooleanField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticByteField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticCharField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticShortField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticIntField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticLongField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticFloatField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetStaticDoubleField", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToBooleanArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToByteArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToCharArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToShortArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToIntArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToLongArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToFloatArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToDoubleArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_ToObjectArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::FromBooleanArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromByteArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromCharArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromShortArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromIntArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromLongArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromFloatArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromDoubleArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::FromObjectArray", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetArrayLength", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewBooleanArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewByteArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewCharArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewShortArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewIntArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewLongArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewFloatArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewDoubleArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_NewObjectArray", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::GetBooleanArrayElement", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetByteArrayElement", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetCharArrayElement", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetShortArrayElement", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetIntArrayElement", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetLongArrayElement", AndroidJNI_Zero},
    {"TavloEngine.AndroidJNI::GetFloatArrayElement", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::GetDoubleArrayElement", AndroidJNI_ZeroFloat},
    {"TavloEngine.AndroidJNI::INTERNAL_CALL_GetObjectArrayElement", AndroidJNI_OutNull},
    {"TavloEngine.AndroidJNI::SetBooleanArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetByteArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetCharArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetShortArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetIntArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetLongArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetFloatArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetDoubleArrayElement", AndroidJNI_Nothing},
    {"TavloEngine.AndroidJNI::SetObjectArrayElement", AndroidJNI_Nothing},
};
static_assert(sizeof(s_AndroidJNICalls) / sizeof(s_AndroidJNICalls[0]) == 146, "3 helper calls and 143 bridge calls");

#undef AndroidJNI_Zero
#undef AndroidJNI_ZeroFloat
#undef AndroidJNI_Nothing
#undef AndroidJNI_OutNull

const StubCall s_SpeechCalls[] = {
    {"TavloEngine.Windows.Speech.PhraseRecognitionSystem::get_isSupported", F_(&Zero)},
    {"TavloEngine.Windows.Speech.PhraseRecognitionSystem::get_Status", F_(&Zero)},
    {"TavloEngine.Windows.Speech.PhraseRecognitionSystem::Restart", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.PhraseRecognitionSystem::Shutdown", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromKeywords", F_(&OutNullFourth)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromGrammarFile", F_(&OutNullFourth)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::Start_Internal", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::Stop_Internal", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::IsRunning_Internal", F_(&Zero)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::Destroy", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.PhraseRecognizer::DestroyThreaded", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::INTERNAL_CALL_Create", F_(&OutNullFourth)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::Start", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::Stop", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::Destroy", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::DestroyThreaded", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::GetStatus", F_(&Zero)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::GetAutoSilenceTimeoutSeconds", F_(&ZeroFloatingPoint)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::SetAutoSilenceTimeoutSeconds", F_(&Nothing)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::GetInitialSilenceTimeoutSeconds", F_(&ZeroFloatingPoint)},
    {"TavloEngine.Windows.Speech.DictationRecognizer::SetInitialSilenceTimeoutSeconds", F_(&Nothing)},
};
static_assert(sizeof(s_SpeechCalls) / sizeof(s_SpeechCalls[0]) == 21, "21 speech calls");

// ---- TavloEngine.Motion

Motion& SelfMotion(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Motion>(self);
}
float Motion_get_averageDuration(MonoObject* self)
{
    return SelfMotion(self).GetAverageDuration();
}
float Motion_get_averageAngularSpeed(MonoObject* self)
{
    return SelfMotion(self).GetAverageAngularSpeed();
}
float Motion_get_apparentSpeed(MonoObject* self)
{
    return SelfMotion(self).GetApparentSpeed();
}
void Motion_INTERNAL_get_averageSpeed(MonoObject* self, Vector3f* value)
{
    const Vector3f speed = SelfMotion(self).GetAverageSpeed();
    *value = speed;
}
bool Motion_get_isLooping(MonoObject* self)
{
    return SelfMotion(self).IsLooping();
}
bool Motion_get_legacy(MonoObject* self)
{
    return SelfMotion(self).IsLegacy();
}
bool Motion_get_isHumanMotion(MonoObject* self)
{
    return SelfMotion(self).IsHumanMotion();
}
bool Motion_ValidateIfRetargetable(MonoObject*, bool)
{
    return false;
}
bool Motion_get_isAnimatorMotion(MonoObject*)
{
    return false;
}
} // namespace

void ExportMotionBindings()
{
    scripting_add_internal_call("TavloEngine.Motion::get_averageDuration", F_(&Motion_get_averageDuration));
    scripting_add_internal_call("TavloEngine.Motion::get_averageAngularSpeed", F_(&Motion_get_averageAngularSpeed));
    scripting_add_internal_call("TavloEngine.Motion::INTERNAL_get_averageSpeed", F_(&Motion_INTERNAL_get_averageSpeed));
    scripting_add_internal_call("TavloEngine.Motion::get_apparentSpeed", F_(&Motion_get_apparentSpeed));
    scripting_add_internal_call("TavloEngine.Motion::get_isLooping", F_(&Motion_get_isLooping));
    scripting_add_internal_call("TavloEngine.Motion::get_legacy", F_(&Motion_get_legacy));
    scripting_add_internal_call("TavloEngine.Motion::get_isHumanMotion", F_(&Motion_get_isHumanMotion));
    scripting_add_internal_call("TavloEngine.Motion::ValidateIfRetargetable", F_(&Motion_ValidateIfRetargetable));
    scripting_add_internal_call("TavloEngine.Motion::get_isAnimatorMotion", F_(&Motion_get_isAnimatorMotion));
}

void ExportAndroidJNIBindings()
{
    RegisterStubCalls(s_AndroidJNICalls);
}

void ExportSpeechBindings()
{
    RegisterStubCalls(s_SpeechCalls);
}

// The groups that register nothing in any desktop player; only the flare-layer group stands in the
// registration table.
void ExportAndroidInputBindings()
{
}
void ExportAndroidJavaBindings()
{
}
void ExportCommon2DBindings()
{
}
void ExportEventProviderBindings()
{
}
void ExportHandheldBindings()
{
}
void ExportSecurityPublicBindings()
{
}
void ExportiOSDeviceBindings()
{
}
void ExportiOSInputBindings()
{
}
void ExportiOSNotificationsBindings()
{
}
void ExportiOSReplayKitBindings()
{
}
void ExportOnDemandResourcesBindings()
{
}
void ExportTVBindings()
{
}
void ExportSamsungTVBindings()
{
}
void ExportPPtrRemapperBindings()
{
}
void ExportSerializedStateReaderBindings()
{
}
void ExportSerializedStateWriterBindings()
{
}
void ExportTizenBindings()
{
}
void ExportWindowsCryptoBindings()
{
}
void ExportWindowsDirectoryBindings()
{
}
void ExportWindowsFileBindings()
{
}
void ExportWSAApplicationBindings()
{
}
void ExportWSACursorBindings()
{
}
void ExportWSALauncherBindings()
{
}
void ExportWSATilesBindings()
{
}
