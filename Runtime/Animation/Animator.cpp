#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Playables/PlayableAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

#include <zlib.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/MuscleCurveTable.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/SharedIndexRun.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(Animator, "Animator", "", 95, kClassNone, &Animator::InitializeClass, nullptr,
                                        &Animator::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace anim = TavloEngine::Animation;

namespace
{
// Several Animators a job: a job each keeps the workers in the queue.
constexpr int kMinimumAnimatorsPerJob = 4;
// A human's retargeting and IK weigh more than a generic evaluation: one a take.
constexpr int kMinimumHumansPerJob = 1;
// The Animator each script graph is bound to (main thread): a graph's nodes hold one layout and are
// evaluated by one job.
std::unordered_map<const AnimationPlayable*, Animator*>& ScriptGraphOwners()
{
    static std::unordered_map<const AnimationPlayable*, Animator*> owners;
    return owners;
}

// A blended rotation is written normalised; one too short to normalise is the identity.
using TransformMath::NormalizeSafe;

// The behaviour methods scripts may declare: the state methods take the Animator, the state's
// information and the layer; the nested-machine methods the Animator and the machine's path. Either
// may take the controller node last.
ScriptingMethodMono ValidateBehaviourMethod(const ScriptingMethodMono& method, MonoClass* klass, Object* askingObject,
                                            bool state)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    MonoClass* int32 = manager != nullptr ? manager->GetCommonClasses().int32 : nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    MonoClass* expected[4] = {classes.animator, state ? classes.animatorStateInfo : int32, int32,
                              classes.animatorControllerPlayable};
    const int count = state ? 3 : 2;
    if (!state)
        expected[2] = classes.animatorControllerPlayable;
    const int given = scripting_method_get_argument_count(method);
    return CheckMethodParameters(method, klass, expected, given == count + 1 ? count + 1 : count, askingObject)
               ? method
               : ScriptingMethodMono();
}

ScriptingMethodMono ValidateStateBehaviourMethod(const ScriptingMethodMono& method, MonoClass* klass,
                                                 Object* askingObject)
{
    return ValidateBehaviourMethod(method, klass, askingObject, true);
}

ScriptingMethodMono ValidateStateMachineBehaviourMethod(const ScriptingMethodMono& method, MonoClass* klass,
                                                        Object* askingObject)
{
    return ValidateBehaviourMethod(method, klass, askingObject, false);
}
} // namespace

void Animator::InitializeClass()
{
    // The behaviour messages' method slots, in the order the behaviour player calls them by.
    const char* const stateMethods[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK"};
    for (int i = 0; i < 5; ++i)
        RegisterValidateMethodCallback(kFirstModuleMethod + i, &ValidateStateBehaviourMethod, stateMethods[i]);
    RegisterValidateMethodCallback(kFirstModuleMethod + 5, &ValidateStateMachineBehaviourMethod, "OnStateMachineEnter");
    RegisterValidateMethodCallback(kFirstModuleMethod + 6, &ValidateStateMachineBehaviourMethod, "OnStateMachineExit");
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kDidModifyAnimatorController, &MessageIdentifier::kDidModifyMotion,
          &MessageIdentifier::kDidDeleteMotion, &MessageIdentifier::kDidModifyAvatar})
    {
        // Hosts that bring the classes up before the messages are numbered register again later.
        if (message->messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<Animator>(), *message,
                [](void* receiver, int, MessageData&) { static_cast<Animator*>(receiver)->ClearObject(); },
                message->parameterType);
    }
    if (MessageIdentifier::kDidAddComponent.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Animator>(), MessageIdentifier::kDidAddComponent,
                                                      &Animator::OnComponentAdded,
                                                      MessageIdentifier::kDidAddComponent.parameterType);
    // A full list logs the failure itself.
    CallbackArray& reloaded = GlobalCallbacks::Get().didReloadMonoDomain;
    if (!reloaded.IsRegistered(&Animator::ClearBindingsOnDomainReload))
        reloaded.Register(&Animator::ClearBindingsOnDomainReload);
}

void Animator::CleanupClass()
{
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&Animator::ClearBindingsOnDomainReload);
}

void Animator::ClearBindingsOnDomainReload()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Animator>(), animators);
    for (Object* object : animators)
        static_cast<Animator*>(object)->ClearBindings();
}

void Animator::ClearBindings()
{
    // Refused while the bindings are being written: nothing the write reads may go.
    if ((m_StateFlags & kWritingProperties) != 0 || m_GenericBindings == nullptr)
        return;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->DeallocateForBindings();
    ReleaseBindingRecords();
    PointEvaluationAtBindings(nullptr);
    m_EvaluationConstant.m_ApplyMotionX = false;
}

void Animator::PointEvaluationAtBindings(const velkran::animation::ControllerBindingConstant* binding)
{
    m_EvaluationConstant.m_ValuesConstant = binding != nullptr ? binding->valuesConstant.get() : nullptr;
    m_EvaluationConstant.m_DefaultValues = binding != nullptr ? &binding->values : nullptr;
    m_EvaluationConstant.m_AnimationSet = binding != nullptr ? binding->animationSet : nullptr;
    m_EvaluationConstant.m_AvatarConstant = binding != nullptr ? binding->avatar : nullptr;
    m_EvaluationConstant.m_SkeletonMap = binding != nullptr ? binding->skeletonTQSMap.data() : nullptr;
    m_EvaluationConstant.m_SkeletonMapCount = binding != nullptr ? uint32_t(binding->skeletonTQSMap.size()) : 0;
}

void Animator::ReleaseBindingRecords()
{
    // A skin job may still read the pose made from the bindings.
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    m_SkeletonPose.reset();
    anim::DestroyAvatarBindingConstant(m_AvatarBindingConstant);
    m_AvatarBindingConstant = nullptr;
    m_LastSample.reset();
    anim::DestroyAnimatorGenericBindings(m_GenericBindings);
    m_GenericBindings = nullptr;
    m_SetBindings = nullptr;
    anim::DestroyAnimationSetBindings(m_GraphSetBindings);
    m_GraphSetBindings = nullptr;
    m_GraphEventInfos.clear();
}

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_ObjectUsers(this, label)
{
}

Animator::~Animator()
{
    ThreadedCleanup();
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullingNone;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateWithGameTime;
    m_HasTransformHierarchy = true;
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebind(false);
}

void Animator::MainThreadCleanup()
{
    // Here, not in the destructor: that may run on the deleting thread.
    ReleaseBoundGraph();
    ClearObject();
    ClearContainedRenderers();
    if (m_ControllerPlayable != nullptr)
    {
        // Its clip nodes go with it, at the director's next stage.
        GetDirectorManager().ScheduleForDestruction(m_ControllerPlayable);
        m_ControllerPlayable = nullptr;
    }
    Super::MainThreadCleanup();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    m_Controller = controller;
    Rebind(true);
    if (IsAddedToManager())
        AddToManager();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if (m_Avatar == PPtr<Avatar>(avatar))
        return;
    m_Avatar = avatar;
    Rebind(true);
}

void Animator::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    OnUpdateModeChanged();
}

void Animator::OnUpdateModeChanged()
{
    // A playing controller moves to the stages of its mode.
    if (IsAddedToManager() && GetPlayableController() != nullptr)
    {
        const HPlayable playing = GetPlaying();
        Stop();
        Play(playing, nullptr);
    }
}

void Animator::Rebind(bool writeDefaults)
{
    if (writeDefaults)
        WriteDefaultValuesNoDirty();
    if ((m_StateFlags & kWritingProperties) != 0)
        return;
    ClearObject();
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        CreateObject();
        InitializeVisibilityCulling();
    }
}

// ---- culling

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        InitializeVisibilityCulling();
    SyncPlayStateToCulling();
}

void Animator::InitializeVisibilityCulling()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ClearContainedRenderers();
    if (m_CullingMode == kCullingNone)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        RecomputeContainedRenderersRecurse(*transform);
    m_Visible = IsAnyRendererVisible();
}

