/*
 * Loads, builds and replaces the constant tree an animator controller plays, and keeps what
 * depends on it in step. The tree lives in the controller's own allocator and comes from stored
 * data (Transfer), from a clip list (SetAnimationClips) or as a copy of a given tree (SetAsset).
 * The binding set is derived from tree and clips on first request and dropped by ClearAsset when
 * they change. Clip messages arrive at OnClipChanged, and the controller's users are then told
 * that it was modified.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include <algorithm>
#include <optional>
#include <span>
#include <type_traits>

#include <zlib.h>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/Velkran/ControllerConstantTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

template<>
struct SerializeTraits<AnimatorController::StateKey>
{
    static const char* GetTypeString() { return "StateKey"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimatorController::StateKey& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StateID, "m_StateID");
        transfer.Transfer(data.m_LayerIndex, "m_LayerIndex");
    }
};

template<>
struct SerializeTraits<AnimatorController::StateRange>
{
    static const char* GetTypeString() { return "StateRange"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimatorController::StateRange& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StartIndex, "m_StartIndex");
        transfer.Transfer(data.m_Count, "m_Count");
    }
};

template<>
struct SerializeTraits<AnimatorController::StateMachineBehaviourVectorDescription>
{
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimatorController::StateMachineBehaviourVectorDescription& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(data.m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};

namespace
{
// The most bytes the tree can take in memory for each stored byte (records reached through
// pointers, counts beside 8-byte pointers, 12-byte vectors in 16).
constexpr size_t kMaxTreeBytesPerStoredByte = 8;
} // namespace

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    // Every block of the tree comes from the controller's allocator.
    void* const userData = transfer.GetUserData();
    // Cast to the base before it becomes a void pointer, because a reader can only cast it back to
    // the exact type it was made from. The previous user data returns once the tree is done.
    transfer.SetUserData(static_cast<velkran::memory::Allocator*>(&m_Allocator));
    if (transfer.IsReading())
    {
        // The stored size is reserved up to what the remaining bytes could describe, so a lying
        // size costs no large block.
        size_t reserve = 0;
        // With 1,000 bytes left, a stored size of 1,000,000 reserves 8,000. A transfer without a
        // cached reader reserves nothing in advance.
        if constexpr (requires { transfer.GetCachedReader().GetBytesLeft(); })
            reserve = std::min<size_t>(m_ControllerSize,
                                       kMaxTreeBytesPerStoredByte * transfer.GetCachedReader().GetBytesLeft());
        NewConstant(reserve);
    }
    // The layout is described from a default tree, and one is written when there is none; the
    // remapper has nothing to visit (the tree refers to no object).
    velkran::animation::ControllerConstant none;
    constexpr bool kDescribes = std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>;
    velkran::animation::StateMachineReadChecks machineChecks;
    if constexpr (!requires { transfer.IsRemapPPtrTransfer(); })
    {
        // Each machine is checked as it is read, while it is in cache.
        std::optional<velkran::animation::ScopedStateMachineReadChecks> checking;
        if (transfer.IsReading())
            checking.emplace(machineChecks);
        // When no tree could be allocated, a read goes into the default one, so that the fields
        // after it are still read from their right place. CheckReadConstant then reports the
        // missing memory.
        transfer.Transfer(m_Controller != nullptr && !kDescribes ? *m_Controller : none, "m_Controller");
    }
    transfer.SetUserData(userData);
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", TransferMetaFlags(1));
    transfer.Align();
    if (transfer.IsReading())
    {
        // A tree read whole must not be rebuilt from the clips when one of them changes.
        m_BuiltFromClips = false;
        // Runs last because it needs the clip count and the behaviour table, which are read after
        // the tree.
        CheckReadConstant(TransferReadFailed(transfer), &machineChecks);
    }
}

TAVLO_IMPLEMENT_MODULE_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", "", 93, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AnimatorController, "AnimatorController", "", 91, kClassNone,
                                        &AnimatorController::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

void AnimatorController::CheckReadConstant(bool readFailed, const velkran::animation::StateMachineReadChecks* checked)
{
    // The tests go from coarse to fine, and each runs only while no reason is found: the tree is
    // not looked into after a failed read or when it is missing.
    const char* reason = readFailed ? "its stored data is cut short or corrupt" : nullptr;
    if (reason == nullptr && m_Controller == nullptr)
        reason = "no memory for its tree";
    if (reason == nullptr)
        velkran::animation::IsValidStoredControllerConstant(*m_Controller, m_AnimationClips.size(), &reason, checked);
    if (reason == nullptr)
    {
        const auto& description = m_StateMachineBehaviourVectorDescription;
        for (const auto& [key, range] : description.m_StateMachineBehaviourRanges)
        {
            // Added in 64 bits: a start of 4294967295 with count 1 would wrap to 0 in 32 bits and
            // pass. The index values themselves are not tested here; the behaviour player checks
            // them as it goes.
            if (uint64_t(range.m_StartIndex) + range.m_Count > description.m_StateMachineBehaviourIndices.size())
                reason = "a state's behaviours lie outside its behaviour index list";
        }
    }
    if (reason == nullptr)
        return;
    ErrorStringObject(
        Format("The Animator Controller '%s' cannot be played (%s): it plays nothing", GetName(), reason).c_str(),
        GetInstanceID());
    // What plays nothing is still a tree as every read makes it: no layers, an empty parameter table.
    NewConstant(0);
    // The empty parameter table is an allocation too. If it fails, no tree is kept at all, so
    // m_Controller can be null after a load.
    if (m_Controller != nullptr &&
        !m_Controller->m_Values.Assign(m_Allocator, std::span<const velkran::ValueConstant>()))
        ReleaseConstant();
    // Dropped with the tree, so that no state key still leads to behaviours.
    m_StateMachineBehaviourVectorDescription = StateMachineBehaviourVectorDescription();
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode)
{
    // The value set is made for the loaded clips when first asked for.
    ClearAsset();
    RegisterAnimationClips();
}

core::string AnimatorController::StringFromID(uint32_t id) const
{
    // lower_bound gives the first key not below id, so the key has to be compared as well: with
    // keys 10 and 30, looking up 20 lands on 30 and must count as missing.
    const auto found = m_TOS.lower_bound(id);
    return found != m_TOS.end() && found->first == id ? found->second : core::string();
}

std::vector<PPtr<MonoBehaviour>> AnimatorController::GetBehaviours(MonoClass* klass) const
{
    std::vector<PPtr<MonoBehaviour>> found;
    MonoClass* behaviourClass = GetCoreScriptingClasses().stateMachineBehaviour;
    // A class that is not a state machine behaviour is reported and gives an empty list; the
    // fallbacks in the message cover a null on either side.
    if (!scripting_class_is_subclass_of(klass, behaviourClass))
    {
        ErrorStringObject(
            Format("'%s' is not a sub class of '%s'", klass != nullptr ? scripting_class_get_name(klass) : "",
                   behaviourClass != nullptr ? scripting_class_get_name(behaviourClass) : "StateMachineBehaviour")
                .c_str(),
            GetInstanceID());
        return found;
    }
    for (const PPtr<MonoBehaviour>& entry : GetBehaviours())
    {
        MonoBehaviour* behaviour = entry.GetInstanceID() != 0 ? static_cast<MonoBehaviour*>(entry) : nullptr;
        MonoClass* own = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        // Matches the class itself and those derived from it, in the stored order. Empty
        // references and behaviours without a class were turned to null above and drop out.
        if (own != nullptr && (own == klass || scripting_class_is_subclass_of(own, klass)))
            found.push_back(entry);
    }
    return found;
}

const std::vector<PPtr<MonoBehaviour>>& RuntimeAnimatorController::GetBehaviours() const
{
    // Returned by reference, so the empty list has to outlive the call; one shared instance serves
    // every controller type that does not override this.
    static const std::vector<PPtr<MonoBehaviour>> s_None;
    return s_None;
}

const StateMachineBehaviourVectorDescription&
RuntimeAnimatorController::GetStateMachineBehaviourVectorDescription() const
{
    static const StateMachineBehaviourVectorDescription s_None;
    return s_None;
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    // Sent before the list is cleared, as afterwards nobody would be left to hear it.
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void AnimatorController::InitializeClass()
{
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kDidModifyMotion, &MessageIdentifier::kDidDeleteMotion})
    {
        // A message with a negative identifier is passed over. Changed and deleted clips lead to
        // the same handler, which works out the state anew from what is left.
        if (message->messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<AnimatorController>(), *message,
                [](void* receiver, int, MessageData&) { static_cast<AnimatorController*>(receiver)->OnClipChanged(); },
                message->parameterType);
    }
}

void AnimatorController::SetAnimationClips(const std::vector<AnimationClip*>& clips)
{
    // The binding set goes first because it was made from the old tree and clips. The users are
    // told last, when the new clips, tree and registrations are in place.
    ClearAsset();
    m_AnimationClips.assign(clips.begin(), clips.end());
    m_BuiltFromClips = true;
    BuildConstantFromClips();
    RegisterAnimationClips();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorController::BuildConstantFromClips()
{
    ReleaseConstant();
    const std::vector<AnimationClip*> clips = GetAnimationClips();
    // Without a first clip the controller stays without a tree, since the old one is already
    // released.
    if (clips.empty() || clips[0] == nullptr)
        return;
    const std::string name = clips[0]->GetName();
    // Only the first clip's name enters the hash, taken over its bytes without a terminator.
    // Renaming or reordering clips therefore changes the value on the next build.
    const uint32_t hash = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
    m_Controller = velkran::animation::BuildCustomController(hash, nullptr, m_Allocator);
}

void AnimatorController::ReleaseConstant()
{
    // The destructor runs while the tree's memory still exists; the allocator then gives up all
    // blocks together. Without a tree this only empties the allocator.
    if (m_Controller != nullptr)
        m_Controller->~ControllerConstant();
    m_Controller = nullptr;
    m_Allocator.Release();
}

void AnimatorController::NewConstant(size_t reserve)
{
    ReleaseConstant();
    m_Allocator.Reserve(reserve);
    // Null when memory runs out, which callers have to test before using the tree.
    m_Controller = velkran::memory::NewRecord<velkran::animation::ControllerConstant>(m_Allocator);
}

namespace
{
// Sums what a tree's blocks take, each at its worst padding, so a reservation of the sum holds the
// tree however its blocks are laid out.
class SizingAllocator : public velkran::memory::Allocator
{
public:
    explicit SizingAllocator(velkran::memory::Allocator& inner) : m_Inner(inner) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // An allocation of 24 bytes aligned to 16 counts 24 + 15 = 39. Frees subtract nothing, so
        // the sum is what was requested in total, not what is live.
        m_Bytes += size + alignment - 1;
        return m_Inner.Allocate(size, alignment);
    }
    void Deallocate(void* block) override { m_Inner.Deallocate(block); }
    size_t GetBytes() const { return m_Bytes; }

private:
    velkran::memory::Allocator& m_Inner;
    size_t m_Bytes = 0;
};
} // namespace

void AnimatorController::SetAsset(const velkran::animation::ControllerConstant& constant)
{
    // Drops only the binding set, not the tree, so a source inside this controller is still
    // readable below.
    ClearAsset();
    m_BuiltFromClips = false;
    // The source may live in this controller's own allocator: copy before releasing it. The copy
    // has every sub-record a read of its stored form makes, so the size it takes is what a read
    // takes (and what is stored).
    velkran::memory::ChainedAllocator copy;
    SizingAllocator sizing(copy);
    velkran::animation::ControllerConstant* staged =
        velkran::animation::CloneControllerConstant(constant, sizing, true);
    const size_t bytes = sizing.GetBytes();
    // The stored field has 32 bits, so a larger sum is held at its maximum while the reservation
    // below uses the full value.
    m_ControllerSize = uint32_t(std::min<size_t>(bytes, UINT32_MAX));
    ReleaseConstant();
    m_Allocator.Reserve(bytes);
    // The second copy needs no added sub-records, as the staged one has them. If staging failed,
    // the old tree is gone all the same and the controller has none.
    m_Controller = staged != nullptr ? velkran::animation::CloneControllerConstant(*staged, m_Allocator) : nullptr;
    // Destroyed by hand while the local allocator that holds its memory is still alive.
    if (staged != nullptr)
        staged->~ControllerConstant();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorController::RegisterAnimationClips()
{
    // Cleared first, so that clips no longer in the list stop counting and the others are not
    // registered twice. References that resolve to nothing are skipped.
    m_ClipDependencies.Clear();
    for (const PPtr<AnimationClip>& reference : m_AnimationClips)
    {
        if (AnimationClip* clip = reference)
            clip->AddObjectUser(m_ClipDependencies);
    }
}

void AnimatorController::OnInvalidateAnimatorController()
{
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorController::OnClipChanged()
{
    // The binding set goes even when the tree stays, because it was made from the clips' curves.
    // The users hear of it after any rebuild and can then ask for a new set.
    ClearAsset();
    // A constant made from the clips follows their durations; one given whole stays.
    if (m_BuiltFromClips)
        BuildConstantFromClips();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

std::vector<AnimationClip*> AnimatorController::GetAnimationClips() const
{
    std::vector<AnimationClip*> clips;
    clips.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        clips.push_back(clip);
    return clips;
}

TavloEngine::Animation::AnimationSetBindings* AnimatorController::GetAnimationSetBindings()
{
    // Its clips' curves named like its parameters drive them; each layer writes what its mask holds.
    if (m_AnimationSetBindings == nullptr && !m_AnimationClips.empty())
    {
        const velkran::animation::ControllerConstant* constant = GetAsset();
        m_AnimationSetBindings = constant != nullptr
                                     ? TavloEngine::Animation::CreateAnimationSetBindings(constant, m_AnimationClips)
                                     : TavloEngine::Animation::CreateAnimationSetBindings(GetAnimationClips());
    }
    return m_AnimationSetBindings;
}

void AnimatorController::ClearAsset()
{
    TavloEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings);
    // Reset so that the next request makes a new set and a repeated clear does not destroy the old
    // one twice.
    m_AnimationSetBindings = nullptr;
}

void AnimatorController::MainThreadCleanup()
{
    // The users hear of it (in the base) before the value set they point into goes.
    Super::MainThreadCleanup();
    m_ClipDependencies.Clear();
    ClearAsset();
}
