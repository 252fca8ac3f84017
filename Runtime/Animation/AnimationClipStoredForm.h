#pragma once
// The stored form of AnimationClip (version 6) and of the records it holds: curves by kind, the
// rotation curves plain or compressed, the settings and bounds, the muscle clip with its byte size,
// the binding constant and the events. Included by AnimationClip.cpp, which instantiates the clip's
// transfer for every transfer kind.
//
// The readers bound every stored count by the bytes that remain (the streamed readers' count rule);
// the minimum stored sizes below make that bound proportional to what each element costs, so a
// stored count cannot size a container past what the object's bytes could describe.
#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

// Set by the unused-asset collection's reference walk: a compressed clip then stores (and reads)
// no compressed rotation list.
constexpr uint32_t kTransferSkipCompressedRotations = 0x02000000;

template<class T>
struct MinimumStreamedSize<KeyframeTpl<T>>
{
    static constexpr size_t value = 4 + 3 * sizeof(T); // time, value, in- and out-slope
};
template<>
struct MinimumStreamedSize<AnimationClip::QuaternionCurve>
{
    static constexpr size_t value = 20; // key count, three ints, path length
};
template<>
struct MinimumStreamedSize<AnimationClip::Vector3Curve>
{
    static constexpr size_t value = 20;
};
template<>
struct MinimumStreamedSize<AnimationClip::FloatCurve>
{
    static constexpr size_t value = 40; // curve 16, two string lengths, class, script 12
};
template<>
struct MinimumStreamedSize<AnimationClip::PPtrCurve>
{
    static constexpr size_t value = 28;
};
template<>
struct MinimumStreamedSize<AnimationClip::PPtrKeyframe>
{
    static constexpr size_t value = 16;
};
template<>
struct MinimumStreamedSize<GenericBinding>
{
    static constexpr size_t value = 24;
};
template<>
struct MinimumStreamedSize<AnimationEvent>
{
    static constexpr size_t value = 36; // time, two string lengths, reference 12, three values
};
template<>
struct MinimumStreamedSize<CompressedAnimationCurve>
{
    static constexpr size_t value = 4;
};

// Quaternion and vector keys are stored as they lie in memory: the plain reader copies a key array
// as one block.
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52 && sizeof(KeyframeTpl<Vector3f>) == 40);
template<>
struct StoredAsInMemory<KeyframeTpl<Quaternionf>> : std::true_type
{
};
template<>
struct StoredAsInMemory<KeyframeTpl<Vector3f>> : std::true_type
{
};

// The clip's curve and event vectors (and the temporary rotation lists) are sized exactly.
template<>
struct TrimmedOnRead<AnimationClip::QuaternionCurve> : std::true_type
{
};
template<>
struct TrimmedOnRead<AnimationClip::Vector3Curve> : std::true_type
{
};
template<>
struct TrimmedOnRead<AnimationClip::FloatCurve> : std::true_type
{
};
template<>
struct TrimmedOnRead<AnimationClip::PPtrCurve> : std::true_type
{
};
template<>
struct TrimmedOnRead<CompressedAnimationCurve> : std::true_type
{
};
template<>
struct TrimmedOnRead<AnimationEvent> : std::true_type
{
};

template<bool kSwap>
class StreamedBinaryRead;

namespace AnimationClipStoredForm
{
// The clip's strings are standard strings; the transfers move engine strings. The streamed readers
// fill the standard string itself (the stored string's count rule, its bytes, the alignment after).
template<class TransferFunction>
void TransferString(TransferFunction& transfer, std::string& value, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                  std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
    {
        transfer.TransferSTLStyleArray(value, TransferMetaFlags(kHideInEditorMetaFlag));
        transfer.Align();
        return;
    }
    core::string stored;
    if (!transfer.IsReading())
        stored.assign(value.data(), value.size());
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        value.assign(stored.data(), stored.size());
}

template<class T, class TransferFunction>
void TransferReference(TransferFunction& transfer, int& instanceID, const char* name,
                       TransferMetaFlags flags = kNoTransferFlags)
{
    PPtr<T> reference(instanceID);
    transfer.Transfer(reference, name, flags);
    instanceID = reference.GetInstanceID();
}
} // namespace AnimationClipStoredForm

// A curve with its path: quaternion and vector curves.
template<class Record>
struct PathCurveTraits
{
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Record& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        AnimationClipStoredForm::TransferString(transfer, data.path, "path");
    }
};
template<>
struct SerializeTraits<AnimationClip::QuaternionCurve> : PathCurveTraits<AnimationClip::QuaternionCurve>
{
    static const char* GetTypeString() { return "QuaternionCurve"; }
};
template<>
struct SerializeTraits<AnimationClip::Vector3Curve> : PathCurveTraits<AnimationClip::Vector3Curve>
{
    static const char* GetTypeString() { return "Vector3Curve"; }
};

