#pragma once
// Avatar (persistent class 90): the skeleton and humanoid description an Animator retargets with.
// Its stored constant ("m_Avatar", the flattened size "m_AvatarSize" before it) is read whole.
// A read constant is validated (every count against what it counts, every index against what it
// names); one that cannot be read or fails is dropped with one error naming the avatar, and the
// avatar is not valid. "m_TOS" names the path hashes. Main thread.
//
// Humanoid queries: scale, feet, settings, muscle limits, each bone's axes and the rotations they
// turn muscle values into.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

class Avatar : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Avatar, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_ObjectUsers(this, label) {}
    ~Avatar() override { ThreadedCleanup(); }
    // Users hear kDidModifyAvatar when the constant is read, set or goes with the avatar.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // A read humanoid whose human-to-avatar node map does not have one entry per human node gets
    // the map built again from the node identifiers.
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AvatarSize, "m_AvatarSize");
        // Every block of the constant comes from the avatar's allocator.
        void* const userData = transfer.GetUserData();
        transfer.SetUserData(static_cast<velkran::memory::Allocator*>(m_Allocator.get()));
        if (transfer.IsReading())
        {
            // The stored size is reserved up to what the remaining bytes could describe, so a lying
            // size costs no large block.
            size_t reserve = 0;
            if constexpr (requires { transfer.GetCachedReader().GetBytesLeft(); })
                reserve = std::min<size_t>(m_AvatarSize,
                                           kMaxConstantBytesPerStoredByte * transfer.GetCachedReader().GetBytesLeft());
            NewConstant(reserve);
        }
        // Written (and described) from a default constant when there is none.
        velkran::animation::AvatarConstant none;
        transfer.Transfer(m_Avatar != nullptr ? *m_Avatar : none, "m_Avatar");
        transfer.SetUserData(userData);
        transfer.Transfer(m_TOS, "m_TOS");
        if (transfer.IsReading())
            CheckReadConstant(TransferReadFailed(transfer));
    }

    bool IsValid() const { return m_Avatar != nullptr; }
    const velkran::animation::AvatarConstant* GetAsset() const { return m_Avatar; }
    void SetAsset(const velkran::animation::AvatarConstant& constant);
    bool IsHuman() const { return m_Avatar != nullptr && m_Avatar->IsHuman(); }
    float GetHumanScale() const { return IsHuman() ? m_Avatar->m_Human.m_Scale : 1.0f; }
    bool HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }

    // Humanoid queries by bone number (0-23 body, 24-38 left and 39-53 right fingers): the human
    // skeleton's node of the bone, -1 for none (not humanoid, a hand it lacks, an unmapped bone).
    int GetBoneNode(int bone) const;
    // The foot's axes length when humanoid, else 0.
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // Humanoid settings 0-6: arm, forearm, upper leg and leg twist, arm and leg stretch, feet
    // spacing. Any other id, or no human, writes nothing.
    void SetParameter(int id, float value);
    // One muscle's limits, given in degrees, kept in radians; nothing for an unknown muscle or a
    // bone without axes.
    void SetMuscleMinMax(int muscle, float minDegrees, float maxDegrees);
    // The bone's axes: length (0 without), rotations before and after (normalised, identity
    // without) and limit signs ((1, 1, 1) without).
    float GetAxisLength(int bone) const;
    Quaternionf GetPreRotation(int bone) const;
    Quaternionf GetPostRotation(int bone) const;
    Vector3f GetLimitSign(int bone) const;
    // The bone's rotation (under its parent's) with its twist taken out, after its post-rotation;
    // identity without axes.
    Quaternionf GetZYPostQ(int bone, const Quaternionf& parentRotation, const Quaternionf& rotation) const;
    // The axes-space rotation of three muscle values, swing after roll, without the pre- and
    // post-rotations; identity without axes.
    Quaternionf GetZYRoll(int bone, const Vector3f& muscles) const;
    const math::Axes* GetBoneAxes(int bone) const;
    const std::map<uint32_t, core::string>& GetTOS() const { return m_TOS; }
    void SetTOS(std::map<uint32_t, core::string> names) { m_TOS = std::move(names); }
    void AddObjectUser(UserList& user) { m_ObjectUsers.AddUser(user); }
    void AddObjectUser(UserListNode& user) { m_ObjectUsers.AddUser(user); }
    void NotifyObjectUsers(const MessageIdentifier& message) { m_ObjectUsers.SendMessage(message); }

protected:
    void ThreadedCleanup() {}
    // A constant read from data cut short, or one that fails validation, is not used: one error,
    // then no constant.
    void CheckReadConstant(bool readFailed);
    // Frees the constant and makes a default one in a first block of reserve bytes (none when no
    // record can be had).
    void NewConstant(size_t reserve);
    // The most bytes the constant can take in memory for each stored byte (counts beside 8-byte
    // pointers, 12-byte vectors in 16).
    static constexpr size_t kMaxConstantBytesPerStoredByte = 8;

private:
    // The constant's bytes in memory (one block when the avatar set it).
    uint32_t m_AvatarSize = 0;
    std::unique_ptr<velkran::memory::ChainedAllocator> m_Allocator =
        std::make_unique<velkran::memory::ChainedAllocator>();
    velkran::animation::AvatarConstant* m_Avatar = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    UserList m_ObjectUsers;
};