void Animator::RecomputeContainedRenderersRecurse(Transform& transform)
{
    if (transform.GetGameObjectPtr() != nullptr)
        if (Renderer* renderer = transform.GetGameObject().QueryComponent<Renderer>())
        {
            m_ContainedRenderers.push_back(renderer->GetInstanceID());
            renderer->AddEvent(&Animator::AnimatorVisibilityCallback, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecomputeContainedRenderersRecurse(transform.GetChild(i));
}

bool Animator::IsAnyRendererVisible() const
{
    for (int id : m_ContainedRenderers)
        if (const Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            if (renderer->IsInScene() && renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::RemoveContainedRenderer(int instanceID)
{
    const auto found = std::find(m_ContainedRenderers.begin(), m_ContainedRenderers.end(), instanceID);
    if (found == m_ContainedRenderers.end())
        return;
    *found = m_ContainedRenderers.back();
    m_ContainedRenderers.pop_back();
}

void Animator::ClearContainedRenderers()
{
    for (int id : m_ContainedRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->RemoveEvent(&Animator::AnimatorVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

void Animator::AnimatorVisibilityCallback(void* animator, void* renderer, int event)
{
    Animator& self = *static_cast<Animator*>(animator);
    switch (event)
    {
    case kRendererBecameVisible:
        self.SetVisibleRenderers(true);
        break;
    case kRendererBecameInvisible:
        self.SetVisibleRenderers(self.IsAnyRendererVisible());
        break;
    case kWillDestroyObject:
        self.RemoveContainedRenderer(static_cast<Object*>(renderer)->GetInstanceID());
        break;
    default:
        break;
    }
}

void Animator::OnComponentAdded(void* receiver, int, MessageData& data)
{
    Animator& self = *static_cast<Animator*>(receiver);
    const Tavlo::Component* added = data.GetData<Tavlo::Component*>();
    if (dynamic_cast<const Renderer*>(added) != nullptr && self.GetGameObjectPtr() != nullptr &&
        self.GetGameObject().IsActive())
        self.InitializeVisibilityCulling();
}

void Animator::SyncPlayStateToCulling()
{
    if (Playable* bound = GetPlaying().GetPlayable())
        bound->SetPlayState(IsCulledAndPaused() ? kPlayStatePaused : kPlayStatePlaying);
}

void Animator::SetVisibleRenderers(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    if (becameVisible)
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // With time stopped nothing is caught up; the next change syncs the play state.
        if (delta == 0.0f || GetPlayableController() == nullptr)
            return;
        if (Prepare())
        {
            const bool fk = m_CullingMode == kCullingPause || IsFirstEvaluation();
            SetFirstEvaluation(true);
            if (m_ControllerPlayable != nullptr)
            {
                GetPlayableController()->Tick(delta);
                EvaluateNow(delta, fk);
            }
        }
    }
    SyncPlayStateToCulling();
}

void Animator::CollectAnimatedRenderers(const anim::AnimatorGenericBindingConstant& bindings,
                                        std::vector<int>& renderers)
{
    // Bound through the renderer class's material-property binding.
    constexpr uint32_t kRendererMaterialBinding = 22;
    const Object* previous = nullptr;
    for (const BoundCurve& curve : bindings.genericBindings)
    {
        if (curve.kind != kRendererMaterialBinding || curve.targetObject == nullptr || curve.targetObject == previous)
            continue;
        previous = curve.targetObject;
        renderers.push_back(curve.targetObject->GetInstanceID());
    }
}

void Animator::ClearRelatedPropertyBlocks()
{
    for (int id : m_AnimatedRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->ClearCustomProperties();
    m_AnimatedRenderers.clear();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    ClearRelatedPropertyBlocks();
    ClearObject();
    ClearContainedRenderers();
}

bool Animator::IsFirstEvaluation() const
{
    return m_AvatarDataSet == nullptr || m_AvatarDataSet->memory->m_FirstEval != 0;
}

void Animator::SetFirstEvaluation(bool value)
{
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->memory->m_FirstEval = value ? 1 : 0;
}

void Animator::UpdateFirstEvaluation(float deltaTime)
{
    if (m_AvatarDataSet != nullptr)
        velkran::animation::UpdateAvatarMemoryFirstEvalFlag(*m_AvatarDataSet->memory, deltaTime);
}

void Animator::CreateObject()
{
    if ((m_StateFlags & kWritingProperties) != 0 || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ClearObject();
    // A transform hierarchy evaluates without a skeleton; an optimised one needs its avatar's, which
    // stands for the transforms it no longer has.
    m_AvatarInitialized = m_HasTransformHierarchy || HasSkeletonToEvaluate();
    if (!m_AvatarInitialized)
        return;
    // The avatar starts where the game object stands.
    if (const Transform* transform = GetGameObject().QueryComponent<Transform>())
    {
        m_AvatarX.t = transform->GetPosition();
        m_AvatarX.q = NormalizeSafe(transform->GetRotation());
        m_AvatarX.s = transform->GetWorldScaleLossy();
    }
    ResetRootMotionResults();
    // Refused records are not asked for again until something changes (a rebind, a change notice).
    if (!SetupAvatarDataSet())
    {
        m_AvatarInitialized = false;
        m_AvatarDataSetRefused = true;
        return;
    }
    CreateBindings();
    SetupSkeletonPose();
    if (const Avatar* avatar = m_Avatar;
        !m_HasTransformHierarchy && m_GenericBindings != nullptr && avatar != nullptr && avatar->GetAsset() != nullptr)
        if (Transform* root = GetAvatarRoot())
            m_AvatarBindingConstant = anim::CreateAvatarBindingConstantOpt(*root, *avatar->GetAsset(), m_SetBindings);
    m_EvaluationConstant.m_IsHuman = Human() != nullptr;
    m_EvaluationConstant.m_HasLeftHand = Human() != nullptr && Human()->constant->m_Human.m_HasLeftHand;
    m_EvaluationConstant.m_HasRightHand = Human() != nullptr && Human()->constant->m_Human.m_HasRightHand;
    if (m_GenericBindings != nullptr)
    {
        CreatePlayableMemory();
        m_AnimatedRenderers.clear();
        CollectAnimatedRenderers(*m_GenericBindings, m_AnimatedRenderers);
    }
}

namespace
{
uint32_t NameHash(const char* name)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
}

// Each transform below root (root excluded) by the hash of its game object's name; the first of
// a name counts.
void CollectNamedTransforms(Transform& transform, std::vector<std::pair<uint32_t, Transform*>>& named)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (child.GetGameObjectPtr() != nullptr)
            named.emplace_back(NameHash(child.GetGameObject().GetName()), &child);
        CollectNamedTransforms(child, named);
    }
}
} // namespace

Animator::AvatarDataSet::AvatarDataSet(velkran::memory::Allocator* given)
{
    // Blocks of its own hand what the records give back to the heap, rebind after rebind. Small ones:
    // a generic Animator's records take about a kilobyte, and hundreds evaluate in one frame.
    if (given == nullptr)
        ownAllocator = PlayableAllocator::Create(1024);
    allocator = given != nullptr ? given : ownAllocator;
}

Animator::AvatarDataSet::~AvatarDataSet()
{
    Reset();
    if (ownAllocator != nullptr)
        ownAllocator->Release();
}

bool Animator::AvatarDataSet::Setup(const velkran::animation::AvatarConstant* avatarConstant,
                                    bool hasTransformHierarchy)
{
    namespace va = velkran::animation;
    Reset();
    if (allocator == nullptr)
        return false;
    // Holders of an avatar's constant copy it: a re-read avatar lets its own blocks go.
    constant = avatarConstant != nullptr ? va::CopyAvatarConstant(*allocator, *avatarConstant)
                                         : va::CreateAvatarConstant(*allocator, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr, -1, math::trsX());
    m_OwnsConstant = avatarConstant == nullptr;
    // The records in the Animator's order: memory, input, workspace, output.
    memory = constant != nullptr ? va::CreateAvatarMemory(constant, *allocator) : nullptr;
    input = memory != nullptr ? va::CreateAvatarInput(constant, *allocator) : nullptr;
    workspace = input != nullptr ? va::CreateAvatarWorkspace(*constant, *allocator) : nullptr;
    output =
        workspace != nullptr ? va::CreateAvatarOutput(*constant, hasTransformHierarchy, true, *allocator) : nullptr;
    if (output == nullptr)
        Reset();
    return output != nullptr;
}

bool Animator::AvatarDataSet::AllocateForBindings(const velkran::ValueArrayConstant& layout)
{
    return velkran::animation::AllocateAvatarOuputForBindings(*output, true, layout, *allocator);
}

void Animator::AvatarDataSet::DeallocateForBindings()
{
    if (output != nullptr)
        velkran::animation::DeallocateAvatarOuputForBindings(*output, *allocator);
}

void Animator::AvatarDataSet::Reset()
{
    namespace va = velkran::animation;
    TavloEngine::Animation::DestroyAvatarBindingConstant(bones);
    bones = nullptr;
    if (allocator == nullptr)
        return;
    va::DestroyAvatarOutput(output, *allocator);
    va::DestroyAvatarWorkspace(workspace, *allocator);
    va::DestroyAvatarInput(input, *allocator);
    va::DestroyAvatarMemory(memory, *allocator);
    va::DestroyAvatarConstant(*allocator, constant);
    output = nullptr;
    workspace = nullptr;
    input = nullptr;
    memory = nullptr;
    constant = nullptr;
    m_OwnsConstant = false;
}

const std::vector<Transform*>& Animator::AvatarDataSet::Transforms() const
{
    static const std::vector<Transform*> none;
    return bones != nullptr ? bones->skeletonBindings : none;
}

bool Animator::SetupAvatarDataSet()
{
    m_AvatarDataSet.reset();
    m_BonesPose.reset();
    const Avatar* avatar = m_Avatar;
    auto set = std::make_unique<AvatarDataSet>();
    if (!set->Setup(avatar != nullptr ? avatar->GetAsset() : nullptr, m_HasTransformHierarchy))
    {
        ErrorStringObject("The Animator could not make its avatar's records: out of memory", GetInstanceID());
        return false;
    }
    const velkran::animation::AvatarConstant& constant = *set->constant;
    set->memory->m_AvatarX = m_AvatarX;
    set->input->m_FeetPivotActive = m_FeetPivotActive;
    set->input->m_StabilizeFeet = m_StabilizeFeet;
    set->input->m_LayersAffectMassCenter = m_LayersAffectMassCenter;
    // An optimised body writes no bones: its exposed transforms stand beside the root, not under
    // their parents, and take the skeleton pose's global places instead of the bones' local ones.
    Transform* root = GetAvatarRoot();
    if (m_HasTransformHierarchy && set->IsHuman() && root != nullptr)
    {
        std::vector<std::pair<uint32_t, Transform*>> named;
        CollectNamedTransforms(*root, named);
        // A node binds by its path below the root (as the avatar builder names nodes), else by name.
        set->bones = TavloEngine::Animation::CreateAvatarBindingConstant(*root, constant);
        std::vector<Transform*>& transforms = set->bones->skeletonBindings;
        const uint32_t count = constant.m_AvatarSkeleton.Count();
        for (uint32_t node = 1; node < count; ++node)
            for (const auto& [hash, transform] : named)
                if (transforms[node] == nullptr && hash == constant.m_AvatarSkeleton.m_ID[node])
                {
                    transforms[node] = transform;
                    break;
                }
        TavloEngine::Animation::RegisterAvatarBindingObjects(*set->bones);
        m_BonesPose = std::make_unique<velkran::skeleton::SkeletonPoseX>();
        m_BonesPose->m_X.assign(transforms.size(), velkran::animation::xform());
        TavloEngine::Animation::GetHumanTransformPropertyValues(*set->bones, *m_BonesPose);
    }
    m_AvatarDataSet = std::move(set);
    return true;
}

Transform* Animator::GetBoneTransform(int humanBone) const
{
    // The normal mode answers from its human data set; the optimised one only from its exposed
    // transforms, whatever its data set found by name.
    const velkran::animation::AvatarConstant* constant = nullptr;
    if (m_HasTransformHierarchy)
        constant = Human() != nullptr ? Human()->constant : nullptr;
    else if (IsInitialized() && m_AvatarBindingConstant != nullptr)
    {
        const Avatar* avatar = m_Avatar;
        if (avatar != nullptr && avatar->IsHuman())
            constant = avatar->GetAsset();
    }
    if (constant == nullptr || humanBone < 0)
        return nullptr;
    const velkran::human::Human& human = constant->m_Human;
    int node = -1;
    if (humanBone < velkran::human::kLastBone)
        node = human.m_HumanBoneIndex[humanBone];
    else if (humanBone < velkran::human::kLastBone + 2 * velkran::hand::kHandBoneCount)
    {
        const int finger = humanBone - velkran::human::kLastBone;
        const velkran::hand::Hand& hand = finger < velkran::hand::kHandBoneCount ? human.m_LeftHand : human.m_RightHand;
        node = hand.m_HandBoneIndex[finger % velkran::hand::kHandBoneCount];
    }
    if (node < 0 || size_t(node) >= constant->m_HumanSkeletonIndexArray.size())
        return nullptr;
    const int avatarNode = constant->m_HumanSkeletonIndexArray[size_t(node)];
    if (avatarNode < 0)
        return nullptr;
    if (!m_HasTransformHierarchy)
    {
        for (const anim::ExposedTransform& exposed : m_AvatarBindingConstant->exposedTransforms)
            if (exposed.transformNodeIndex == avatarNode)
                return exposed.transform;
        return nullptr;
    }
    const std::vector<Transform*>& transforms = Human()->Transforms();
    return size_t(avatarNode) >= transforms.size() ? nullptr : transforms[size_t(avatarNode)];
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    if (transform == nullptr)
        return false;
    if (!m_HasTransformHierarchy)
    {
        if (!IsInitialized() || m_AvatarBindingConstant == nullptr)
            return false;
        const std::vector<anim::ExposedTransform>& exposed = m_AvatarBindingConstant->exposedTransforms;
        return std::any_of(exposed.begin(), exposed.end(),
                           [&](const anim::ExposedTransform& entry)
                           { return entry.transform == transform && entry.transformNodeIndex != -1; });
    }
    if (Human() == nullptr)
        return false;
    const std::vector<Transform*>& transforms = Human()->Transforms();
    return std::find(transforms.begin(), transforms.end(), transform) != transforms.end();
}

void Animator::BeginIKPass()
{
    AvatarDataSet& human = *Human();
    human.input->m_DeltaTime = GetGraphDeltaTime();
    // The avatar stands where the Animator's object stands (after this frame's root motion).
    human.memory->m_AvatarX = m_AvatarX;
    human.workspace->m_ComputeHints = true;
    human.workspace->m_RunIK = true;
    human.workspace->m_WritePose = true;
    // Several layers place the body where the layers holding the root put it. The pass collected
    // the controller nodes just before.
    bool layered = false;
    if (!m_LayersAffectMassCenter)
        for (const AnimatorControllerPlayable* node : m_ControllerPlayables)
            layered = layered || node->GetLayerCount() > 1;
    m_RetargetWholeBody = !layered;
}

void Animator::RetargetStep()
{
    namespace va = velkran::animation;
    if (!IsInitialized() || Human() == nullptr)
        return;
    AvatarDataSet& human = *Human();
    va::EvaluateAvatarRetarget(*human.constant, *human.input, *human.output, *human.memory, *human.workspace,
                               m_RetargetWholeBody);
}

void Animator::RetargeterJob(void* userData, unsigned index)
{
    (*static_cast<const std::vector<Animator*>*>(userData))[index]->RetargetStep();
}

void Animator::IKJob(void* userData, unsigned index)
{
    Animator& animator = *(*static_cast<const std::vector<Animator*>*>(userData))[index];
    // A callback of the pass may have cleared it.
    if (animator.IsInitialized() && animator.Human() != nullptr)
        animator.IKStep();
}

void Animator::WriteIKPose()
{
    const bool due = Human()->workspace->m_WritePose;
    WriteHumanPose();
    // An optimised body has no bones: its skeleton pose (and the bones it exposes) takes what the
    // pass solved, so that the next layer's callbacks and the skin see it.
    if (due && m_SkeletonPose != nullptr)
        WriteSkeletonPose();
}

void Animator::IKStep()
{
    namespace va = velkran::animation;
    AvatarDataSet& human = *Human();
    if (!human.workspace->m_RunIK)
        return;
    va::EvaluateAvatarIK(*human.constant, *human.input, *human.output, *human.memory, *human.workspace,
                         human.workspace->m_ComputeHints);
    va::EvaluateAvatarEnd(*human.constant, *human.input, *human.output, *human.memory, *human.workspace);
}

bool Animator::LayerHasIKPass(int layer) const
{
    // Any controller node of the played graph may ask for the layer's pass, not only the Animator's own.
    return std::any_of(m_ControllerPlayables.begin(), m_ControllerPlayables.end(),
                       [layer](const AnimatorControllerPlayable* node)
                       { return node->IsInitialized() && node->LayerHasIKPass(layer); });
}

void Animator::ApplyOnAnimatorIK(int layer)
{
    m_StateFlags |= kInIKPass;
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    if (WillHandleMessageCached(m_AnimatorIKAnswer, MessageIdentifier::kAnimatorIK))
    {
        MessageData data;
        data.SetData(layer, MessageIdentifier::kAnimatorIK.parameterType);
        GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorIK, data);
    }
    if (IsInitialized())
        FireBehaviours(velkran::statemachine::kStateIK);
    SetExecutionRestrictions(previous);
    m_StateFlags &= ~uint32_t(kInIKPass);
}

void Animator::IKPass(const std::vector<Animator*>& humans)
{
    int layers = 0;
    for (Animator* animator : humans)
    {
        // One walk of the graph a pass: the layers go up to the most any controller node of it has,
        // its nodes say whether the body is layered.
        animator->CollectControllerPlayables(animator->m_ControllerPlayables);
        for (const AnimatorControllerPlayable* node : animator->m_ControllerPlayables)
            layers = std::max(layers, node->GetLayerCount());
        animator->BeginIKPass();
    }
    // Retargeting and the solver touch each Animator's own records only: on the workers, one batch
    // for all. The poses are written on the main thread.
    // The jobs only read the list.
    void* const batch = const_cast<void*>(static_cast<const void*>(&humans));
    const int count = int(humans.size());
    RunSharedIndexRun(&Animator::RetargeterJob, batch, count, kMinimumHumansPerJob, kHighJobPriority);
    RunSharedIndexRun(&Animator::IKJob, batch, count, kMinimumHumansPerJob, kHighJobPriority);
    auto human = [](Animator* animator) { return animator->IsInitialized() && animator->Human() != nullptr; };
    for (Animator* animator : humans)
        if (human(animator))
            animator->WriteIKPose();
    // Scripts run in between: one may clear an Animator (or its avatar) of the batch, none is
    // destroyed meanwhile (the callbacks forbid immediate destruction).
    for (int layer = 0; layer < layers; ++layer)
    {
        bool any = false;
        for (Animator* animator : humans)
        {
            if (!human(animator))
                continue;
            const bool needed = animator->LayerHasIKPass(layer);
            if (needed)
                animator->ApplyOnAnimatorIK(layer);
            if (!human(animator))
                continue;
            velkran::animation::AvatarWorkspace& workspace = *animator->Human()->workspace;
            workspace.m_ComputeHints = false;
            workspace.m_RunIK = needed;
            workspace.m_WritePose = needed;
            any = any || needed;
        }
        if (!any)
            continue;
        RunSharedIndexRun(&Animator::IKJob, batch, count, kMinimumHumansPerJob, kHighJobPriority);
        for (Animator* animator : humans)
            if (human(animator))
                animator->WriteIKPose();
    }
}

velkran::human::HumanPose* Animator::HumanPoseForIK() const
{
    return IsInitialized() && Human() != nullptr ? Human()->output->m_HumanPose : nullptr;
}

namespace
{
// Between the goal frame the solver reads and the one scripts see.
Quaternionf GoalOrientationOffset(int goal)
{
    static const Quaternionf offsets[velkran::human::HumanPose::kGoalCount] = {
        Quaternionf(0.5f, -0.5f, 0.5f, 0.5f), Quaternionf(0.5f, -0.5f, 0.5f, 0.5f),
        Quaternionf(0.707107f, 0.0f, 0.707107f, 0.0f), Quaternionf(0.0f, 0.707107f, 0.0f, 0.707107f)};
    return offsets[goal];
}

Vector3f ToVector(const math::float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
math::float3 ToFloat3(const Vector3f& v)
{
    return math::float3(v.x, v.y, v.z);
}
Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
math::float4 ToFloat4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}
} // namespace

Vector3f Animator::GetBodyPosition() const
{
    const velkran::human::HumanPose* pose = HumanPoseForIK();
    return pose != nullptr ? ToVector(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        pose->m_RootX.t = ToFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const velkran::human::HumanPose* pose = HumanPoseForIK();
    return pose != nullptr ? NormalizeSafe(ToQuaternion(pose->m_RootX.q)) : Quaternionf::identity();
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        pose->m_RootX.q = ToFloat4(rotation);
}

velkran::human::HumanGoal* Animator::GoalForIK(int goal) const
{
    velkran::human::HumanPose* pose = HumanPoseForIK();
    return pose != nullptr && ValidateGoalIndex(goal) ? &pose->m_GoalArray[goal] : nullptr;
}

Vector3f Animator::GetGoalPosition(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? ToVector(g->m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_X.t = ToFloat3(position);
}

Quaternionf Animator::GetGoalRotation(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? NormalizeSafe(ToQuaternion(g->m_X.q) * GoalOrientationOffset(goal)) : Quaternionf::identity();
}

void Animator::SetGoalRotation(int goal, const Quaternionf& rotation)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_X.q = ToFloat4(NormalizeSafe(rotation * Conjugate(GoalOrientationOffset(goal))));
}

Quaternionf Animator::GetTargetRotation() const
{
    // Goals are stored in the solver's frame; a goal target is read in the frame scripts set it in.
    if (IsInitialized() && m_TargetIndex >= 2 && m_TargetIndex <= 5)
        return m_TargetRotation * NormalizeSafe(GoalOrientationOffset(m_TargetIndex - 2));
    return m_TargetRotation;
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->HasRootMotion();
}

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->IsValid();
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetRightFeetBottomHeight() : 0.0f;
}

Vector3f Animator::GetAvatarScale() const
{
    return IsInitialized() ? m_AvatarX.s : Vector3f(1.0f, 1.0f, 1.0f);
}

float Animator::GetPivotWeight() const
{
    if (!IsInitialized())
        return 0.0f;
    return Human() != nullptr ? Human()->memory->m_PivotWeight : 0.5f;
}

float Animator::GetGoalWeightPosition(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? g->m_WeightT : 0.0f;
}

void Animator::SetGoalWeightPosition(int goal, float weight)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? g->m_WeightR : 0.0f;
}

void Animator::SetGoalWeightRotation(int goal, float weight)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int hint) const
{
    const velkran::human::HumanGoal* g = GoalForIK(hint);
    return g != nullptr ? ToVector(g->m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetHintPosition(int hint, const Vector3f& position)
{
    if (velkran::human::HumanGoal* g = GoalForIK(hint))
        g->m_HintT = ToFloat3(position);
}

float Animator::GetHintWeightPosition(int hint) const
{
    const velkran::human::HumanGoal* g = GoalForIK(hint);
    return g != nullptr ? g->m_HintWeightT : 0.0f;
}

void Animator::SetHintWeightPosition(int hint, float weight)
{
    if (velkran::human::HumanGoal* g = GoalForIK(hint))
        g->m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        pose->m_LookAtPosition = ToFloat3(position);
}

void Animator::SetLookAtWeight(int lane, float weight)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        (lane == 0   ? pose->m_LookAtWeight.x
         : lane == 1 ? pose->m_LookAtWeight.y
         : lane == 2 ? pose->m_LookAtWeight.z
                     : pose->m_LookAtWeight.w) = weight;
}

void Animator::SetBoneLocalRotation(int humanBone, const Quaternionf& rotation)
{
    if (HumanPoseForIK() == nullptr || humanBone < 0)
        return;
    const velkran::human::Human& human = Human()->constant->m_Human;
    int node = -1;
    if (humanBone < velkran::human::kLastBone)
        node = human.m_HumanBoneIndex[humanBone];
    else if (humanBone < velkran::human::kLastBone + 2 * velkran::hand::kHandBoneCount)
    {
        const int finger = humanBone - velkran::human::kLastBone;
        const velkran::hand::Hand& hand = finger < velkran::hand::kHandBoneCount ? human.m_LeftHand : human.m_RightHand;
        node = hand.m_HandBoneIndex[finger % velkran::hand::kHandBoneCount];
    }
    std::vector<velkran::animation::xform>& local = Human()->workspace->m_SkeletonPoseLocal->m_X;
    if (node > 0 && size_t(node) < local.size())
        local[size_t(node)].q = rotation;
}

void Animator::WriteHumanPose()
{
    AvatarDataSet& human = *Human();
    if (!human.workspace->m_WritePose || human.output->m_SkeletonPose == nullptr)
        return;
    human.workspace->m_WritePose = false;
    const std::vector<velkran::animation::xform>& pose = human.output->m_SkeletonPose->m_X;
    // Node 0 is the Animator's own transform, placed by root motion, not by the pose.
    const std::vector<Transform*>& transforms = human.Transforms();
    for (size_t node = 1; node < pose.size() && node < transforms.size(); ++node)
    {
        Transform* transform = transforms[node];
        if (transform == nullptr)
            continue;
        transform->SetLocalPositionWithoutNotification(pose[node].t);
        transform->SetLocalRotationWithoutNotification(NormalizeSafe(pose[node].q));
    }
}

void Animator::CreateBindings()
{
    m_AvatarDataSet->DeallocateForBindings();
    RuntimeAnimatorController* controller =
        HasBoundGraph() ? nullptr : static_cast<RuntimeAnimatorController*>(m_Controller);
    m_SetBindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    if (controller != nullptr)
        controller->AddObjectUser(m_ObjectUsers);
    // A new constant, or the avatar's end, drops what was built from it.
    if (Avatar* avatar = m_Avatar)
        avatar->AddObjectUser(m_ObjectUsers);
    if (HasBoundGraph())
    {
        // A script's graph animates what its clips animate.
        std::vector<AnimationClip*> clips;
        m_BoundGraph->GetAnimationClips(clips);
        m_GraphSetBindings = anim::CreateAnimationSetBindings(clips);
        m_SetBindings = m_GraphSetBindings;
    }
    static const anim::AnimationSetBindings s_Empty;
    const anim::AnimationSetBindings& set = m_SetBindings != nullptr ? *m_SetBindings : s_Empty;
    Transform* root = GetGameObject().QueryComponent<Transform>();
    if (root == nullptr)
        return;
    // Constant curves are dropped only where the transforms already hold their values; an optimised
    // hierarchy has no transforms to hold them.
    m_GenericBindings = anim::CreateAnimatorGenericBindings(
        set, *root, m_AllowConstantClipSamplingOptimization && m_HasTransformHierarchy, m_AvatarDataSet->constant,
        m_HasTransformHierarchy);
    const velkran::animation::ControllerBindingConstant& binding = *m_GenericBindings->controllerBindingConstant;
    PointEvaluationAtBindings(&binding);
    // The avatar output holds the bindings' values and the frame's root motion; without them nothing
    // is bound.
    if (!m_AvatarDataSet->AllocateForBindings(*binding.valuesConstant))
    {
        ErrorStringObject("The Animator could not make its avatar's records: out of memory", GetInstanceID());
        anim::DestroyAnimatorGenericBindings(m_GenericBindings);
        m_GenericBindings = nullptr;
        m_EvaluationConstant = AnimationPlayableEvaluationConstant();
        m_AvatarDataSetRefused = true;
        return;
    }
    Values() = binding.values;
}

void Animator::CreatePlayableMemory()
{
    if (HasBoundGraph())
    {
        m_EvaluationConstant.m_ApplyMotionX = m_BoundGraph->GetApplyMotionX();
        m_BoundGraph->AnimationPlayableAllocateRecursive(m_EvaluationConstant);
        m_BoundGraph->PreProcessAnimation();
        SetupGraphBehaviours();
        return;
    }
    RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return;
    if (m_ControllerPlayable == nullptr)
        m_ControllerPlayable = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    m_ControllerPlayable->SetAnimatorController(controller);
    m_ControllerPlayable->AnimationPlayableAllocateRecursive(m_EvaluationConstant);
    m_BehavioursCreated = m_ControllerPlayable->SetupStateMachineBehaviours(this);
    // Behaviours move the node's preparation to the main thread: a binding made before they came
    // (or went) is made again.
    PlayableController* playing = GetPlayableController();
    if (IsAddedToManager() && playing != nullptr && GetPlaying().GetPlayable() == m_ControllerPlayable &&
        playing->GetFrameData().m_IsMultithreadable != m_ControllerPlayable->IsMultithreadable())
    {
        Stop();
        Play(m_ControllerPlayable->Handle(), nullptr);
    }
}

bool Animator::Sample(AnimationClip& clip, float time)
{
    namespace va = velkran::animation;
    const va::ClipMuscleConstant* muscle = clip.IsLegacy() ? nullptr : clip.GetRuntimeAsset();
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (muscle == nullptr || root == nullptr || (m_StateFlags & kWritingProperties) != 0)
        return false;
    // Bindings of this clip alone: it poses what it animates whatever the controller plays, and
    // constant curves are written too (nothing else would set them).
    // Its curves named like the controller's parameters drive them in the sample.
    const va::ControllerConstant* controller = GetControllerConstant();
    anim::AnimationSetBindings* set =
        anim::CreateAnimationSetBindings({&clip}, 1, controller != nullptr ? controller->m_Values.get() : nullptr);
    if (set == nullptr)
        return false;
    anim::AnimatorGenericBindingConstant* bindings = anim::CreateAnimatorGenericBindings(*set, *root, false);
    va::ClipMemory* memory = va::CreateClipMemory(*muscle->m_Clip);
    va::ClipOutput* curves = va::CreateClipOutput(*muscle->m_Clip);
    const va::ControllerBindingConstant& binding = *bindings->controllerBindingConstant;
    velkran::ValueArray values = binding.values;
    velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*binding.valuesConstant);
    va::EvaluateClip(*muscle->m_Clip, va::ClipInput{ClipTimeAt(*muscle, time, 0.0f)}, *memory, *curves);
    AnimationNodeState output{&values, &mask, nullptr, nullptr};
    ValuesFromClip(*set->animationSet, 0, curves->m_Values.data(), uint32_t(curves->m_Values.size()), output);
    auto sampled = std::make_unique<SampledPose>();
    va::GetHumanPose(*muscle, curves->m_Values.data(), uint32_t(curves->m_Values.size()), sampled->pose);
    sampled->motion = velkran::skeleton::ToTrsX(
        va::GetClipX(*muscle, curves->m_Values.data(), uint32_t(curves->m_Values.size()), va::kMotionSlot));
    if (controller != nullptr)
    {
        if (const velkran::ValueArrayConstant* table = controller->m_Values.get())
            sampled->parameterConstant.Assign(std::span<const velkran::ValueConstant>(table->m_ValueArray));
        sampled->parameters = controller->m_DefaultValues.Values();
        const std::span<const int32_t> driven = set->animationSet->ParameterBindings();
        const auto entries = std::span<const velkran::ValueConstant>(sampled->parameterConstant->m_ValueArray);
        for (size_t i = 0; i < driven.size() && i < entries.size(); ++i)
            if (driven[i] >= 0 && size_t(driven[i]) < values.m_FloatValues.size() &&
                entries[i].m_Type == velkran::kFloatType &&
                entries[i].m_Index < sampled->parameters.m_FloatValues.size())
                sampled->parameters.m_FloatValues[entries[i].m_Index] = values.m_FloatValues[size_t(driven[i])];
    }
    m_LastSample = std::move(sampled);
    m_StateFlags |= kWritingProperties;
    anim::SetGenericTransformPropertyValues(*bindings, values, root);
    anim::SetGenericRootTransformPropertyValues(*bindings, values, *root, false);
    anim::SetGenericFloatPropertyValues(*bindings, values);
    m_StateFlags &= ~uint32_t(kWritingProperties);
    // A human avatar's bones take the clip's muscles: the clip's pose is the whole body's.
    if (Prepare() && Human() != nullptr && Human()->output->m_HumanPoseBase != nullptr &&
        Human()->output->m_HumanPose != nullptr)
    {
        AvatarDataSet& human = *Human();
        va::GetHumanPose(*muscle, curves->m_Values.data(), uint32_t(curves->m_Values.size()),
                         *human.output->m_HumanPoseBase);
        *human.output->m_HumanPose = *human.output->m_HumanPoseBase;
        human.memory->m_AvatarX = m_AvatarX;
        va::EvaluateAvatarRetarget(*human.constant, *human.input, *human.output, *human.memory, *human.workspace, true);
        va::EvaluateAvatarEnd(*human.constant, *human.input, *human.output, *human.memory, *human.workspace);
        human.workspace->m_WritePose = true;
        WriteHumanPose();
    }
    va::DestroyClipOutput(curves);
    va::DestroyClipMemory(memory);
    anim::DestroyAnimatorGenericBindings(bindings);
    anim::DestroyAnimationSetBindings(set);
    root->SendTransformChangedToModifiedTransforms();
    return true;
}

bool Animator::GetMuscleValue(uint32_t muscleId, float& value) const
{
    value = 0.0f;
    const Avatar* avatar = m_Avatar;
    if (avatar == nullptr || avatar->GetAsset() == nullptr)
        return false;
    const int index = velkran::animation::FindMuscleIndex(muscleId);
    // The first 14 curves are the motion and the root, which a generic avatar has too.
    if (index == -1 || (index >= 14 && !avatar->IsHuman()))
        return false;
    if (m_LastSample != nullptr)
        value = velkran::animation::GetMuscleCurveValue(m_LastSample->pose, m_LastSample->motion, index);
    return true;
}

bool Animator::SkeletonIndicesOfPathHashes(const uint32_t* hashes, size_t count, uint16_t* indices) const
{
    const Avatar* avatar = m_Avatar;
    const velkran::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (constant == nullptr)
        return false;
    const velkran::skeleton::Skeleton& skeleton = constant->m_AvatarSkeleton;
    // Indices are 16 bits and 0xFFFF means "not found": a larger skeleton cannot be indexed.
    if (skeleton.Count() > 0xFFFF)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const int found = velkran::skeleton::SkeletonFindNode(skeleton, hashes[i]);
        if (found < 0)
        {
            // The first stranger is marked; the entries after it are left as they were.
            indices[i] = 0xFFFF;
            return false;
        }
        indices[i] = uint16_t(found);
    }
    return true;
}

bool Animator::HasSkeletonToEvaluate() const
{
    const Avatar* avatar = m_Avatar;
    const velkran::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    return constant != nullptr && constant->m_AvatarSkeleton.Count() > 0;
}

void Animator::SetupSkeletonPose()
{
    namespace vs = velkran::skeleton;
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    m_SkeletonPose.reset();
    const Avatar* avatar = m_Avatar;
    if (m_HasTransformHierarchy || m_GenericBindings == nullptr || avatar == nullptr || avatar->GetAsset() == nullptr)
        return;
    const velkran::animation::AvatarConstant& constant = *avatar->GetAsset();
    auto pose = std::make_unique<SkeletonPoseSet>();
    pose->skeleton = constant.m_AvatarSkeleton;
    const vs::Skeleton& skeleton = pose->skeleton;
    pose->basePose = vs::CreateSkeletonPose(skeleton);
    vs::SkeletonPoseFromStored(constant.m_AvatarSkeletonPose, pose->basePose);
    // The pose a frame starts from before anything is written; the base pose where none is stored.
    pose->defaultPose = pose->basePose;
    vs::SkeletonPoseFromStored(constant.m_DefaultPose, pose->defaultPose);
    pose->local = pose->basePose;
    pose->global.resize(skeleton.Count());
    // A node's values start as its base pose.
    velkran::animation::ControllerBindingConstant& binding = *m_GenericBindings->controllerBindingConstant;
    const std::vector<velkran::animation::SkeletonTQSMap>& map = binding.skeletonTQSMap;
    if (map.size() == skeleton.Count())
        for (velkran::ValueArray* values : {&binding.values, &Values()})
            velkran::animation::ValueFromSkeletonPose(skeleton, constant.m_AvatarSkeletonPose, map.data(), *values);
    m_SkeletonPose = std::move(pose);
}

void Animator::BeginSkeletonPoseEvaluation()
{
    if (m_SkeletonPose == nullptr)
        return;
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    m_SkeletonPose->ready = false;
    FollowObjectWithoutRootMotion();
}

void Animator::FollowObjectWithoutRootMotion()
{
    // Without root motion the avatar stands where the object stands, wherever a script put it; the
    // skin jobs read the copy, never the transform.
    const Transform* transform = m_EvaluationConstant.m_GenericRootMotion || GetGameObjectPtr() == nullptr
                                     ? nullptr
                                     : GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    m_AvatarX.t = transform->GetPosition();
    m_AvatarX.q = NormalizeSafe(transform->GetRotation());
}

void Animator::WriteSkeletonPose()
{
    if (m_SkeletonPose == nullptr)
        return;
    // Skin jobs of the last frame may still read the pose.
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    FollowObjectWithoutRootMotion();
    SkeletonPoseSet& pose = *m_SkeletonPose;
    static const std::vector<velkran::animation::SkeletonTQSMap> s_NoSlots;
    const std::vector<velkran::animation::SkeletonTQSMap>& map =
        m_GenericBindings != nullptr ? m_GenericBindings->controllerBindingConstant->skeletonTQSMap : s_NoSlots;
    for (size_t node = 0; node < pose.local.m_X.size(); ++node)
    {
        velkran::animation::xform& x = pose.local.m_X[node];
        x = pose.basePose.m_X[node];
        if (node >= map.size())
            continue;
        const velkran::animation::SkeletonTQSMap& slots = map[node];
        if (slots.m_TIndex >= 0 && size_t(slots.m_TIndex) < Values().m_PositionValues.size())
            x.t = Values().m_PositionValues[size_t(slots.m_TIndex)];
        if (slots.m_QIndex >= 0 && size_t(slots.m_QIndex) < Values().m_QuaternionValues.size())
            x.q = Values().m_QuaternionValues[size_t(slots.m_QIndex)];
        if (slots.m_SIndex >= 0 && size_t(slots.m_SIndex) < Values().m_ScaleValues.size())
            x.s = Values().m_ScaleValues[size_t(slots.m_SIndex)];
    }
    // A human body's bones stand as the avatar's last evaluation left them.
    const velkran::skeleton::SkeletonPoseX* body = Human() != nullptr ? Human()->output->m_SkeletonPose : nullptr;
    if (body != nullptr)
        for (size_t node = 1; node < body->m_X.size() && node < pose.local.m_X.size(); ++node)
        {
            pose.local.m_X[node].t = body->m_X[node].t;
            pose.local.m_X[node].q = NormalizeSafe(body->m_X[node].q);
        }
    // The skeleton stands where the avatar transform stands (moved by root motion).
    if (!pose.local.m_X.empty())
        pose.local.m_X[0] = m_AvatarX;
    velkran::skeleton::SkeletonPoseComputeGlobalAffine(pose.skeleton, pose.local, pose.global);
    if (m_AvatarBindingConstant != nullptr)
        anim::SetExposedSkeletonTransforms(*m_AvatarBindingConstant, pose.skeleton, pose.local, pose.global);
    pose.ready = true;
}

const math::AffinePose* Animator::GetGlobalSpaceSkeletonPose(math::AffinePose*& temporary, int node,
                                                             Quaternionf& rotation) const
{
    temporary = nullptr;
    const SkeletonPoseSet* pose = m_SkeletonPose.get();
    if (pose == nullptr)
        return nullptr;
    if (pose->ready)
    {
        rotation = velkran::skeleton::SkeletonGetGlobalRotation(pose->skeleton, pose->local, node);
        return &pose->global;
    }
    // Not written since the evaluation began: the default pose at the avatar transform.
    velkran::skeleton::SkeletonPoseX local = pose->defaultPose;
    if (!local.m_X.empty())
        local.m_X[0] = m_AvatarX;
    temporary = TAVLO_NEW(math::AffinePose, kMemAnimation)();
    velkran::skeleton::SkeletonPoseComputeGlobalAffine(pose->skeleton, local, *temporary);
    rotation = velkran::skeleton::SkeletonGetGlobalRotation(pose->skeleton, local, node);
    return temporary;
}

void Animator::FreeGlobalSpaceSkeletonPose(math::AffinePose* pose)
{
    if (pose != nullptr)
        TAVLO_DELETE(pose, kMemAnimation);
}

void Animator::SetEventCallback(EventCallback callback, void* receiver, bool add)
{
    const auto found = std::find(m_EventReceivers.begin(), m_EventReceivers.end(), std::make_pair(callback, receiver));
    if (add && found == m_EventReceivers.end())
        m_EventReceivers.emplace_back(callback, receiver);
    else if (!add && found != m_EventReceivers.end())
        m_EventReceivers.erase(found);
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    ClearObject();
}

void Animator::ClearObject()
{
    if ((m_StateFlags & kWritingProperties) != 0)
        return;
    // Receivers take themselves off the list while they are told; an Animator cleared already
    // (deactivated, then destroyed) tells them once.
    if (m_AvatarInitialized || m_GenericBindings != nullptr)
    {
        const std::vector<std::pair<EventCallback, void*>> receivers = m_EventReceivers;
        for (const auto& [callback, receiver] : receivers)
            callback(receiver, 3);
    }
    m_AvatarInitialized = false;
    m_AvatarDataSetRefused = false;
    m_AvatarDataSet.reset();
    m_BonesPose.reset();
    ReleaseBindingRecords();
    m_EvaluationConstant = AnimationPlayableEvaluationConstant();
    m_AvatarX = velkran::animation::xform();
    ResetRootMotionResults();
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetAnimatorController(nullptr);
        m_ControllerPlayable->CleanupStateMachineBehaviours();
    }
    // The script graph's controller nodes this Animator gave behaviours to: those still alive.
    std::vector<HPlayable> nodes;
    nodes.swap(m_BehaviourNodes);
    for (const HPlayable& handle : nodes)
    {
        Playable* node = handle.IsValid() ? handle.GetPlayable() : nullptr;
        AnimationPlayable* animation = node != nullptr ? node->AsAnimationPlayable() : nullptr;
        if (AnimatorControllerPlayable* controller = animation != nullptr ? animation->AsControllerPlayable() : nullptr)
            controller->CleanupStateMachineBehaviours();
    }
    m_BehavioursCreated = false;
    if (!IsAddedToManager())
        Stop();
    m_ObjectUsers.Clear();
}

AnimationPlayable* Animator::PlayedScriptGraph() const
{
    const HPlayable& playing = GetPlaying();
    Playable* root = playing.IsValid() ? playing.GetPlayable() : nullptr;
    while (root != nullptr && root->GetAnimationNode() == nullptr)
        root = root->GetInputs().empty() ? nullptr : root->GetInputs()[0].input;
    AnimationPlayable* node = root != nullptr ? root->GetAnimationNode() : nullptr;
    return node == m_ControllerPlayable ? nullptr : node;
}

bool Animator::PlaysBoundGraph() const
{
    return HasBoundGraph() && GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() &&
           PlayedScriptGraph() == m_BoundGraph;
}

void Animator::ReleaseBoundGraph()
{
    auto& owners = ScriptGraphOwners();
    const auto owner = owners.find(m_BoundGraph);
    if (owner != owners.end() && owner->second == this)
        owners.erase(owner);
}

void Animator::BindPlayedScriptGraph()
{
    AnimationPlayable* played = PlayedScriptGraph();
    // A graph another Animator still plays is not shared: both would lay out and evaluate the same
    // nodes. This one plays nothing of it until the other lets go, and says so once.
    // The usual Animator plays its own controller: no owner to look up.
    const auto owner = played != nullptr ? ScriptGraphOwners().find(played) : ScriptGraphOwners().end();
    if (owner != ScriptGraphOwners().end() && owner->second != this && owner->second->PlaysBoundGraph())
    {
        const bool newly = m_RefusedGraph != played;
        if (newly)
            ErrorStringObject(
                Format("Animator on '%s' cannot play a graph that another Animator plays already", GetName()).c_str(),
                GetInstanceID());
        m_RefusedGraph = played;
        if (m_BoundGraph != nullptr)
        {
            ReleaseBoundGraph();
            m_BoundGraph = nullptr;
            m_BoundGraphHandle = HPlayable();
        }
        if (newly || IsInitialized())
            ClearObject();
        return;
    }
    m_RefusedGraph = nullptr;
    const bool wasBound = m_BoundGraph != nullptr;
    if (played == nullptr && !wasBound)
        return;
    // The node bound may be gone (its handle reads invalid): it is never asked then.
    if (played == m_BoundGraph && HasBoundGraph() && !m_BoundGraph->ComputeNeedsBindingRebuilded())
        return;
    ReleaseBoundGraph();
    m_BoundGraph = played;
    m_BoundGraphHandle = played != nullptr ? played->Handle() : HPlayable();
    if (played != nullptr)
        ScriptGraphOwners()[played] = this;
    ClearObject();
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        CreateObject();
}

float Animator::GetGraphDeltaTime() const
{
    if (HasBoundGraph())
    {
        const PlayableController* playing = GetPlayableController();
        return playing != nullptr ? float(playing->GetFrameData().m_Time - playing->GetFrameData().m_LastTime) : 0.0f;
    }
    return m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetLastDeltaTime() : 0.0f;
}

bool Animator::Prepare()
{
    // Nothing binds, not even the controller, while it plays a graph it was refused.
    if (m_RefusedGraph != nullptr && PlayedScriptGraph() == m_RefusedGraph)
        return false;
    if (!IsInitialized() && !m_AvatarDataSetRefused && (m_StateFlags & kWritingProperties) == 0 &&
        GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        CreateObject();
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->m_Speed = m_Speed;
    return IsInitialized();
}

void Animator::PrepareRootMotion()
{
    // Asked once a frame, on the main thread, before the evaluation.
    m_HandlesAnimatorMove = SupportsOnAnimatorMove();
    m_EvaluationConstant.m_GenericRootMotion =
        IsInitialized() &&
        (m_ApplyRootMotion || m_HandlesAnimatorMove ||
         (m_EvaluationConstant.m_AnimationSet != nullptr && m_EvaluationConstant.m_AnimationSet->m_HasMotion));
    m_EvaluationConstant.m_LinearVelocityBlending = m_LinearVelocityBlending;
    m_EvaluationConstant.m_TargetIndex = m_TargetIndex;
    m_EvaluationConstant.m_TargetTime = m_TargetTime;
}

void Animator::AddToManager()
{
    if (!Prepare() || m_ControllerPlayable == nullptr)
        return;
    // Playing again after a rebind binds the controller's node anew.
    if (GetPlayableController() == nullptr || GetPlaying().GetPlayable() != m_ControllerPlayable)
        Play(m_ControllerPlayable->Handle(), nullptr);
    SyncPlayStateToCulling();
}

void Animator::RemoveFromManager()
{
    Stop();
}

void Animator::GetStages(std::vector<StageDesc>& stages)
{
    const bool fixed = m_UpdateMode == kUpdateWithPhysics;
    stages.push_back(StageDesc{&Animator::BatchedFKPass, fixed ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin});
    stages.push_back(
        StageDesc{&Animator::BatchedIKPass, fixed ? kDirectorFixedUpdatePostPhysics : kDirectorUpdateAnimationEnd});
}

void Animator::SetPrepareStage()
{
    if (GetPlayableController() != nullptr)
        GetPlayableController()->SetPrepareStage(m_UpdateMode == kUpdateWithPhysics ? kDirectorFixedUpdate
                                                                                    : kDirectorUpdateAnimationBegin);
}

DirectorUpdateMode Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kUpdateWithUnscaledTime ? kDirectorUpdateModeUnscaledGameTime : kDirectorUpdateModeGameTime;
}

void Animator::ProcessAnimationsStep()
{
    if (!IsInitialized())
        return;
    const bool motion = m_EvaluationConstant.m_GenericRootMotion;
    // The graph's root state is the avatar output (a generic avatar's has no human poses).
    velkran::animation::AvatarOutput& avatar = *m_AvatarDataSet->output;
    AnimationNodeState output{avatar.m_Values, avatar.m_ValuesMask, motion ? avatar.m_MotionOutput : nullptr,
                              avatar.m_HumanPose};
    bool applyFootIK = false;
    output.m_ApplyFootIK = &applyFootIK;
    if (!m_LayersAffectMassCenter)
        output.m_HumanPoseBase = avatar.m_HumanPoseBase;
    AnimationPlayableEvaluateBegin(output);
    if (HasBoundGraph())
        m_BoundGraph->ProcessAnimation(m_EvaluationConstant, output);
    else if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->ProcessAnimation(m_EvaluationConstant, output);
    // The IK pass plants the feet when a clip that played asked for it.
    m_AvatarDataSet->input->m_ApplyFootIK = applyFootIK;
    AnimationPlayableEvaluateEnd(m_EvaluationConstant, output, GetGraphDeltaTime());
    // The events are taken here, on the evaluation's thread: the main thread then looks at the
    // Animator's own list only, and finds it empty on most frames.
    m_GraphEventInfos.clear();
    if (HasBoundGraph())
        m_BoundGraph->PrepareAnimationEvents(1.0f, m_GraphEventInfos);
    else if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->TakeEventInfos(m_GraphEventInfos);
    if (Human() != nullptr && motion)
    {
        // The target is in the human's own proportions, like the pose.
        Motion().m_TargetX.t = Motion().m_TargetX.t * GetHumanScale();
        CorrectMotionByFeetPivot();
    }
    if (motion)
        TargetMatch();
    m_MatchInterrupted = false;
    ComputeRootMotionResults();
}

void Animator::CorrectMotionByFeetPivot()
{
    AvatarDataSet& human = *Human();
    // The graph wrote its motion into the output, where the step corrects it.
    human.memory->m_AvatarX = m_AvatarX;
    velkran::animation::EvaluateAvatarDX(*human.constant, *human.input, *human.memory, *human.workspace, *human.output);
}

void Animator::ResetRootMotionResults()
{
    m_DeltaPosition = m_Velocity = m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf::identity();
}

void Animator::ComputeRootMotionResults()
{
    namespace va = velkran::animation;
    ResetRootMotionResults();
    if (!m_EvaluationConstant.m_GenericRootMotion)
        return;
    const Quaternionf rotation = NormalizeSafe(m_AvatarX.q);
    const Vector3f& scale = m_AvatarX.s;
    m_DeltaPosition = RotateVectorByQuat(rotation, Scale(va::MotionOutputGetDeltaPosition(Motion()), scale));
    m_DeltaRotation = NormalizeSafe(va::MotionOutputGetDeltaRotation(Motion()));
    m_Velocity = RotateVectorByQuat(rotation, Scale(Motion().m_Velocity, scale));
    m_AngularVelocity = RotateVectorByQuat(rotation, Motion().m_AngularVelocity);
    // The avatar moves by the step's motion in its own frame.
    m_AvatarX = va::Compose(m_AvatarX, va::MotionOutputGetDeltaTransform(Motion()));
    m_AvatarX.q = NormalizeSafe(m_AvatarX.q);
    m_TargetPosition = m_AvatarX.t + RotateVectorByQuat(m_AvatarX.q, Scale(Motion().m_TargetX.t, m_AvatarX.s));
    m_TargetRotation = NormalizeSafe(m_AvatarX.q * Motion().m_TargetX.q);
    m_PivotPosition = m_AvatarX.t;
}

void Animator::PrefetchForMainThreadPass() const
{
    __builtin_prefetch(&m_StateFlags);
    __builtin_prefetch(&m_GenericBindings);
    __builtin_prefetch(&m_ControllerPlayable);
    __builtin_prefetch(&m_AvatarDataSet);
    __builtin_prefetch(&m_SkeletonPose);
    __builtin_prefetch(&m_Recorder);
}

void Animator::PrefetchAhead(const std::vector<Animator*>& animators, size_t index)
{
    constexpr size_t kAhead = 4;
    if (index + kAhead < animators.size())
        animators[index + kAhead]->PrefetchForMainThreadPass();
}

void Animator::ProcessAnimationsJob(void* userData, unsigned index)
{
    (*static_cast<std::vector<Animator*>*>(userData))[index]->ProcessAnimationsStep();
}

void Animator::BatchedFKPass(std::vector<DirectorJob>& jobs)
{
    std::vector<Animator*> animators;
    animators.reserve(jobs.size());
    for (const DirectorJob& job : jobs)
    {
        Animator* animator = static_cast<Animator*>(job.m_Player);
        // A script's graph is bound here, once a frame before it is evaluated, never between the
        // evaluation and the write.
        if (job.m_Playable != nullptr && animator->GetEnabled())
            animator->BindPlayedScriptGraph();
        if (job.m_Playable == nullptr || !animator->GetEnabled() || !animator->Prepare())
            continue;
        // Paused while unseen: only a pending first evaluation runs.
        if (animator->IsCulledAndPaused() && !animator->IsFirstEvaluation())
            continue;
        animator->PrepareRootMotion();
        animator->BeginSkeletonPoseEvaluation();
        if (animator->IsPlayingBack())
            animator->StepPlayback();
        animators.push_back(animator);
    }
    if (animators.empty())
        return;
    RunSharedIndexRun(&Animator::ProcessAnimationsJob, &animators, int(animators.size()), kMinimumAnimatorsPerJob,
                      kHighJobPriority);
    // No object may be destroyed at once while event scripts run.
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PrefetchAhead(animators, i);
        Animator* animator = animators[i];
        if (animator->IsInitialized())
            animator->FireAnimationEvents();
        if (animator->IsInitialized())
            animator->FireBehaviours(velkran::statemachine::kStateEnter | velkran::statemachine::kStateExit |
                                     velkran::statemachine::kStateUpdate);
    }
    SetExecutionRestrictions(previous);
    const PlayableController* clock = jobs.front().m_PlayableController;
    const float frameDelta =
        clock != nullptr ? float(clock->GetFrameData().m_Time - clock->GetFrameData().m_LastTime) : 0.0f;
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PrefetchAhead(animators, i);
        Animator* animator = animators[i];
        animator->EndEvaluation();
        // Unseen animators are not written, where the flag is kept otherwise.
        if (!animator->m_Visible && animator->IsInitialized())
            animator->UpdateFirstEvaluation(frameDelta);
    }
}

