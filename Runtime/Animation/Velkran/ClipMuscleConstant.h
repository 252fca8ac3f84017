#pragma once
// The precompiled clip an Animator evaluates: its timing, root and foot transforms, speeds, loop
// settings, the index of each muscle-clip value's curve and the curves themselves. Stored under
// "m_MuscleClip" (version 2); the clip asset reads it, checks it once (IsValidMuscleClip) and
// keeps it unchanged until it is dropped.
//
// A clip's constant and its arrays live in the clip's chained allocator (its blob): builders make
// one through CreateClipMuscleConstant, or hold one of their own in a MuscleClipBlob that a clip
// then takes over.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/OffsetArray.h"
#include "Runtime/Animation/Velkran/StoredMath.h"
#include "Runtime/Core/Math/Vector3.h"

namespace velkran
{
namespace animation
{
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

struct ClipMuscleConstant
{
    human::HumanPose m_DeltaPose;
    math::trsX m_StartX;
    math::trsX m_StopX;
    math::trsX m_LeftFootStartX;
    math::trsX m_RightFootStartX;
    Vector3f m_AverageSpeed = Vector3f(0.0f, 0.0f, 0.0f);
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // The settings and start/stop values lie beside the times and before the index array, whose
    // motion and root slots come first: a clip's root motion reads them all from two cache lines.
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    memory::OffsetArray<ValueDelta> m_ValueArrayDelta;
    memory::OffsetArray<float> m_ValueArrayReferencePose;
    // The curve of each muscle-clip value (root, motion, muscles, goals), -1 where absent.
    static constexpr int kIndexArrayCount = 155;
    int32_t m_IndexArray[kIndexArrayCount];

    // The streamed, dense and constant parts of "m_Clip": curves are numbered streamed first, then
    // dense, then constant; m_ConstantValues holds one value per constant curve (the constant
    // part's block). SetClip (and every read) keeps them in step with m_Clip.
    uint32_t m_StreamedCurveCount = 0;
    uint32_t m_DenseCurveCount = 0;
    uint32_t m_ConstantCurveCount = 0;
    memory::OffsetArray<float> m_ConstantValues;
    OffsetPtr<Clip> m_Clip;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
    // A clip record that lies in the constant's allocator.
    void SetClip(Clip* clip)
    {
        m_Clip.Set(clip);
        RefreshCurveCounts();
    }
    void RefreshCurveCounts()
    {
        const Clip* clip = m_Clip.Get();
        m_StreamedCurveCount = clip != nullptr ? clip->m_StreamedClip.curveCount : 0;
        m_DenseCurveCount = clip != nullptr ? clip->m_DenseClip.m_CurveCount : 0;
        m_ConstantCurveCount = clip != nullptr ? uint32_t(clip->m_ConstantClip.data.size()) : 0;
        if (clip != nullptr)
            m_ConstantValues = clip->m_ConstantClip.data;
        else
            m_ConstantValues.clear();
    }
    uint32_t GetTotalCurveCount() const { return m_StreamedCurveCount + m_DenseCurveCount + m_ConstantCurveCount; }

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_StopX, "m_StopX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        math::float3 speed(m_AverageSpeed.x, m_AverageSpeed.y, m_AverageSpeed.z);
        math::TransferVector(transfer, speed, "m_AverageSpeed");
        m_AverageSpeed = Vector3f(speed.x, speed.y, speed.z);
        transfer.Transfer(m_Clip, "m_Clip");
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferStaticArray(transfer, m_IndexArray, "m_IndexArray");
        transfer.Transfer(m_ValueArrayDelta, "m_ValueArrayDelta");
        transfer.Transfer(m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // Version 1 had one loop switch.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LoopTime = m_LoopBlend;
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
        if (transfer.IsReading())
            RefreshCurveCounts();
    }
};

// A default constant (stop time 1, index array -1, a default clip, no arrays) from the allocator,
// null when it has no room. Destroying gives the constant's and its clip's blocks back.
ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator);
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, memory::Allocator& allocator);

// A builder's constant with a chain of its own (4096-byte blocks), which a clip takes over whole
// (AnimationClip::SetMuscleClip). Empty (null) when no block can be had, or once handed over.
class MuscleClipBlob
{
public:
    MuscleClipBlob();
    explicit MuscleClipBlob(std::nullptr_t) {}
    // A deep copy of a constant (its arrays and curves in the new chain).
    explicit MuscleClipBlob(const ClipMuscleConstant& source);
    // The constant's clip, copied in from the draft; false, and the clip left as it was, when the
    // chain has no room.
    bool SetClip(const ClipDraft& draft);
    MuscleClipBlob(MuscleClipBlob&& other) noexcept;
    MuscleClipBlob& operator=(MuscleClipBlob&& other) noexcept;
    ~MuscleClipBlob();

    ClipMuscleConstant* get() const { return m_Constant; }
    ClipMuscleConstant* operator->() const { return m_Constant; }
    ClipMuscleConstant& operator*() const { return *m_Constant; }
    explicit operator bool() const { return m_Constant != nullptr; }
    bool operator==(std::nullptr_t) const { return m_Constant == nullptr; }
    memory::ChainedAllocator& Allocator() const { return *m_Chain; }

    // The chain and the constant in it; the blob is empty afterwards.
    std::unique_ptr<memory::ChainedAllocator> Release(ClipMuscleConstant*& constant);

private:
    std::unique_ptr<memory::ChainedAllocator> m_Chain;
    ClipMuscleConstant* m_Constant = nullptr;
};

// The blob's byte size under sizeName, then the constant under name, both through the transfer's
// allocator (its user data). Without a constant one is made first, a chain's first block reserved
// with the size (a reader's no larger than the bytes left could describe: a lying size asks for
// gigabytes; the in-memory form is at most about twice the stored one). An existing constant is
// read into. When no constant can be had, the stored one is passed over (its arrays in a scratch
// chain) and data stays null.
template<class TransferFunction>
void TransferBlobSerialize(ClipMuscleConstant*& data, const char* name, uint32_t& size, const char* sizeName,
                           TransferFunction& transfer)
{
    transfer.Transfer(size, sizeName);
    auto* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
    if (data == nullptr && allocator != nullptr)
    {
        size_t reserve = size;
        if constexpr (requires { transfer.GetCachedReader().GetBytesLeft(); })
            reserve = std::min(reserve, sizeof(ClipMuscleConstant) + 2 * transfer.GetCachedReader().GetBytesLeft());
        if (auto* chain = dynamic_cast<memory::ChainedAllocator*>(allocator))
            chain->Reserve(reserve);
        data = CreateClipMuscleConstant(*allocator);
    }
    if (data != nullptr)
    {
        transfer.Transfer(*data, name);
        return;
    }
    memory::ChainedAllocator scratch;
    ClipMuscleConstant unplaced;
    transfer.SetUserData(static_cast<memory::Allocator*>(&scratch));
    transfer.Transfer(unplaced, name);
    transfer.SetUserData(allocator);
}

// Whether a read muscle clip can be walked: its curves (IsValidClip), every index entry -1 or
// below the curve total, one start/stop value per curve and a reference pose empty or one value
// per curve. Null reason when valid.
bool IsValidMuscleClip(const ClipMuscleConstant& clip, const char** reason);
} // namespace animation
} // namespace velkran
