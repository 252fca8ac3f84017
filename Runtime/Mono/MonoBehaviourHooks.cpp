// The script messages that other engine parts deliver from their own receiver lists: image
// effects (the camera), render-object calls (the render manager), immediate-mode GUI events (the
// GUI module) and audio filters (the audio module, on its mixer thread).
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// A null attribute class or an empty method counts as "attribute absent", so the filter flag built
// from it stays false and the lookup never runs on null.
bool MethodHasAttribute(const ScriptingMethodMono& method, MonoClass* attribute)
{
    return attribute != nullptr && method.method != nullptr && scripting_method_has_attribute(method, attribute);
}
} // namespace

ImageFilter MonoBehaviour::MakeImageFilter() const
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const ScriptingMethodMono method = GetMethod(kRenderImageFilter);
    ImageFilter filter;
    // Component and callback belong together: RenderImageFilter casts the component straight back
    // to MonoBehaviour without a check. The const_cast is needed because that later call runs
    // Start and script code on the object.
    filter.component = const_cast<MonoBehaviour*>(this);
    filter.callback = &MonoBehaviour::RenderImageFilter;
    filter.transformsToLDR = MethodHasAttribute(method, core.imageEffectTransformsToLDR);
    filter.afterOpaque = MethodHasAttribute(method, core.imageEffectOpaque);
    return filter;
}

void MonoBehaviour::AddImageEffectCallbacksToManagers()
{
    if (!HasMethod(kRenderImageFilter))
        return;
    // A behaviour without a game object, or whose game object has no camera, registers nothing.
    Camera* camera = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Camera>() : nullptr;
    if (camera != nullptr)
        camera->AddImageFilter(MakeImageFilter());
}

void MonoBehaviour::RenderImageFilter(Object* component, RenderTexture* source, RenderTexture* destination)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
    MonoObject* instance = behaviour->GetInstance();
    if (behaviour->IsStateMachineBehaviour() || instance == nullptr)
        return;
    // Start runs script code that may end the instance's life, so the pointer fetched above is
    // tested again and the method is looked up only afterwards.
    behaviour->CallStartIfNeeded();
    const ScriptingMethodMono method = behaviour->GetMethod(kRenderImageFilter);
    if (!IsInstanceValid(instance) || method.method == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.AddObject(Scripting::ScriptingWrapperFor(source));
    invocation.AddObject(Scripting::ScriptingWrapperFor(destination));
    invocation.SetContextInstanceID(behaviour->GetInstanceID());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void MonoBehaviour::InvokeOnRenderObject()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    CallStartIfNeeded();
    // The method is tested only here, after Start, so a behaviour without a render-object method
    // still gets its pending Start from this call. The activity test also comes late, because
    // Start itself may deactivate the game object.
    if (!IsInstanceValid(instance) || !HasMethod(kRenderObject) || !IsGameObjectActive())
        return;
    ScriptingInvocation invocation(instance, GetMethod(kRenderObject));
    invocation.SetContextInstanceID(GetInstanceID());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

bool MonoBehaviour::DoGUI(GUILayoutType layout, int value, int display)
{
    MonoObject* instance = GetInstance();
    // Testing for the method before Start keeps a behaviour without a GUI method from being
    // started by a GUI event. The tests are repeated below because Start may have changed their
    // outcome.
    if (instance == nullptr || !HasMethod(kGUI))
        return false;
    CallStartIfNeeded();
    IIMGUI* gui = GetIIMGUI();
    if (!IsInstanceValid(instance) || !HasMethod(kGUI) || gui == nullptr)
        return false;
    return gui->MonoBehaviourDoGUI(display, GetObjectGUIState(), int(layout), value, GetMethod(kGUI), *this);
}

ObjectGUIState& MonoBehaviour::GetObjectGUIState()
{
    // Created on first use and then kept, so successive GUI events of one behaviour work on the
    // same state.
    if (m_GUIState == nullptr)
        m_GUIState = new ObjectGUIState();
    return *m_GUIState;
}

void MonoBehaviour::AddExternalDependencyCallbacksToManagers()
{
    AddImageEffectCallbacksToManagers();
    // Clearing the bypass also creates the audio filter and its DSP when the script has an audio
    // callback and its object is active, because SetByPassOnDSP goes through GetOrCreateDSP.
    SetByPassOnDSP(false);
}

AudioDSP* MonoBehaviour::GetOrCreateDSP()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // The method and activity tests guard only the creation. Once a filter exists, its DSP is
    // returned for an inactive object too. A failed creation leaves the field null, so the next
    // call tries again.
    if (m_AudioFilter == nullptr)
    {
        if (!HasMethod(kAudioFilterRead) || !IsGameObjectActive())
            return nullptr;
        m_AudioFilter = audio->CreateAudioCustomFilter(this);
        if (m_AudioFilter == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateDSPFromCustomFilter(m_AudioFilter);
}

AudioDSP* MonoBehaviour::GetDSP() const
{
    // Unlike GetOrCreateDSP, this creates nothing: without an existing filter the answer is null.
    IAudio* audio = GetIAudio();
    return audio != nullptr && m_AudioFilter != nullptr ? audio->GetDSPFromAudioCustomFilter(m_AudioFilter) : nullptr;
}

void MonoBehaviour::SetByPassOnDSP(bool bypass)
{
    // A non-null DSP can only have come through a non-null audio module, which is why GetIAudio()
    // is used here without its own test.
    if (AudioDSP* dsp = GetOrCreateDSP())
        GetIAudio()->SetBypassOnDSP(dsp, bypass);
}

bool MonoBehaviour::HaveAudioCallback() const
{
    return m_MethodTable != nullptr && HasMethod(kAudioFilterRead);
}

bool MonoBehaviour::CallAudioFilterRead(float* samples, int sampleCount, int channels)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The count is rejected when negative because it is turned into a size_t below, where -1 would
    // become a huge byte count.
    if (GetInstance() == nullptr || GetMethod(kAudioFilterRead).method == nullptr || manager == nullptr ||
        sampleCount < 0)
        return false;
    // The calling thread has to be attached to the runtime before the managed array is allocated,
    // and it stays attached until the results are copied out.
    const ThreadId attached = AttachScriptingThread(scripting_root_domain_get());
    if (attached == ThreadId())
        return false;
    MonoArray* array = scripting_array_new(manager->GetCommonClasses().floatSingle, sizeof(float), sampleCount);
    // The count is in floats over all channels, not per channel: 2048 samples give 8192 bytes. A
    // count of zero skips both copies, yet the script is still called with an empty array.
    const size_t bytes = size_t(sampleCount) * sizeof(float);
    if (bytes != 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(float)), samples, bytes);
    const bool called = CallAudioFilterRead(array, channels);
    // The copy back does not depend on the result: if the script throws halfway, the buffer
    // receives whatever it had written by then.
    if (bytes != 0)
        std::memcpy(samples, scripting_array_element_ptr(array, 0, sizeof(float)), bytes);
    DetachScriptingThread(attached);
    return called;
}

bool MonoBehaviour::CallAudioFilterRead(MonoArray* data, int channels)
{
    MonoObject* instance = GetInstance();
    const ScriptingMethodMono method = GetMethod(kAudioFilterRead);
    if (instance == nullptr || method.method == nullptr || data == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.AddArray(data);
    invocation.AddInt(channels);
    invocation.SetContextInstanceID(GetInstanceID());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    // The result says whether the script ran without throwing; the exception itself is not passed
    // on.
    return exception == nullptr;
}