void Animator::EndEvaluation()
{
    if (!IsInitialized())
        return;
    ApplyOnAnimatorMove();
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->ClearFirstEvaluationFlag();
    // A script's graph: every controller node it holds leaves its first evaluation too (the move
    // callback may have rewired it, so it is collected now).
    if (!PlaysOwnNodeOnly() && IsInitialized())
    {
        CollectControllerPlayables(m_ControllerPlayables);
        for (AnimatorControllerPlayable* node : m_ControllerPlayables)
            node->ClearFirstEvaluationFlag();
    }
}

bool Animator::PlaysOwnNodeOnly() const
{
    const Playable* root = GetPlaying().GetPlayable();
    return !HasBoundGraph() && (root == nullptr || root == m_ControllerPlayable);
}

void Animator::ApplyOnAnimatorMove()
{
    m_StateFlags |= kInAnimatorMove;
    if (IsPlayingBack())
    {
        // Played back, the object stands where it was recorded; no script moves it.
        if (m_ApplyRootMotion && GetGameObjectPtr() != nullptr)
        {
            if (Transform* transform = GetGameObject().QueryComponent<Transform>())
                transform->SetPositionAndRotation(m_AvatarX.t, NormalizeSafe(m_AvatarX.q));
        }
        m_StateFlags &= ~uint32_t(kInAnimatorMove);
        return;
    }
    // A script that takes the move is left to apply it (ApplyBuiltinRootMotion does, when called).
    const bool sent = m_HandlesAnimatorMove && SupportsOnAnimatorMove();
    if (sent)
    {
        MessageData none;
        GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorMove, none);
    }
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    const bool behaviourMoved = IsInitialized() && FireBehaviours(velkran::statemachine::kStateMove);
    SetExecutionRestrictions(previous);
    // A script or behaviour may have cleared the Animator, or taken its game object away.
    if (IsInitialized() && GetGameObjectPtr() != nullptr)
    {
        if (!sent && !behaviourMoved && m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        // Whatever moved the object, the next evaluation with root motion starts from where it
        // stands (without root motion the avatar transform is the object's, asked when read).
        const Transform* transform =
            m_EvaluationConstant.m_GenericRootMotion ? GetGameObject().QueryComponent<Transform>() : nullptr;
        if (transform != nullptr)
        {
            m_AvatarX.t = transform->GetPosition();
            m_AvatarX.q = NormalizeSafe(transform->GetRotation());
        }
    }
    m_StateFlags &= ~uint32_t(kInAnimatorMove);
}