// A curve of a property: float and reference curves.
template<class Record>
struct PropertyCurveTraits
{
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Record& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        AnimationClipStoredForm::TransferString(transfer, data.attribute, "attribute");
        AnimationClipStoredForm::TransferString(transfer, data.path, "path");
        transfer.Transfer(data.classID, "classID");
        AnimationClipStoredForm::TransferReference<MonoScript>(transfer, data.script, "script");
    }
};
template<>
struct SerializeTraits<AnimationClip::FloatCurve> : PropertyCurveTraits<AnimationClip::FloatCurve>
{
    static const char* GetTypeString() { return "FloatCurve"; }
};

template<>
struct SerializeTraits<AnimationClip::PPtrKeyframe>
{
    static const char* GetTypeString() { return "PPtrKeyframe"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimationClip::PPtrKeyframe& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        AnimationClipStoredForm::TransferReference<Object>(transfer, data.value, "value");
    }
};

template<>
struct SerializeTraits<AnimationClip::PPtrCurve> : PropertyCurveTraits<AnimationClip::PPtrCurve>
{
    static const char* GetTypeString() { return "PPtrCurve"; }
};

template<>
struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.attribute, "attribute");
        int script = data.script;
        AnimationClipStoredForm::TransferReference<Object>(transfer, script, "script");
        data.script = script;
        transfer.Transfer(data.classID, "classID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(data.isPPtrCurve, "isPPtrCurve");
    }
};

template<>
struct SerializeTraits<AnimationClip::ClipBindingConstant>
{
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimationClip::ClipBindingConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.genericBindings, "genericBindings");
        std::vector<PPtr<Object>> mapping;
        if (!transfer.IsReading())
        {
            for (int id : data.pptrCurveMapping)
                mapping.push_back(PPtr<Object>(id));
        }
        transfer.Transfer(mapping, "pptrCurveMapping");
        data.pptrCurveMapping.clear();
        for (const PPtr<Object>& reference : mapping)
            data.pptrCurveMapping.push_back(reference.GetInstanceID());
    }
};

template<>
struct SerializeTraits<AnimationEvent>
{
    static const char* GetTypeString() { return "AnimationEvent"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimationEvent& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        AnimationClipStoredForm::TransferString(transfer, data.functionName, "functionName");
        AnimationClipStoredForm::TransferString(transfer, data.stringParameter, "data");
        AnimationClipStoredForm::TransferReference<Object>(transfer, data.objectReferenceParameter,
                                                           "objectReferenceParameter");
        transfer.Transfer(data.floatParameter, "floatParameter");
        transfer.Transfer(data.intParameter, "intParameter");
        transfer.Transfer(data.messageOptions, "messageOptions");
    }
};

// The clip's bounds as an "AABB" whose centre and extent carry the vector flag, as every vector
// value of the clip does.
struct StoredClipBounds
{
    AABB* bounds;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds->m_Center, "m_Center", TransferMetaFlags(0x200000));
        transfer.Transfer(bounds->m_Extent, "m_Extent", TransferMetaFlags(0x200000));
    }
};

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool skipCompressed = transfer.HasFlags(kTransferSkipCompressedRotations);
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", TransferFunction::kHideInEditorFlags);
        std::vector<CompressedAnimationCurve> none;
        transfer.Transfer(none, "m_CompressedRotationCurves", TransferFunction::kHideInEditorFlags);
        return;
    }
    // Compressed: the plain list is stored empty (and a stored one is read past), the rotations
    // go as compressed records.
    std::vector<QuaternionCurve> plain;
    transfer.Transfer(plain, "m_RotationCurves", TransferFunction::kHideInEditorFlags);
    if (skipCompressed)
        return;
    // Only the writer stores records; the type tree takes its nodes from a default one.
    std::vector<CompressedAnimationCurve> compressed;
    if (transfer.IsWriting())
        CompressCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", TransferFunction::kHideInEditorFlags);
    bool present = transfer.IsReading();
    if constexpr (requires { transfer.LastFieldWasRead(); })
        present = present && transfer.LastFieldWasRead();
    if (!present)
        return;
    DecompressCurves(compressed);
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", TransferMetaFlags(0x10));
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", TransferMetaFlags(0x10));
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", TransferFunction::kHideInEditorFlags);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", TransferFunction::kHideInEditorFlags);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", TransferFunction::kHideInEditorFlags);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", TransferFunction::kHideInEditorFlags);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", TransferFunction::kHideInEditorFlags);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    StoredClipBounds bounds{&m_Bounds};
    transfer.Transfer(bounds, "m_Bounds");
    if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
        RenameRootMotionCurves();
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        int animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }

    // The muscle clip and its arrays go to the clip's blob.
    void* const userData = transfer.GetUserData();
    transfer.SetUserData(static_cast<velkran::memory::Allocator*>(m_ClipAllocator.get()));
    velkran::animation::TransferBlobSerialize(m_MuscleClip, "m_MuscleClip", m_MuscleClipSize, "m_MuscleClipSize",
                                              transfer);
    transfer.SetUserData(userData);
    if (m_MuscleClip == nullptr)
        ReportMuscleClipUnplaced();
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", TransferFunction::kHideInEditorFlags);
    if (transfer.IsReading())
    {
        ClearCachedRange();
        CheckReadMuscleClip(TransferReadFailed(transfer));
    }
}
