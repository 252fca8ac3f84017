#pragma once
// A humanoid pose as the muscle clip stores its delta pose: the root, the look-at, four IK goals,
// both hands and the muscle values. Plain values with their stored defaults; fixed arrays are read
// up to their size (extra stored elements are skipped) and always written at their size.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/StoredMath.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

namespace velkran
{
template<class T, int N>
struct StaticArrayRef
{
    T* elements;
};

// Reads or writes a fixed array as a "staticvector": the count, then the elements. The stored list
// goes through a temporary, so both readers check its count against the bytes that remain before
// anything is sized; a longer list keeps its first N elements, a shorter one leaves the rest as
// they were. The writer always writes N.
template<class TransferFunction, class T, int N>
void TransferStaticArray(TransferFunction& transfer, T (&array)[N], const char* name)
{
    StaticArrayRef<T, N> ref{array};
    transfer.Transfer(ref, name);
}
} // namespace velkran

template<class T, int N>
struct SerializeTraits<velkran::StaticArrayRef<T, N>>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(velkran::StaticArrayRef<T, N>& data, TransferFunction& transfer)
    {
        std::vector<T> stored;
        if (!transfer.IsReading())
            stored.assign(data.elements, data.elements + N);
        transfer.TransferSTLStyleArray(stored, kNoTransferFlags);
        bool wasRead = transfer.IsReading();
        if constexpr (requires { transfer.LastFieldWasRead(); })
            wasRead = wasRead && transfer.LastFieldWasRead();
        if (wasRead)
        {
            const size_t kept = stored.size() < size_t(N) ? stored.size() : size_t(N);
            for (size_t i = 0; i < kept; ++i)
                data.elements[i] = stored[i];
        }
    }
};

namespace velkran
{
namespace hand
{
struct HandPose
{
    static constexpr int kDoFCount = 20;
    math::trsX m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};
} // namespace hand

namespace human
{
struct HumanGoal
{
    math::trsX m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    math::float3 m_HintT;
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        math::TransferVector(transfer, m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;
    math::trsX m_RootX;
    math::float3 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    hand::HandPose m_LeftHandPose;
    hand::HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    math::float3 m_TDoFArray[kTDoFCount];

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        math::TransferVector(transfer, m_LookAtPosition, "m_LookAtPosition");
        math::TransferVector(transfer, m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(transfer, m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        TransferStaticArray(transfer, m_TDoFArray, "m_TDoFArray");
    }
};
} // namespace human
} // namespace velkran