void Animator::ApplyBuiltinRootMotion()
{
    if ((m_StateFlags & kInAnimatorMove) == 0 || GetGameObjectPtr() == nullptr)
        return;
    RootMotionData motion;
    motion.m_DeltaPosition = m_DeltaPosition;
    motion.m_TargetRotation = GetAvatarRotation();
    motion.m_GravityWeight = GetGravityWeight();
    MessageData data;
    data.SetData(&motion, GetBuiltinTypeRecord("RootMotionData"));
    GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorMoveBuiltin, data);
    if (!IsInitialized() || motion.m_DidApply)
        return;
    // Standing still, the object is not touched even where its animation holds it in place.
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    if (m_Velocity == zero && m_AngularVelocity == zero)
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        transform->SetPositionAndRotation(m_AvatarX.t, motion.m_TargetRotation);
}

bool Animator::SupportsOnAnimatorMove()
{
    return WillHandleMessageCached(m_AnimatorMoveAnswer, MessageIdentifier::kAnimatorMove);
}

bool Animator::WillHandleMessageCached(CachedMessageAnswer& cache, const MessageIdentifier& message)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || message.messageID < 0)
        return false;
    if (cache.version != gameObject->GetMessageVersion())
    {
        cache.handles = gameObject->WillHandleMessage(message);
        cache.version = gameObject->GetMessageVersion();
    }
    return cache.handles;
}

