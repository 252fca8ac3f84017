// The clip encoders on curves decoded from the bytes: any times (not finite, out of order, equal),
// values and slopes, of every kind (float, vector, rotation, stepped integer, object), written into
// a stream and a dense part of a range and rate from the bytes, then both sampled. Curves the
// encoders refuse are left out; nothing may read or write outside the parts.
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Animation/Velkran/ClipEncoders.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace va = velkran::animation;

namespace
{
float TakeFloat(fuzz::Input& input)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(input.Byte()) << (8 * i);
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

template<class T>
T TakeValue(fuzz::Input& input);
template<>
float TakeValue<float>(fuzz::Input& input)
{
    return TakeFloat(input);
}
template<>
Vector3f TakeValue<Vector3f>(fuzz::Input& input)
{
    const float x = TakeFloat(input), y = TakeFloat(input);
    return Vector3f(x, y, TakeFloat(input));
}
template<>
Quaternionf TakeValue<Quaternionf>(fuzz::Input& input)
{
    const float x = TakeFloat(input), y = TakeFloat(input), z = TakeFloat(input);
    return Quaternionf(x, y, z, TakeFloat(input));
}

// Keys appended in the bytes' order, not sorted, as a stored curve may come.
template<class T>
AnimationCurveTpl<T> TakeCurve(fuzz::Input& input)
{
    std::vector<KeyframeTpl<T>> keys(input.Byte() % 9);
    for (KeyframeTpl<T>& key : keys)
    {
        key.time = TakeFloat(input);
        key.value = TakeValue<T>(input);
        key.inSlope = TakeValue<T>(input);
        key.outSlope = TakeValue<T>(input);
    }
    AnimationCurveTpl<T> curve;
    if (!keys.empty())
        curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

template<class T>
void AddBoth(fuzz::Input& input, va::StreamedClipBuilder& builder, va::DenseClip& dense, int slot)
{
    const AnimationCurveTpl<T> curve = TakeCurve<T>(input);
    va::AddCurveToStreamedClip(builder, slot, curve);
    va::AddCurveToDenseClip(dense, slot, curve);
}

void WriteSeeds(const std::string& folder)
{
    fuzz::Bytes seed;
    fuzz::Append(seed, uint8_t(3));
    for (float v : {0.0f, 1.0f, 30.0f})
        fuzz::Append(seed, v);
    fuzz::Append(seed, uint8_t(0)); // a float curve of two keys
    fuzz::Append(seed, uint8_t(2));
    for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, std::numeric_limits<float>::infinity(), 0.0f})
        fuzz::Append(seed, v);
    fuzz::Append(seed, uint8_t(1)); // a vector curve with a NaN time
    fuzz::Append(seed, uint8_t(2));
    for (int i = 0; i < 20; ++i)
        fuzz::Append(seed, i == 10 ? std::numeric_limits<float>::quiet_NaN() : float(i) * 0.1f);
    fuzz::Append(seed, uint8_t(4)); // an object curve
    fuzz::Append(seed, uint8_t(2));
    for (float v : {0.0f, 5.0f, 0.5f, 6.0f})
        fuzz::Append(seed, v);
    fuzz::WriteSeed(folder, "mixed", seed);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const int curves = input.Byte() % 8;
    const float begin = TakeFloat(input), stop = TakeFloat(input), rate = TakeFloat(input);
    const uint32_t slots = uint32_t(curves) * 4;
    va::StreamedClipBuilder builder(slots, 0);
    va::DenseClip dense;
    va::CreateDenseClip(dense, slots, begin, stop, rate);
    std::vector<int> mapping;
    for (int c = 0; c < curves; ++c)
    {
        const int slot = c * 4;
        switch (input.Byte() % 5)
        {
        case 0:
            AddBoth<float>(input, builder, dense, slot);
            break;
        case 1:
            AddBoth<Vector3f>(input, builder, dense, slot);
            break;
        case 2:
            AddBoth<Quaternionf>(input, builder, dense, slot);
            break;
        default:
        {
            const bool objects = input.Byte() % 2 == 1;
            std::vector<float> times(input.Byte() % 9);
            std::vector<int> values(times.size());
            for (size_t i = 0; i < times.size(); ++i)
            {
                times[i] = TakeFloat(input);
                values[i] = int(TakeFloat(input));
            }
            if (objects)
                va::AddMappedPPtrCurveToStreamedClip(builder, slot, mapping, times.data(), values.data(), int(times.size()));
            else
                va::AddIntegerCurveToStreamedClip(builder, slot, times.data(), values.data(), int(times.size()));
        }
        }
    }
    va::StreamedClip stream;
    va::CreateStreamClipConstant(builder, stream);
    va::StreamedClipMemory memory;
    va::CreateStreamedClipMemory(stream, memory);
    std::vector<float> out(slots + 1);
    for (float t : {-1.0f, 0.0f, 0.5f, 2.0f, TakeFloat(input), TakeFloat(input)})
    {
        if (std::isfinite(t))
            va::SampleClip(stream, memory, t, out.data());
        if (dense.m_FrameCount > 0 && std::isfinite(t))
            va::SampleClip(dense, t, out.data());
    }
    return 0;
}
