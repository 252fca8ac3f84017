/*
 * Runs the parts of a clip's life other than curve editing: loading, naming, change notices, the
 * time range and ownership of the muscle clip. Loading and ClipWasModified both go through
 * SendModificationNotice, which tells the object users, drops the cached range and calls the
 * process-wide callback. GetRange merges muscle clip times, curves and events, then caches the
 * result until it is next invalidated. The summary speeds and the loop flag come from the muscle
 * clip alone and read as zero or false without one. That clip lives in the memory of
 * m_ClipAllocator, so the two are released or replaced together.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationClipStoredForm.h"
#include "Runtime/Objects/ObjectSerialize.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_MODULE_CLASS(AnimationClip, "AnimationClip", "", 74, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
// Inverted on purpose, so that the first curve merged in replaces both ends: widened by (0.5, 2)
// it becomes (0.5, 2). GetRange also compares against it to detect that nothing contributed.
const std::pair<float, float> kNoRange(kInf, -kInf);
AnimationClip::DidModifyClipCallback s_DidModifyClip = nullptr;

// The accumulated bound is the first argument of min and max: a curve bound that is not a number
// fails the comparison and leaves the range as it was.
void Widen(std::pair<float, float>& range, const std::pair<float, float>& curve)
{
    range.first = std::min(range.first, curve.first);
    range.second = std::max(range.second, curve.second);
}
} // namespace

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode) : Motion(label, mode)
{
}

AnimationClip::~AnimationClip()
{
    // The muscle clip is a raw pointer into the allocator's memory, so it has to be destroyed
    // here, while the m_ClipAllocator member still exists.
    ThreadedCleanup();
}

void AnimationClip::SetDidModifyClipCallback(DidModifyClipCallback callback)
{
    s_DidModifyClip = callback;
}

void AnimationClip::SendModificationNotice()
{
    NotifyObjectUsers(MessageIdentifier::kDidModifyMotion);
    m_RangeCached.store(false, std::memory_order_relaxed);
    TellLegacyStates();
}

void AnimationClip::TellLegacyStates()
{
    if (s_DidModifyClip != nullptr)
        s_DidModifyClip(this, nullptr);
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SendModificationNotice();
}

void AnimationClip::CheckReadMuscleClip(bool readFailed)
{
    if (m_MuscleClip == nullptr)
        return;
    const char* reason = nullptr;
    // The reason doubles as the verdict: the validator's return value is not used, and a reason
    // still null afterwards means the clip is kept. After a failed read the content is not
    // examined at all.
    if (readFailed)
        reason = "its stored data is cut short or corrupt";
    else
        velkran::animation::IsValidMuscleClip(*m_MuscleClip, &reason);
    if (reason == nullptr)
        return;
    ErrorStringObject(
        Format("The animation clip '%s' has a muscle clip that cannot be played (%s): it is dropped", GetName(), reason)
            .c_str(),
        GetInstanceID());
    CleanupVelkranData();
}

void AnimationClip::RenameRootMotionCurves()
{
    constexpr int kAnimatorClassID = 95;
    static const char* const kNames[][2] = {
        {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
        {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"}};
    for (FloatCurve& curve : m_FloatCurves)
    {
        // On another class an attribute of the same name is a different property and keeps its
        // name.
        if (curve.classID != kAnimatorClassID)
            continue;
        for (const auto& name : kNames)
        {
            // Whole names are compared: "MotionT.x" becomes "RootT.x", while "MotionT.x2" would
            // stay. A curve matches at most one row, hence the break.
            if (curve.attribute == name[0])
            {
                curve.attribute = name[1];
                break;
            }
        }
    }
}

void AnimationClip::ClipWasModified(bool cleanupMuscleData)
{
    // Dropped before the notice, so that a user reacting to it already gets null from
    // GetRuntimeAsset. With false the muscle clip survives and only the notice goes out.
    if (cleanupMuscleData)
        CleanupVelkranData();
    SendModificationNotice();
}

void AnimationClip::ReportMuscleClipUnplaced()
{
    ErrorStringObject(
        Format("The animation clip '%s' has no memory for its muscle clip: it is dropped", GetName()).c_str(),
        GetInstanceID());
    // Also resets the size and the bindings, so no binding table remains without its clip.
    CleanupVelkranData();
}

void AnimationClip::CleanupVelkranData()
{
    // The constant is destroyed before its chain is released, because it lies in that chain's
    // memory. The exchange clears the member first, so a second call, such as the destructor's
    // after an earlier cleanup, finds no clip to destroy twice.
    velkran::animation::DestroyClipMuscleConstant(std::exchange(m_MuscleClip, nullptr), *m_ClipAllocator);
    // This is the chain's own Release, reached through the arrow. The release() of unique_ptr
    // would give up the chain and leave the member null, which GetClipAllocator relies on never
    // happening.
    m_ClipAllocator->Release();
    m_MuscleClipSize = 0;
    m_ClipBindingConstant = ClipBindingConstant();
}

void AnimationClip::ClearCachedRange()
{
    // Tells nobody: the next GetRange simply computes the range again.
    m_RangeCached.store(false, std::memory_order_relaxed);
}

void AnimationClip::MainThreadCleanup()
{
    // Both farewells go out before the base cleanup, while listeners can still use the pointer to
    // find and drop what they hold.
    if (s_DidModifyClip != nullptr)
        s_DidModifyClip(nullptr, this);
    NotifyObjectUsers(MessageIdentifier::kDidDeleteMotion);
    Super::MainThreadCleanup();
}

void AnimationClip::SetName(const char* name)
{
    // A copy, since the base call may replace the text behind GetName. Setting the same name again
    // then sends no notice. The range does not depend on the name, so its cache stays.
    const std::string previous = GetName();
    Super::SetName(name);
    if (previous != GetName())
        NotifyObjectUsers(MessageIdentifier::kDidModifyMotion);
}

// The floor keeps the frame length 1 / rate finite: at exactly 1e-5 a frame lasts 100000 seconds.
void AnimationClip::SetSampleRate(float rate)
{
    // Not a number fails every comparison: tested the other way round, it would pass and turn
    // every range that a reference curve widens into not-a-number.
    if (!(rate >= 1e-5f))
    {
        DebugStringToFile("Framerate of 0 or less is not allowed", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    m_SampleRate = rate;
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Pairs with the release store at the end: a thread that sees the flag set also sees both
    // bounds, so these two loads can be relaxed.
    if (m_RangeCached.load(std::memory_order_acquire))
        return std::make_pair(m_CachedRangeStart.load(std::memory_order_relaxed),
                              m_CachedRangeStop.load(std::memory_order_relaxed));
    std::pair<float, float> range = kNoRange;
    // A legacy clip plays from its curves, so its muscle times are left out even when it has a
    // muscle clip.
    if (!IsLegacy() && m_MuscleClip != nullptr)
        range = std::make_pair(m_MuscleClip->m_StartTime, m_MuscleClip->m_StopTime);
    for (const QuaternionCurve& c : m_RotationCurves)
        Widen(range, c.curve.GetRange());
    for (const std::vector<Vector3Curve>* list : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
        for (const Vector3Curve& c : *list)
            Widen(range, c.curve.GetRange());
    for (const FloatCurve& c : m_FloatCurves)
        Widen(range, c.curve.GetRange());
    // A reference key holds for one frame.
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        // Relies on keys sorted by time. With keys at 0 and 1 and 60 frames a second the range is
        // (0, 1.0167).
        if (!c.curve.empty())
            Widen(range, std::make_pair(c.curve.front().time, c.curve.back().time + 1.0f / m_SampleRate));
    }
    // An event is a point and adds no frame: a clip with a single event at 2 and nothing else has
    // the range (2, 2), so its length is 2.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            range.first = std::min(range.first, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            range.second = std::max(range.second, m_Events.back().time);
    }
    // Without this an empty clip would report a length of minus infinity.
    if (range == kNoRange)
        range = std::make_pair(0.0f, 1.0f);
    m_CachedRangeStart.store(range.first, std::memory_order_relaxed);
    m_CachedRangeStop.store(range.second, std::memory_order_relaxed);
    // Must stay the last store, or another thread could take the flag for bounds that are not
    // written yet.
    m_RangeCached.store(true, std::memory_order_release);
    return range;
}

float AnimationClip::GetAverageDuration()
{
    // The muscle clip's own span, not the full range: from 0.5 to 2 it is 1.5, while GetLength
    // answers with a stop time.
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageSpeed : Vector3f(0.0f, 0.0f, 0.0f);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float length = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    const float half = GetAverageAngularSpeed() * 0.5f;
    // Turning raises the speed by the square of half the angular speed: a speed of (3, 0, 4) has
    // length 5, and with an angular speed of 2 the result is 5 * (1 + 1) = 10. The turn's
    // direction does not matter, and turning on the spot gives 0.
    return length * (1.0f + half * half);
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

bool AnimationClip::IsHumanMotion()
{
    // Muscle indices above 13 are humanoid muscles and goals (0 to 13 are root and motion values).
    // Least real so far: no muscle name table yet, so only the muscle clip's bindings can tell.
    constexpr int kAnimatorClassID = 95;
    if (m_MuscleClip == nullptr)
        return false;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        // The class is tested as well because in a transform binding the same field tells
        // position, rotation, scale or Euler apart.
        if (binding.classID == kAnimatorClassID && binding.attribute > 13u)
            return true;
    }
    return false;
}

void AnimationClip::GetStats(AnimationClipStats& stats) const
{
    // Reset first, so counts left from an earlier clip are not added to.
    stats = AnimationClipStats();
    stats.size = int(m_MuscleClipSize);
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return;
    constexpr uint16_t kTransform = 4; // compared exactly: rect transform bindings are generic
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        // One binding stands for a whole vector or quaternion here: a position, a rotation and a
        // muscle binding together give totalCurves 3 + 4 + 1 = 8. A transform attribute not listed
        // below is not counted.
        if (binding.classID == kTransform)
        {
            switch (binding.attribute)
            {
            case kBindPosition:
                stats.positionCurves += 1;
                stats.totalCurves += 3;
                break;
            case kBindRotation:
                stats.quaternionCurves += 1;
                stats.totalCurves += 4;
                break;
            case kBindScale:
                stats.scaleCurves += 1;
                stats.totalCurves += 3;
                break;
            case kBindEulerRotation:
                stats.eulerCurves += 1;
                stats.totalCurves += 3;
                break;
            default:
                break;
            }
        }
        else if (binding.isPPtrCurve != 0)
        {
            stats.pptrCurves += 1;
            stats.totalCurves += 1;
        }
        else if (binding.customType == kBindMuscle)
        {
            stats.muscleCurves += 1;
            stats.totalCurves += 1;
        }
        else
        {
            stats.genericCurves += 1;
            stats.totalCurves += 1;
        }
    }
    // Taken from the muscle clip's own counters, not from the walk over the bindings.
    stats.constantCurves = int(m_MuscleClip->m_ConstantCurveCount);
    stats.denseCurves = int(m_MuscleClip->m_DenseCurveCount);
    stats.streamCurves = int(m_MuscleClip->m_StreamedCurveCount);
}

const velkran::animation::ClipMuscleConstant* AnimationClip::GetRuntimeAsset() const
{
    return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::SetMuscleClip(velkran::animation::MuscleClipBlob clip, uint32_t size, ClipBindingConstant bindings)
{
    // The old clip has to be destroyed with its own chain before the assignment below replaces
    // that chain. No notice is sent here; a caller that sends one must pass false to
    // ClipWasModified, whose default would drop the clip just set.
    CleanupVelkranData();
    if (clip)
    {
        velkran::animation::ClipMuscleConstant* constant = nullptr;
        m_ClipAllocator = clip.Release(constant);
        m_MuscleClip = constant;
    }
    // An empty blob forces the size to 0 whatever was passed, and the emptied old chain stays in
    // place, so m_ClipAllocator is not null either way. The bindings are stored in both cases.
    m_MuscleClipSize = m_MuscleClip != nullptr ? size : 0;
    m_ClipBindingConstant = std::move(bindings);
}