Vector3f Animator::GetAvatarPosition() const
{
    if (!IsInitialized())
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Transform* transform = m_EvaluationConstant.m_GenericRootMotion || GetGameObjectPtr() == nullptr
                                     ? nullptr
                                     : GetGameObject().QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : m_AvatarX.t;
}

Quaternionf Animator::GetAvatarRotation() const
{
    if (!IsInitialized())
        return Quaternionf::identity();
    const Transform* transform = m_EvaluationConstant.m_GenericRootMotion || GetGameObjectPtr() == nullptr
                                     ? nullptr
                                     : GetGameObject().QueryComponent<Transform>();
    return NormalizeSafe(transform != nullptr ? transform->GetRotation() : m_AvatarX.q);
}

void Animator::SetAvatarPosition(const Vector3f& position)
{
    if (IsInitialized())
        m_AvatarX.t = position;
}

void Animator::SetAvatarRotation(const Quaternionf& rotation)
{
    if (IsInitialized())
        m_AvatarX.q = rotation;
}

void Animator::SetAvatarScale(const Vector3f& scale)
{
    if (IsInitialized())
        m_AvatarX.s = scale;
}

Transform* Animator::GetAvatarRoot() const
{
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    const Avatar* avatar = m_Avatar;
    const velkran::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (own == nullptr || constant == nullptr)
        return own;
    // The skeleton's root may sit below the Animator's object; without a match the Animator's own.
    Transform* found =
        FindAvatarRoot(&constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray, *own, m_HasTransformHierarchy);
    return found != nullptr ? found : own;
}

