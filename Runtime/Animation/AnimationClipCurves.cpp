// Editing a clip's curves by property path, cutting a range of one clip into another, and the
// rotation curves' compressed records. Main thread, but for CompressCurves, which runs where the
// writer runs.
#include "Runtime/Animation/AnimationClip.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurveUtility.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"

namespace
{
constexpr int kEditedTransformClassID = 4;
constexpr int kEditedRectTransformClassID = 224;

// Picks which of the clip's curve vectors SetCurve edits.
enum class TransformSet
{
    kRotation,
    kEuler,
    kPosition,
    kScale,
    kNone
};

// One transform property under its stored and its script name. Both are used as prefixes to select
// the row and as whole names when a curve is removed.
struct TransformRow
{
    TransformSet set;
    const char* longName;
    const char* shortName;
    int components;          // x, y, z (and w)
    const char* removalText; // the refusal of a single component's removal, around the attribute
};

// Tried in this order, by prefix.
const TransformRow kTransformRows[] = {
    {TransformSet::kRotation, "m_LocalRotation", "localRotation", 4,
     "Can't remove individual animation rotation curve "},
    {TransformSet::kEuler, "m_LocalEuler", "localEuler", 3, "Can't remove individual rotation animation curve "},
    {TransformSet::kPosition, "m_LocalPosition", "localPosition", 3,
     "Can't remove individual position animation curve "},
    {TransformSet::kScale, "m_LocalScale", "localScale", 3, "Can't remove individual scale animation curve "},
};

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix simply compares unequal; position 0 is valid even for an
    // empty string, so nothing throws.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Null sends the caller to the float curves. On class 4 "m_LocalPosition.x" gives the position
// row; on class 224 it gives null and becomes a float curve, while "m_LocalScale.x" gives the
// scale row on both.
const TransformRow* SelectTransformRow(int classID, const std::string& attribute)
{
    const bool transformType = classID == kEditedTransformClassID || classID == kEditedRectTransformClassID;
    for (const TransformRow& row : kTransformRows)
    {
        if (!StartsWith(attribute, row.longName) && !StartsWith(attribute, row.shortName))
            continue;
        // A rect transform's position is its own property, animated as a float.
        const bool classFits = row.set == TransformSet::kPosition ? classID == kEditedTransformClassID : transformType;
        // The first row whose prefix matches decides: when the class does not fit, the search ends
        // rather than trying later rows.
        return classFits ? &row : nullptr;
    }
    return nullptr;
}

// The component named by the attribute's last character, -1 for none of the row's.
int ComponentOf(const std::string& attribute, int components)
{
    // Calling back() on an empty string is undefined, so this test comes first.
    if (attribute.empty())
        return -1;
    const char* letters = "xyzw";
    const char* found = std::strchr(letters, attribute.back());
    // strchr also finds the terminating zero, so an attribute ending in a zero character would
    // otherwise yield index 4.
    if (found == nullptr || *found == '\0')
        return -1;
    // The limit comes from the row: "m_LocalRotation.w" gives 3 of 4, but a position ending in "w"
    // gives 3 of 3 and so -1. The bare "m_LocalPosition" ends in "n" and gives -1 too.
    const int component = int(found - letters);
    return component < components ? component : -1;
}

// The first record of the path wins. The pointer holds only until the vector grows or loses an
// element.
template<class Record>
Record* FindByPath(std::vector<Record>& records, const std::string& path)
{
    for (Record& record : records)
    {
        if (record.path == path)
            return &record;
    }
    return nullptr;
}

// All four keys must agree, so the same attribute on two scripts makes two curves. An iterator is
// returned because SetCurve may erase through it; end() means not found.
template<class Record>
typename std::vector<Record>::iterator FindFloatRecord(std::vector<Record>& records, const std::string& path,
                                                       int classID, int script, const std::string& attribute)
{
    for (auto it = records.begin(); it != records.end(); ++it)
    {
        if (it->classID == classID && it->path == path && it->attribute == attribute && it->script == script)
            return it;
    }
    return records.end();
}

// Removes or merges one component of a transform curve set.
template<class Record, class Value>
bool EditTransformSet(std::vector<Record>& records, const TransformRow& row, const std::string& path,
                      const std::string& attribute, const AnimationCurve* curve, const Value& defaultValue,
                      bool& modified)
{
    // A null curve asks for removal. The components share one curve record, so only the bare name
    // is accepted: "m_LocalPosition" removes the record, "m_LocalPosition.x" is refused with an
    // error and changes nothing.
    if (curve == nullptr)
    {
        if (attribute != row.longName && attribute != row.shortName)
        {
            ErrorString((std::string(row.removalText) + attribute +
                         " you must remove the entire animation curve with " + row.longName + ".")
                            .c_str());
            return false;
        }
        for (auto it = records.begin(); it != records.end(); ++it)
        {
            if (it->path == path)
            {
                // Erasing invalidates the loop's iterator, so the function returns at once. Only
                // the first record of the path goes.
                records.erase(it);
                modified = true;
                return true;
            }
        }
        // Nothing had this path: modified stays false, and SetCurve then sends no notice.
        return false;
    }
    Record* record = FindByPath(records, path);
    if (record == nullptr)
    {
        // The pointer into the vector stays valid to the end, as nothing more is added in this
        // call.
        record = &records.emplace_back();
        record->path = path;
    }
    const int component = ComponentOf(attribute, row.components);
    modified = true;
    if (component < 0)
    {
        ErrorString(("Can't assign curve because " + attribute + " is not a valid Transform property.").c_str());
        return true;
    }
    // Only the named component is handed over; the curve's other components stay in the same
    // record, so x, y and z can be set by three calls in turn.
    CombineCurve(*curve, component, record->curve, defaultValue);
    return true;
}

// The hash keeps its default of 0. A second curve appended for a path lies behind the first, where
// FindByPath does not reach it.
template<class Record, class Curve>
void AppendCurve(std::vector<Record>& records, const Curve& curve, const std::string& path)
{
    Record& record = records.emplace_back();
    record.curve = curve;
    record.path = path;
}

// Source and destination must be different vectors: the push_back at the end could reallocate the
// one being walked. What the destination already holds is kept.
template<class Record>
void ClipAnimations(const std::vector<Record>& source, float begin, float end, float sampleRate, bool loop,
                    std::vector<Record>& destination)
{
    for (const Record& record : source)
    {
        Record cut;
        // A curve with nothing to cut adds no record, so the destination may gain fewer curves
        // than the source has.
        if (!ClipAnimationCurve(record.curve, cut.curve, begin, end))
            continue;
        cut.path = record.path;
        // True for float curves only. The record types without an attribute discard this branch at
        // compile time, so one template serves them all.
        if constexpr (requires { record.attribute; })
        {
            cut.attribute = record.attribute;
            cut.classID = record.classID;
            cut.script = record.script;
        }
        cut.hash = record.hash;
        cut.curve.SetPreInfinity(1);
        cut.curve.SetPostInfinity(1);
        // The cut starts as a fresh curve, and Euler angles mean another rotation under another
        // order, so the order is carried over.
        cut.curve.SetRotationOrder(record.curve.GetRotationOrder());
        if (loop)
        {
            // The cut's times start at 0, so the closing key goes to its length plus one frame:
            // from 1 to 3 at 60 frames a second that is 2 + 1/60, about 2.0167.
            AddLoopingFrame(cut.curve, (end - begin) + 1.0f / sampleRate);
            // Has to follow the added key. A quaternion and its negative are the same rotation,
            // but blending between opposite signs would turn the long way round in the loop's last
            // frame.
            if constexpr (std::is_same_v<Record, AnimationClip::QuaternionCurve>)
                EnsureQuaternionContinuityLoopFrame(cut.curve);
        }
        destination.push_back(std::move(cut));
    }
}
} // namespace

