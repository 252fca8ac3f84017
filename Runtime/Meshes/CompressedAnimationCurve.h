#pragma once
// The compressed form of a rotation curve in a compressed animation clip: key times as differences
// in hundredths of a second, key values as 32-bit packed quaternions and key slopes with 6 bits each
// (in-slopes, then out-slopes only when some key's differ), with the wrap modes and target path.
// Times come back relative to 0 (a curve starting before 0 is shifted to start at 0) and truncated
// to hundredths. A plain value; not thread-safe.
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Meshes/PackedBitVector.h"

// A rotation curve of a clip and the path of the transform it animates, stored as "curve", "path".
struct QuaternionCurve
{
    AnimationCurveQuat curve;
    core::string path;
};

class CompressedAnimationCurve
{
public:
    void CompressQuatCurve(QuaternionCurve& src);
    // Rebuilds keys, wrap modes and path. A record whose counts its bytes cannot hold (see
    // HasSoundCounts) is refused whole: one error, no keys, false. Slopes fewer than the keys want
    // leave the keys they miss with zero slopes.
    bool DecompressQuatCurve(QuaternionCurve& dst);
    // Whether every stored count is held by the bytes that back it: times and values count the
    // same keys, the values hold 4 bytes per key, each bit stream holds its count at its width
    // (at most 32 bits), and the slopes are at most eight per key. Nothing is sized by a count
    // before this holds, so a record never asks for more than a small multiple of its own size.
    bool HasSoundCounts() const;

    template<class T>
    void CompressTimeKeys(AnimationCurveTpl<T>& curve);
    // False and no keys unless HasSoundCounts.
    template<class T>
    bool DecompressTimeKeys(AnimationCurveTpl<T>& curve);

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path"); // the string transfer aligns after its bytes
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

private:
    bool DecompressValuesAndSlopes(AnimationCurveQuat& curve) const;

public:
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    core::string m_Path;
};