bool Animator::IsRootTranslationOrRotationControllerByCurves() const
{
    if (m_GenericBindings == nullptr)
        return false;
    const Transform* root = GetAvatarRoot();
    for (const BoundCurve& curve : m_GenericBindings->transformBindings)
    {
        if (curve.targetObject == root && root != nullptr &&
            (curve.kind == kBindPosition || curve.kind == kBindRotation || curve.kind == kBindEulerRotation))
            return true;
    }
    return false;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (!IsInitialized())
        return;
    m_LayersAffectMassCenter = value;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->input->m_LayersAffectMassCenter = value;
}

void Animator::SetFeetPivotActive(float value)
{
    if (!IsInitialized())
        return;
    m_FeetPivotActive = value;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->input->m_FeetPivotActive = value;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (!IsInitialized())
        return;
    m_StabilizeFeet = value;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->input->m_StabilizeFeet = value;
}

float Animator::GetGravityWeight() const
{
    return IsInitialized() && m_EvaluationConstant.m_GenericRootMotion ? Motion().m_GravityWeight : 0.0f;
}

void Animator::SetupGraphBehaviours()
{
    CollectControllerPlayables(m_ControllerPlayables);
    bool created = false;
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
    {
        if (node == m_ControllerPlayable)
            continue;
        // A rebuild the node waits for sets them up for this Animator once it ran.
        if (!node->IsInitialized())
        {
            node->SetupStateMachineBehaviours(this);
            continue;
        }
        const HPlayable handle = node->Handle();
        const auto known = std::find_if(m_BehaviourNodes.begin(), m_BehaviourNodes.end(),
                                        [&](const HPlayable& kept)
                                        { return kept.m_Node == handle.m_Node && kept.m_Version == handle.m_Version; });
        if (known != m_BehaviourNodes.end())
            continue;
        // Another Animator's clones stay its own to clean up.
        const bool had = node->HasStateMachineBehaviour();
        if (had && node->GetBehaviourPlayer().GetOwner() != this)
            continue;
        // Nodes freed meanwhile cleaned up after themselves: a graph remade often keeps no trace of them.
        std::erase_if(m_BehaviourNodes, [](const HPlayable& kept) { return !kept.IsValid(); });
        m_BehaviourNodes.push_back(handle);
        if (!had)
            node->SetupStateMachineBehaviours(this);
        created = created || node->HasStateMachineBehaviour();
    }
    if (!created)
        return;
    m_BehavioursCreated = true;
    // Behaviours move the graph's preparation to the main thread: a binding made before is made again.
    PlayableController* playing = GetPlayableController();
    const HPlayable root = GetPlaying();
    if (IsAddedToManager() && playing != nullptr && root.IsValid() && playing->GetFrameData().m_IsMultithreadable)
    {
        Stop();
        Play(root, nullptr);
    }
}

bool Animator::FireBehaviours(uint32_t messages)
{
    // The usual graph: the own node alone, no walk, no copy.
    if (PlaysOwnNodeOnly())
        return m_BehavioursCreated && m_ControllerPlayable != nullptr && m_ControllerPlayable->FireBehaviours(messages);
    // A script's graph has no version to tell that it changed, and scripts run between two calls
    // (the events, OnAnimatorMove, the IK callbacks, the behaviours themselves) and may rewire it:
    // it is walked again, and a controller node met for the first time gets its behaviours.
    SetupGraphBehaviours();
    if (!m_BehavioursCreated)
        return false;
    // Callbacks may change the graph: fire the nodes it held when the call began. A callback that
    // fires again (a script updating the Animator) walks a list of its own.
    std::vector<AnimatorControllerPlayable*> nested;
    std::vector<AnimatorControllerPlayable*>& nodes = m_FiringDepth == 0 ? m_FiringNodes : nested;
    nodes.assign(m_ControllerPlayables.begin(), m_ControllerPlayables.end());
    ++m_FiringDepth;
    bool handled = false;
    for (AnimatorControllerPlayable* node : nodes)
    {
        if (!IsInitialized())
            break;
        handled = node->FireBehaviours(messages) || handled;
    }
    --m_FiringDepth;
    return handled;
}

void Animator::CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& nodes) const
{
    nodes.clear();
    Playable* root = GetPlaying().GetPlayable();
    if (root == nullptr)
        return;
    // The usual graph: the Animator's own controller node alone.
    AnimationPlayable* rootAnimation = root->AsAnimationPlayable();
    if (AnimatorControllerPlayable* controller =
            rootAnimation != nullptr ? rootAnimation->AsControllerPlayable() : nullptr)
    {
        nodes.push_back(controller);
        return;
    }
    // Kept lists: the walk runs up to three times a frame and holds no callback, so none nests.
    std::vector<Playable*>& pending = m_WalkPending;
    std::vector<Playable*>& seen = m_WalkSeen;
    pending.assign(1, root);
    seen.clear();
    while (!pending.empty())
    {
        Playable* node = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), node) != seen.end())
            continue;
        seen.push_back(node);
        if (AnimationPlayable* animation = node->AsAnimationPlayable())
            if (AnimatorControllerPlayable* controller = animation->AsControllerPlayable())
            {
                // Its own nodes are its layers' clips: none of them is a controller.
                nodes.push_back(controller);
                continue;
            }
        const std::vector<Playable::InputPort>& inputs = node->GetInputs();
        for (auto input = inputs.rbegin(); input != inputs.rend(); ++input)
            if (input->input != nullptr)
                pending.push_back(input->input);
    }
}

AnimatorControllerPlayable* Animator::GetFirstControllerPlayable() const
{
    CollectControllerPlayables(m_ControllerPlayables);
    return m_ControllerPlayables.empty() ? nullptr : m_ControllerPlayables.front();
}

int Animator::GetLayerCount() const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr ? node->GetLayerCount() : 0;
}

float Animator::GetLayerWeight(int layer) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr ? node->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int layer, float weight)
{
    CollectControllerPlayables(m_ControllerPlayables);
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
        node->SetLayerWeight(layer, weight);
}

bool Animator::IsInTransition(int layer) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->IsInTransition(layer);
}

void Animator::GotoState(int layer, int stateHash, float normalizedTime, float transitionDuration, float transitionTime)
{
    GotoStateOnEveryNode(layer, stateHash, normalizedTime, transitionDuration, transitionTime, false);
}

void Animator::GotoStateInFixedTime(int layer, int stateHash, float fixedTime, float transitionDuration,
                                    float transitionTime)
{
    GotoStateOnEveryNode(layer, stateHash, fixedTime, transitionDuration, transitionTime, true);
}

void Animator::GotoStateOnEveryNode(int layer, int stateHash, float time, float transitionDuration,
                                    float transitionTime, bool fixedTime)
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    CollectControllerPlayables(m_ControllerPlayables);
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
    {
        if (fixedTime)
            node->GotoStateInFixedTime(layer, stateHash, time, transitionDuration, transitionTime);
        else
            node->GotoState(layer, stateHash, time, transitionDuration, transitionTime);
    }
}

bool Animator::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->GetAnimatorStateInfo(layer, which, info);
}

std::string Animator::GetAnimatorStateName(int layer, bool current) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr ? node->GetAnimatorStateName(layer, current) : std::string();
}

std::string Animator::ResolveHash(int id) const
{
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->ResolveHash(id)
                                                                     : std::string();
}

bool Animator::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->GetAnimatorTransitionInfo(layer, info);
}

void Animator::FireAnimationEvents()
{
    if ((m_StateFlags & kFiringEvents) != 0 || m_GraphEventInfos.empty())
        return;
    m_StateFlags |= kFiringEvents;
    // The bit keeps a callback from firing again: nothing else touches this list meanwhile.
    std::vector<AnimationClipEventInfo>& infos = m_FiringEventInfos;
    infos.clear();
    infos.swap(m_GraphEventInfos);
    if (!m_FireEvents)
        infos.clear();
    // A script may clear the Animator (change its controller, say) from inside an event.
    for (const AnimationClipEventInfo& info : infos)
    {
        if (!IsInitialized())
            break;
        if (info.clip != nullptr)
            info.clip->FireAnimationEvents(info.previousTime, info.time, *this, &info.stateInfo, &info.clipInfo,
                                           std::signbit(info.speed));
    }
    infos.clear();
    m_StateFlags &= ~uint32_t(kFiringEvents);
}

void Animator::BatchedIKPass(std::vector<DirectorJob>& jobs)
{
    std::vector<Animator*> animators, humans;
    animators.reserve(jobs.size());
    for (const DirectorJob& job : jobs)
    {
        Animator* animator = static_cast<Animator*>(job.m_Player);
        // Unseen animators are neither retargeted nor written.
        if (!animator->GetEnabled() || !animator->m_Visible || !animator->Prepare())
            continue;
        animators.push_back(animator);
        if (animator->Human() != nullptr)
            humans.push_back(animator);
    }
    if (!humans.empty())
        IKPass(humans);
    WriteTransformsOnWorkers(animators);
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    // A callback of an earlier Animator may have cleared this one.
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PrefetchAhead(animators, i);
        Animator* animator = animators[i];
        if (animator->IsInitialized())
            animator->WriteProperties();
        animator->m_TransformsWritten = false;
        animator->m_PendingChangesForgotten = false;
        animator->m_WriteRoot = nullptr;
    }
    SetExecutionRestrictions(previous);
}