void AnimationClip::SetCurve(const std::string& path, int classID, int script, const std::string& attribute,
                             const AnimationCurve* curve, bool notify)
{
    // The checks come before any change, so a refused call leaves curves, muscle data and cached
    // range as they were.
    if (!m_Legacy)
    {
        ErrorString("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1)
    {
        ErrorString("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    bool modified = false;
    // A matching row decides the route for good: its curve never falls back to the float curves,
    // even when the edit is refused.
    if (const TransformRow* row = SelectTransformRow(classID, attribute))
    {
        switch (row->set)
        {
        case TransformSet::kRotation:
            EditTransformSet(m_RotationCurves, *row, path, attribute, curve, Quaternionf(0, 0, 0, 0), modified);
            break;
        case TransformSet::kEuler:
            EditTransformSet(m_EulerCurves, *row, path, attribute, curve, Vector3f(0, 0, 0), modified);
            // Taking an Euler curve away always drops the muscle data and tells the users.
            if (modified && curve == nullptr)
            {
                ClipWasModified(true);
                return;
            }
            break;
        case TransformSet::kPosition:
            EditTransformSet(m_PositionCurves, *row, path, attribute, curve, Vector3f(0, 0, 0), modified);
            break;
        case TransformSet::kScale:
            // Scale passes ones as the default value where the other sets pass zeros, 1 being the
            // scale that changes nothing.
            EditTransformSet(m_ScaleCurves, *row, path, attribute, curve, Vector3f(1, 1, 1), modified);
            break;
        // No row of the table carries this value; the case only completes the switch.
        case TransformSet::kNone:
            break;
        }
    }
    else
    {
        auto found = FindFloatRecord(m_FloatCurves, path, classID, script, attribute);
        if (curve == nullptr)
        {
            // Removing a curve that does not exist is no error, and leaves without a notice.
            if (found == m_FloatCurves.end())
                return;
            m_FloatCurves.erase(found);
        }
        else if (found != m_FloatCurves.end())
        {
            // Replaces the keys in place: the record keeps its position and its hash.
            found->curve = *curve;
        }
        else
        {
            FloatCurve& record = m_FloatCurves.emplace_back();
            record.path = path;
            record.attribute = attribute;
            record.classID = classID;
            record.script = script;
            record.curve = *curve;
        }
        modified = true;
    }
    // With notify false the cached range and the muscle data stay as they are. A caller making
    // many edits can pass false and then call ClipWasModified once, which brings both up to date.
    if (modified && notify)
        ClipWasModified(true);
}

bool AnimationClip::GetCurve(const std::string& path, int classID, int script, const std::string& attribute,
                             AnimationCurve& out)
{
    // Attributes of other classes, and transform attributes not matched below, are looked up among
    // the float curves. On every path that returns false, out is left untouched.
    if (classID == kEditedTransformClassID)
    {
        const bool rotation = StartsWith(attribute, "m_LocalRotation");
        std::vector<Vector3Curve>* vectors = nullptr;
        if (!rotation)
        {
            if (StartsWith(attribute, "m_LocalPosition"))
                vectors = &m_PositionCurves;
            else if (StartsWith(attribute, "m_LocalScale"))
                vectors = &m_ScaleCurves;
        }
        if (rotation || vectors != nullptr)
        {
            // Only the vector that fits is searched and the other pointer stays null, so both
            // being null means the path has no such curve.
            QuaternionCurve* rotationRecord = rotation ? FindByPath(m_RotationCurves, path) : nullptr;
            Vector3Curve* vectorRecord = rotation ? nullptr : FindByPath(*vectors, path);
            if (rotationRecord == nullptr && vectorRecord == nullptr)
                return false;
            // Checked before it is used as an index: a vector curve fills fewer of the four slots,
            // and "w" on a position must not reach the fourth.
            const int component = ComponentOf(attribute, rotation ? 4 : 3);
            if (component < 0)
            {
                ErrorString(("Can't get curve because " + attribute + " is not a valid Transform property.").c_str());
                return false;
            }
            AnimationCurve components[4];
            if (rotation)
                ExpandQuaternionCurve(rotationRecord->curve, components);
            else
                ExpandVector3Curve(vectorRecord->curve, components);
            // The record is split into separate float curves and one is copied out, so editing the
            // result does not change the clip; it has to go back through SetCurve.
            out = components[component];
            return true;
        }
    }
    auto found = FindFloatRecord(m_FloatCurves, path, classID, script, attribute);
    if (found == m_FloatCurves.end())
        return false;
    out = found->curve;
    return true;
}

void AnimationClip::AddQuaternionCurve(const AnimationCurveQuat& curve, const std::string& path)
{
    AppendCurve(m_RotationCurves, curve, path);
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    AppendCurve(m_EulerCurves, curve, path);
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    AppendCurve(m_PositionCurves, curve, path);
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    AppendCurve(m_ScaleCurves, curve, path);
}

// Script and hash keep their default of 0, so SetCurve and GetCurve find this curve only when
// asked with script 0.
void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const std::string& path, int classID,
                                  const std::string& attribute)
{
    FloatCurve& record = m_FloatCurves.emplace_back();
    record.curve = curve;
    record.path = path;
    record.classID = classID;
    record.attribute = attribute;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    // The muscle data goes too. The range computed afterwards rests on the events alone, or is (0,
    // 1) when there are none.
    ClipWasModified(true);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        EnsureQuaternionContinuityAndRecalculateSlope(record.curve);
    // Signs and slopes change here, not the set of curves, so the muscle data, the cached range
    // and the object users are left alone.
    TellLegacyStates();
}

void AnimationClip::CompressCurves(std::vector<CompressedAnimationCurve>& out)
{
    // Records and curves share their index, and an empty clip empties the output.
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        // Keys are sorted by time, so the first one tells. The tolerance lets rounding pass:
        // -0.000001 is silent, -0.01 is logged, once per call however many curves are affected.
        // The curve is compressed either way.
        if (!warned && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -1e-5f)
        {
            warned = true;
            DebugStringToFile(Format("Animation Clip %s contains negative time keys. This may cause your animation to "
                                     "look wrong, as negative time keys are not supported in compressed animation "
                                     "clips!",
                                     GetName())
                                  .c_str(),
                              0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        }
        ::QuaternionCurve source;
        // The global type, not the clip's nested one of the same name; the leading colons matter
        // inside a member function. Working on a copy leaves the clip unchanged while it is being
        // written.
        source.curve = curve;
        source.path.assign(m_RotationCurves[i].path.data(), m_RotationCurves[i].path.size());
        out[i].CompressQuatCurve(source);
    }
}

void AnimationClip::DecompressCurves(std::vector<CompressedAnimationCurve>& records)
{
    // Built aside and swapped in at the end, so the clip never holds a half-filled set. The old
    // rotation curves are replaced rather than extended, hashes restart at 0, and no notice is
    // sent.
    std::vector<QuaternionCurve> rotations(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        ::QuaternionCurve curve;
        records[i].DecompressQuatCurve(curve);
        rotations[i].curve = curve.curve;
        rotations[i].path.assign(curve.path.data(), curve.path.size());
    }
    m_RotationCurves.swap(rotations);
}

void ClipAnimation(AnimationClip& source, AnimationClip& destination, float a, float b, bool loop)
{
    // The ends may come in either order: a = 3, b = 1 cuts from 1 to 3.
    const float begin = a < b ? a : b;
    const float end = a < b ? b : a;
    // The source's rate sets the length of the loop frame, whatever rate the destination has.
    const float rate = source.GetSampleRate();
    ClipAnimations(source.GetRotationCurves(), begin, end, rate, loop, destination.GetRotationCurves());
    ClipAnimations(source.GetEulerCurves(), begin, end, rate, loop, destination.GetEulerCurves());
    ClipAnimations(source.GetPositionCurves(), begin, end, rate, loop, destination.GetPositionCurves());
    ClipAnimations(source.GetScaleCurves(), begin, end, rate, loop, destination.GetScaleCurves());
    // Events and reference curves are not cut. The destination is told nothing and keeps its
    // cached range, so the caller follows up with ClipWasModified.
    ClipAnimations(source.GetFloatCurves(), begin, end, rate, loop, destination.GetFloatCurves());
}

void CopyAnimation(AnimationClip& source, AnimationClip& destination)
{
    // Assignment replaces what the destination had, unlike the appending cut above. Its events,
    // reference curves, sample rate, wrap mode and muscle clip stay its own, and no notice is
    // sent.
    destination.GetRotationCurves() = source.GetRotationCurves();
    destination.GetEulerCurves() = source.GetEulerCurves();
    destination.GetPositionCurves() = source.GetPositionCurves();
    destination.GetScaleCurves() = source.GetScaleCurves();
    destination.GetFloatCurves() = source.GetFloatCurves();
}

void EnsureLoopFrameContinuity(AnimationCurveQuat& curve)
{
    EnsureQuaternionContinuityLoopFrame(curve);
}