namespace
{
// An Animator of the write batch and its root, asked once a frame.
struct WriteTarget
{
    Animator* animator;
    Transform* root;
};
} // namespace

void Animator::WriteJob(void* userData, unsigned index)
{
    const WriteTarget& target = (*static_cast<std::vector<WriteTarget>*>(userData))[index];
    target.animator->WriteStep(*target.root);
}

void Animator::WriteStep(Transform& root)
{
    if (!IsInitialized() || m_GenericBindings == nullptr)
        return;
    // A bound transform moved out of the hierarchy since binding is left to the main thread.
    const TransformHierarchy* own = root.GetTransformAccess().hierarchy;
    for (const BoundCurve& curve : m_GenericBindings->transformBindings)
    {
        const Transform* transform = static_cast<const Transform*>(curve.targetObject);
        if (transform != nullptr && transform->GetTransformAccess().hierarchy != own)
            return;
    }
    // The root after the others, as on the main thread: no script runs between the two here.
    TavloEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindings, Values(), &root);
    TavloEngine::Animation::SetGenericRootTransformPropertyValues(*m_GenericBindings, Values(), root,
                                                                  m_ApplyRootMotion);
    m_TransformsWritten = true;
    // The delivery's walk over the hierarchy is done here when it would reach no one, so that the
    // main thread touches only the Animator; anything written after it is delivered there.
    m_PendingChangesForgotten = WritesTransformCurvesOnly() && root.ForgetPendingChangesOfUnheardSubtree();
}

bool Animator::WritesTransformCurvesOnly() const
{
    return m_GenericBindings->genericBindings.empty() && m_GenericBindings->genericPPtrBindings.empty() &&
           Human() == nullptr && m_SkeletonPose == nullptr;
}

void Animator::WriteTransformsOnWorkers(const std::vector<Animator*>& animators)
{
    if (!JobQueueCreated() || animators.empty())
        return;
    // Unnotified writes touch their hierarchy's change bits: two Animators of one hierarchy (one
    // nested in the other) are written on the main thread, in order.
    struct Entry
    {
        const TransformHierarchy* hierarchy;
        WriteTarget target;
    };
    std::vector<Entry> byHierarchy;
    byHierarchy.reserve(animators.size());
    for (Animator* animator : animators)
    {
        Transform* root = animator->IsInitialized() && animator->m_GenericBindings != nullptr
                              ? animator->GetGameObject().QueryComponent<Transform>()
                              : nullptr;
        animator->m_WriteRoot = root;
        if (root != nullptr)
            byHierarchy.push_back(Entry{root->GetTransformAccess().hierarchy, WriteTarget{animator, root}});
    }
    std::sort(byHierarchy.begin(), byHierarchy.end(),
              [](const Entry& a, const Entry& b) { return std::less<const void*>()(a.hierarchy, b.hierarchy); });
    std::vector<WriteTarget> alone;
    alone.reserve(byHierarchy.size());
    for (size_t i = 0; i < byHierarchy.size(); ++i)
    {
        const bool shared = (i > 0 && byHierarchy[i - 1].hierarchy == byHierarchy[i].hierarchy) ||
                            (i + 1 < byHierarchy.size() && byHierarchy[i + 1].hierarchy == byHierarchy[i].hierarchy);
        if (!shared)
            alone.push_back(byHierarchy[i].target);
    }
    if (alone.empty())
        return;
    RunSharedIndexRun(&Animator::WriteJob, &alone, int(alone.size()), kMinimumAnimatorsPerJob, kHighJobPriority);
}

void Animator::WriteProperties()
{
    if (m_GenericBindings == nullptr)
        return;
    m_StateFlags |= kWritingProperties;
    // Every value is written first; the hierarchy hears of the changes once, after them. Applied root
    // motion places the root itself: its own position and rotation curves stay unwritten.
    // The write pass found the root already; no script ran since.
    Transform* hierarchy = m_WriteRoot != nullptr ? m_WriteRoot : GetGameObject().QueryComponent<Transform>();
    m_WriteRoot = nullptr;
    // What the write job forgot stays forgotten only while nothing below writes a transform.
    const bool onlyQueue = m_TransformsWritten && m_PendingChangesForgotten && WritesTransformCurvesOnly();
    m_PendingChangesForgotten = false;
    if (!m_TransformsWritten)
    {
        TavloEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindings, Values(), hierarchy);
        if (hierarchy != nullptr)
            TavloEngine::Animation::SetGenericRootTransformPropertyValues(*m_GenericBindings, Values(), *hierarchy,
                                                                          m_ApplyRootMotion);
    }
    m_TransformsWritten = false;
    TavloEngine::Animation::SetGenericFloatPropertyValues(*m_GenericBindings, Values());
    TavloEngine::Animation::SetGenericPPtrPropertyValues(*m_GenericBindings, Values());
    RecordFrame();
    if (Human() != nullptr)
        WriteHumanPose();
    WriteSkeletonPose();
    UpdateFirstEvaluation(Human() != nullptr ? Human()->input->m_DeltaTime : GetGraphDeltaTime());
    if (hierarchy != nullptr && onlyQueue)
        hierarchy->QueueChangedBlock();
    else if (hierarchy != nullptr && m_HasTransformHierarchy)
        TavloEngine::Animation::SetTransformPropertyApplyMainThread(
            *hierarchy, m_GenericBindings, m_AvatarDataSet != nullptr ? m_AvatarDataSet->bones : nullptr);
    else if (hierarchy != nullptr)
        TavloEngine::Animation::SetFlattenedSkeletonTransformsMainThread(*hierarchy, m_AvatarBindingConstant);
    m_StateFlags &= ~uint32_t(kWritingProperties);
}

void Animator::WriteDefaultValuesNoDirty()
{
    if (!IsInitialized() || m_GenericBindings->controllerBindingConstant == nullptr)
        return;
    Transform* root = GetGameObject().QueryComponent<Transform>();
    // The float and reference targets keep what the last evaluation gave them.
    TavloEngine::Animation::SetGenericFloatPropertyValues(*m_GenericBindings, Values());
    TavloEngine::Animation::SetGenericPPtrPropertyValues(*m_GenericBindings, Values());
    const AvatarDataSet* human = Human();
    if (human != nullptr && human->bones != nullptr && m_BonesPose != nullptr)
        TavloEngine::Animation::SetHumanTransformPropertyValues(*human->bones, *m_BonesPose, false);
    // Every bound transform, the root's own slots too, takes the value it had when bound.
    const velkran::ValueArray& defaults = m_GenericBindings->controllerBindingConstant->values;
    TavloEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindings, defaults, nullptr);
    // The world poses below follow; no listener other than the hierarchy's hears of the writes.
    if (root != nullptr)
        TavloEngine::Animation::SetTransformPropertyApplyMainThread(*root, m_GenericBindings,
                                                                    human != nullptr ? human->bones : nullptr);
}

void Animator::UpdateWithDelta(float deltaTime)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    if (!Prepare() || m_ControllerPlayable == nullptr)
        return;
    EvaluateNow(deltaTime, true);
}

void Animator::EvaluateNow(float deltaTime, bool fk)
{
    if (fk)
    {
        PrepareRootMotion();
        BeginSkeletonPoseEvaluation();
        m_ControllerPlayable->UpdateGraph(deltaTime);
        ProcessAnimationsStep();
        const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        FireAnimationEvents();
        if (IsInitialized())
            FireBehaviours(velkran::statemachine::kStateEnter | velkran::statemachine::kStateExit |
                           velkran::statemachine::kStateUpdate);
        SetExecutionRestrictions(previous);
        EndEvaluation();
    }
    if (IsInitialized() && Human() != nullptr)
        IKPass({this});
    if (IsInitialized())
        WriteProperties();
}

namespace
{
using Kind = AnimatorControllerPlayable::ParameterKind;
// One controller node's answer (8 while its controller is not built).
int NodeGetParameter(const AnimatorControllerPlayable& node, int id, int kind, double& value)
{
    return node.GetParameter(uint32_t(id), Kind(kind), value);
}
} // namespace

int Animator::GetParameter(int id, int kind, double& value) const
{
    value = 0.0;
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    if (node == nullptr)
        return kAnimatorHasNoControllerPlayable;
    const int code = NodeGetParameter(*node, id, kind, value);
    if (code != kParameterIsValid)
        value = 0.0;
    return code;
}

int Animator::SetParameter(int id, int kind, double value)
{
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    CollectControllerPlayables(m_ControllerPlayables);
    int code = 0;
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
        code |= node->SetParameter(uint32_t(id), Kind(kind), value);
    return code;
}

bool Animator::HasParameter(int id) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    return node != nullptr && node->HasParameter(uint32_t(id));
}

int Animator::GetFloat(int id, float& value) const
{
    double stored = 0.0;
    const int result = GetParameter(id, Kind::kParameterFloat, stored);
    value = float(stored);
    return result;
}

int Animator::GetFloatFromSample(int id, float& value)
{
    value = 0.0f;
    Prepare();
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    if (m_LastSample == nullptr || m_LastSample->parameterConstant->m_ValueArray.m_Count == 0)
        return kAnimatorNotInitialized;
    const int found = velkran::FindValueIndex(m_LastSample->parameterConstant.get(), uint32_t(id));
    if (found < 0)
        return kParameterDoesNotExist;
    const velkran::ValueConstant& entry = m_LastSample->parameterConstant->m_ValueArray[size_t(found)];
    const velkran::ValueArray& parameters = m_LastSample->parameters;
    if (entry.m_Type == velkran::kFloatType && entry.m_Index < parameters.m_FloatValues.size())
        value = parameters.m_FloatValues[entry.m_Index];
    return kParameterIsValid;
}

int Animator::SetFloat(int id, float value)
{
    return SetParameter(id, Kind::kParameterFloat, value);
}

int Animator::SetFloatDamp(int id, float target, float dampTime, float deltaTime)
{
    if (!GetPlaying().IsValid())
        return kAnimatorHasNoControllerPlayable;
    float value = target;
    if (dampTime > 0.0f)
    {
        // From the parameter's value (0 when no node can read it; the last that can otherwise), a
        // damper's step towards the target.
        float current = 0.0f;
        CollectControllerPlayables(m_ControllerPlayables);
        for (const AnimatorControllerPlayable* node : m_ControllerPlayables)
        {
            double read = 0.0;
            if (NodeGetParameter(*node, id, Kind::kParameterFloat, read) == kParameterIsValid)
                current = float(read);
        }
        value = current + (target - current) * std::fabs(deltaTime) / (std::fabs(deltaTime) + dampTime);
    }
    return SetFloat(id, value);
}

int Animator::GetInteger(int id, int& value) const
{
    double stored = 0.0;
    const int result = GetParameter(id, Kind::kParameterInt, stored);
    value = int(stored);
    return result;
}

int Animator::SetInteger(int id, int value)
{
    return SetParameter(id, Kind::kParameterInt, value);
}

int Animator::GetBool(int id, bool& value) const
{
    double stored = 0.0;
    const int result = GetParameter(id, Kind::kParameterBool, stored);
    value = stored != 0.0;
    return result;
}

int Animator::SetBool(int id, bool value)
{
    return SetParameter(id, Kind::kParameterBool, value ? 1.0 : 0.0);
}

int Animator::ParameterControlledByCurve(int id) const
{
    const AnimatorControllerPlayable* node = GetFirstControllerPlayable();
    if (node == nullptr)
        return kAnimatorHasNoControllerPlayable;
    return node->ParameterControlledByCurve(uint32_t(id));
}

int Animator::SetTrigger(int id)
{
    return SetParameter(id, Kind::kParameterTrigger, 1.0);
}

int Animator::ResetTrigger(int id)
{
    return SetParameter(id, Kind::kParameterTrigger, 0.0);
}

int Animator::ScriptingStringToCRC32(const char* name, size_t length)
{
    if (name == nullptr || length == 0)
        return 0;
    return int(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(length))));
}

void Animator::SetSpeed(float speed)
{
    if (m_RecorderMode == kRecorderOff && !(speed > 0.0f))
        speed = 0.0f;
    m_Speed = speed;
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetInPlayback(IsPlayingBack());
        m_ControllerPlayable->m_Speed = speed;
    }
}

void Animator::StartRecording(int frameCount)
{
    if (!IsInitialized() || m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Init(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    // Leaving the recorder, a backwards speed that played the recording back stops.
    m_RecorderMode = kRecorderOff;
    SetSpeed(m_Speed);
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetInPlayback(true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOff;
    SetSpeed(m_Speed);
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback || !Prepare())
        return;
    SetPlaybackTimeInternal(time);
}

void Animator::SetPlaybackTimeInternal(float time)
{
    const velkran::animation::AvatarMemory* avatar = nullptr;
    velkran::animation::ControllerMemory* controller = nullptr;
    const float frameTime = m_Recorder.PlayFrame(time, avatar, controller);
    if (avatar == nullptr)
    {
        m_PlaybackDelta = m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    m_AvatarX = avatar->m_AvatarX;
    if (m_AvatarDataSet != nullptr)
        *m_AvatarDataSet->memory = *avatar;
    const float delta = time - frameTime;
    m_PlaybackDelta = std::isfinite(delta) ? delta : 0.0f;
    if (controller != nullptr && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetRecorderData(*controller);
}

void Animator::StepPlayback()
{
    if (m_ControllerPlayable == nullptr)
        return;
    m_ControllerPlayable->SetInPlayback(true);
    if (IsAutoPlayingBack())
        SetPlaybackTimeInternal(m_Recorder.CursorTime() + m_Speed * m_ControllerPlayable->GetFrameDeltaTime());
    // Without a new time the pose holds: the graph steps by nothing.
    m_ControllerPlayable->PlaybackStep(m_PlaybackDelta);
    m_PlaybackDelta = 0.0f;
}

void Animator::RecordFrame()
{
    if (m_RecorderMode != kRecorderRecord || !(m_Speed >= 0.0f) || m_ControllerPlayable == nullptr ||
        !m_ControllerPlayable->IsInitialized())
        return;
    velkran::animation::AvatarMemory memory =
        m_AvatarDataSet != nullptr ? *m_AvatarDataSet->memory : velkran::animation::AvatarMemory();
    memory.m_AvatarX = m_AvatarX;
    const velkran::animation::ControllerMemoryState state = m_ControllerPlayable->GetControllerMemoryState();
    m_Recorder.RecordFrame(m_ControllerPlayable->GetLastDeltaTime() * m_Speed, &memory, &state);
}

void Animator::SetTarget(int target, float normalizedTime)
{
    if (!ValidateTargetIndex(target) || !IsInitialized())
        return;
    m_TargetIndex = target;
    m_TargetTime = normalizedTime;
    if (m_AvatarDataSet != nullptr)
    {
        m_AvatarDataSet->input->m_TargetIndex = target;
        m_AvatarDataSet->input->m_TargetTime = normalizedTime;
    }
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target,
                           const Vector3f& positionWeight, float rotationWeight, float start, float end)
{
    if (!ValidateTargetIndex(target) || IsMatchingTarget() || !IsInitialized() || m_ControllerPlayable == nullptr ||
        m_ControllerPlayable->IsInTransition(0))
        return;
    // The window is placed in the own node's time; whether the state loops, and which it is, the
    // graph's first controller node tells (as the parameter and state queries ask it).
    AnimatorStateInfo own;
    const float time = m_ControllerPlayable->GetAnimatorStateInfo(0, 0, own) ? own.m_NormalizedTime : 0.0f;
    AnimatorStateInfo info;
    const bool hasState = GetAnimatorStateInfo(0, 0, info);
    const float loop = std::floor(time);
    const float fraction = time - loop;
    float windowStart, windowEnd;
    if (start >= fraction)
    {
        windowStart = loop + start;
        windowEnd = loop + end;
    }
    else if (fraction < end)
    {
        windowStart = loop + fraction;
        windowEnd = loop + end;
    }
    else
    {
        windowStart = loop + start + 1.0f;
        windowEnd = loop + end + 1.0f;
    }
    const bool loops = hasState && info.m_Loop != 0;
    if (windowStart > end && !loops)
        return;
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = windowStart;
    m_MatchStateID = hasState ? info.m_Name : 0;
    m_MatchPosition = position;
    const float length =
        rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    m_MatchRotation = length > 0.0f ? rotation : Quaternionf::identity();
    m_TargetIndex = target;
    m_TargetTime = windowEnd < windowStart ? windowEnd + 1.0f : windowEnd;
    if (m_AvatarDataSet != nullptr)
    {
        m_AvatarDataSet->input->m_TargetIndex = m_TargetIndex;
        m_AvatarDataSet->input->m_TargetTime = m_TargetTime;
    }
}

void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
        m_MatchInterrupted = true;
    else
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}

bool Animator::IsInMatchTargetState() const
{
    AnimatorStateInfo info;
    return IsInitialized() && !m_Controller.IsNull() && m_ControllerPlayable != nullptr &&
           m_ControllerPlayable->GetAnimatorStateInfo(0, 0, info) &&
           (info.m_Name == m_MatchStateID || info.m_Path == m_MatchStateID || info.m_FullPath == m_MatchStateID);
}

bool Animator::ShouldInterruptMatchTarget() const
{
    return IsMatchingTarget() &&
           (m_ControllerPlayable == nullptr || m_ControllerPlayable->IsInTransition(0) || !IsInMatchTargetState());
}

const velkran::animation::ControllerConstant* Animator::GetControllerConstant() const
{
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerConstant()
                                                                     : nullptr;
}

velkran::animation::ControllerWorkspace* Animator::GetControllerWorkspace() const
{
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerWorkspace()
                                                                     : nullptr;
}

TavloEngine::Animation::AnimationSetBindings* Animator::GetAnimationSetBindings() const
{
    RuntimeAnimatorController* controller = m_Controller;
    return controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
}

const std::vector<int>& Animator::GetStateMachineBehaviours() const
{
    static const std::vector<int> s_None;
    return !m_Controller.IsNull() && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetStateMachineBehaviours()
                                                                     : s_None;
}

void Animator::GetRootBlendTreeConstantAndWorkspace(int layer, int stateHash,
                                                    const velkran::animation::BlendTreeConstant*& tree,
                                                    velkran::animation::BlendTreeWorkspace*& workspace) const
{
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->GetRootBlendTreeConstantAndWorkspace(layer, uint32_t(stateHash), tree, workspace);
}

void Animator::TargetMatch()
{
    namespace va = velkran::animation;
    if (!IsMatchingTarget())
        return;
    if (ShouldInterruptMatchTarget())
        m_MatchInterrupted = true;
    AnimatorStateInfo info;
    float n = 0.0f, length = 1.0f;
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetAnimatorStateInfo(0, 0, info))
    {
        n = info.m_NormalizedTime;
        length = info.m_Length;
    }
    if (n < m_MatchStartTime && !m_MatchInterrupted)
        return;
    const float h = GetHumanScale();
    const va::xform& a = m_AvatarX;
    va::xform d = va::MotionOutputGetDeltaTransform(Motion());
    const Vector3f deltaT = d.t;
    d.t = d.t * h;
    va::xform next;
    next.t = a.t + RotateVectorByQuat(a.q, Scale(d.t, a.s));
    next.q = a.q * d.q;
    next.s = Scale(a.s, d.s);

    const float delta = m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetLastDeltaTime() : 0.0f;
    const float dn = length > 0.0f ? delta / length : 0.0f;
    const float remaining = std::max(m_TargetTime - (n - dn), 0.0f);
    // A state without length is over in this step.
    const float fraction = length > 0.0f && remaining > 0.0f ? dn / remaining : 1.0f;

    va::xform target = Motion().m_TargetX;
    float w;
    const velkran::human::HumanPose* pose = Human() != nullptr ? Human()->output->m_HumanPose : nullptr;
    if (m_MatchInterrupted)
    {
        w = 1.0f;
        if (m_TargetIndex <= 0)
            target = va::xform();
        else if (pose != nullptr && m_TargetIndex == 1)
        {
            target.t = ToVector(pose->m_RootX.t);
            target.q = ToQuaternion(pose->m_RootX.q);
        }
        else if (pose != nullptr)
        {
            target.t = ToVector(pose->m_GoalArray[m_TargetIndex - 2].m_X.t);
            target.q = ToQuaternion(pose->m_GoalArray[m_TargetIndex - 2].m_X.q);
        }
    }
    else
        w = std::clamp(fraction, 0.0f, 1.0f);
    if (!std::isfinite(w))
        w = 1.0f;
    if (m_TargetIndex >= 2)
        target.q = NormalizeSafe(target.q * GoalOrientationOffset(m_TargetIndex - 2));

    // The position still wanted, in the frame the step ends in, weighted per axis.
    const Quaternionf inverse = Conjugate(next.q);
    Vector3f error = RotateVectorByQuat(inverse, m_MatchPosition - next.t);
    for (int axis = 0; axis < 3; ++axis)
    {
        const float scale = std::fabs(next.s[axis]) < 1e-9f ? 1.0f : next.s[axis];
        error[axis] = (error[axis] / scale - target.t[axis]) / h * m_MatchPositionWeight[axis] * w;
    }
    Quaternionf correction = inverse * m_MatchRotation * Conjugate(target.q);
    if (correction.w < 0.0f)
        correction = Quaternionf(-correction.x, -correction.y, -correction.z, -correction.w);
    const float k = m_MatchRotationWeight * w;
    const Quaternionf partial = NormalizeSafe(
        Quaternionf(correction.x * k, correction.y * k, correction.z * k, 1.0f + (correction.w - 1.0f) * k));
    va::xform bent;
    bent.t = deltaT + RotateVectorByQuat(d.q, Scale(error, d.s));
    bent.q = d.q * partial;
    bent.s = d.s;
    va::MotionOutputSetDeltaTransform(Motion(), bent);
    if (w >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}

std::string Animator::GetStats()
{
    Prepare();
    if (!IsInitialized())
        return "Not initialized";
    std::vector<AnimationClip*> clips;
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->GetAnimationClips(clips);
    static constexpr int AnimationClipStats::*kCounters[] = {
        &AnimationClipStats::size,           &AnimationClipStats::positionCurves, &AnimationClipStats::quaternionCurves,
        &AnimationClipStats::eulerCurves,    &AnimationClipStats::scaleCurves,    &AnimationClipStats::muscleCurves,
        &AnimationClipStats::genericCurves,  &AnimationClipStats::pptrCurves,     &AnimationClipStats::totalCurves,
        &AnimationClipStats::constantCurves, &AnimationClipStats::denseCurves,    &AnimationClipStats::streamCurves};
    AnimationClipStats total;
    for (const AnimationClip* clip : clips)
    {
        if (clip == nullptr)
            continue;
        AnimationClipStats stats;
        clip->GetStats(stats);
        for (int AnimationClipStats::*counter : kCounters)
            total.*counter += stats.*counter;
    }
    const auto percent = [&](int count)
    { return total.totalCurves > 0 ? double(float(count) / float(total.totalCurves) * 100.0f) : 0.0; };
    char text[512];
    std::snprintf(text, sizeof(text),
                  "Clip Count: %d\nCurves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n"
                  "Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n",
                  int(clips.size()), total.positionCurves, total.quaternionCurves, total.eulerCurves, total.scaleCurves,
                  total.muscleCurves, total.genericCurves, total.pptrCurves, total.totalCurves, total.constantCurves,
                  percent(total.constantCurves), total.denseCurves, percent(total.denseCurves), total.streamCurves,
                  percent(total.streamCurves));
    return text;
}

namespace
{
size_t ValueArrayBytes(const velkran::ValueArray& values)
{
    return values.m_PositionValues.size() * sizeof(Vector3f) + values.m_QuaternionValues.size() * sizeof(Quaternionf) +
           values.m_ScaleValues.size() * sizeof(Vector3f) + values.m_FloatValues.size() * sizeof(float) +
           values.m_IntValues.size() * sizeof(int32_t) + values.m_BoolValues.size() * sizeof(uint8_t);
}
} // namespace

size_t Animator::GetRuntimeMemorySize() const
{
    size_t size = sizeof(Animator);
    if (m_GenericBindings != nullptr)
    {
        const anim::AnimatorGenericBindingConstant& bindings = *m_GenericBindings;
        size += sizeof(bindings) + (bindings.transformBindings.capacity() + bindings.genericBindings.capacity() +
                                    bindings.genericPPtrBindings.capacity()) *
                                       sizeof(BoundCurve);
        if (bindings.controllerBindingConstant != nullptr)
            size += sizeof(*bindings.controllerBindingConstant) +
                    ValueArrayBytes(bindings.controllerBindingConstant->values) +
                    bindings.controllerBindingConstant->skeletonTQSMap.capacity() *
                        sizeof(velkran::animation::SkeletonTQSMap);
    }
    if (m_AvatarDataSet != nullptr)
    {
        size += sizeof(AvatarDataSet);
        if (m_AvatarDataSet->output != nullptr && m_AvatarDataSet->output->m_Values != nullptr)
            size += ValueArrayBytes(*m_AvatarDataSet->output->m_Values);
        if (m_AvatarDataSet->bones != nullptr)
            size += m_AvatarDataSet->bones->skeletonBindings.capacity() * sizeof(Transform*);
    }
    if (m_SkeletonPose != nullptr)
        size += sizeof(SkeletonPoseSet) + m_SkeletonPose->local.m_X.capacity() * sizeof(velkran::animation::xform);
    size += (m_ContainedRenderers.capacity() + m_AnimatedRenderers.capacity()) * sizeof(int);
    size += (m_GraphEventInfos.capacity() + m_FiringEventInfos.capacity()) * sizeof(AnimationClipEventInfo);
    return size;
}

std::string Animator::GetPerformanceHints() const
{
    if (m_GenericBindings == nullptr)
        return "Not initialized";
    return "Instance memory: " + std::string(FormatBytes(static_cast<long long>(GetRuntimeMemorySize())).c_str());
}
