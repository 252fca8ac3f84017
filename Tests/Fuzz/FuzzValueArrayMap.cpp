// The value array's copies, blends and layer combination driven from the input: two layouts (a
// count, then a type byte per entry, any type including those without storage), a map of each
// direction whose entries may name no entry, the values, masks and weights (any float, NaN and
// infinities among them), then every operation. The records are all made from their layouts, as
// the evaluation makes them; the map copies check every slot they name.
#include <cstring>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
using namespace velkran;

constexpr uint8_t kMostEntries = 48;

// A layout from its count byte and type bytes.
std::vector<ValueType> Layout(fuzz::Input& input)
{
    std::vector<ValueType> types(input.Byte() % (kMostEntries + 1));
    for (ValueType& type : types)
        type = ValueType(input.Byte() % (kLastType + 1));
    return types;
}

float Float(fuzz::Input& input)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(input.Byte()) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Every value of the array from the input (zeros once it runs out).
void Fill(ValueArray& values, fuzz::Input& input)
{
    for (Vector3f& v : values.m_PositionValues)
        v = Vector3f(Float(input), Float(input), Float(input));
    for (Quaternionf& q : values.m_QuaternionValues)
        q = Quaternionf(Float(input), Float(input), Float(input), Float(input));
    for (Vector3f& v : values.m_ScaleValues)
        v = Vector3f(Float(input), Float(input), Float(input));
    for (float& f : values.m_FloatValues)
        f = Float(input);
    for (int32_t& i : values.m_IntValues)
        i = int32_t(input.Byte()) - 128;
    for (uint8_t& b : values.m_BoolValues)
        b = input.Byte() & 1;
}

void Fill(ValueArrayMask& mask, fuzz::Input& input)
{
    for (ValueSection<uint8_t>* section : {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues,
                                           &mask.m_FloatValues, &mask.m_IntValues})
        for (uint8_t& flag : *section)
            flag = input.Byte() & 1;
}

// One map entry per entry of `count`, each -1, a valid index or one past any.
std::vector<int32_t> Map(size_t count, size_t targets, fuzz::Input& input)
{
    std::vector<int32_t> map(count);
    for (int32_t& entry : map)
    {
        const uint8_t b = input.Byte();
        entry = b == 0xFF ? -1 : b == 0xFE ? int32_t(1000000) : int32_t(targets == 0 ? b : b % (targets + 1));
    }
    return map;
}

void Run(fuzz::Input& input)
{
    memory::Allocator& heap = GetHeapAllocator();
    const std::vector<ValueType> sourceTypes = Layout(input);
    const std::vector<ValueType> destinationTypes = Layout(input);
    ValueArrayConstant* source = CreateValueArrayConstant(std::span<const ValueType>(sourceTypes), heap);
    ValueArrayConstant* destination = CreateValueArrayConstant(std::span<const ValueType>(destinationTypes), heap);
    if (source == nullptr || destination == nullptr)
    {
        DestroyValueArrayConstant(source, heap);
        DestroyValueArrayConstant(destination, heap);
        return;
    }
    const std::vector<int32_t> map = Map(destinationTypes.size(), sourceTypes.size(), input);
    const std::vector<int32_t> reverse = Map(sourceTypes.size(), destinationTypes.size(), input);

    ValueArray from = CreateValueArray(*source), to = CreateValueArray(*destination);
    Fill(from, input);
    Fill(to, input);
    ValueArrayCopy(*source, from, *destination, to, map.data());
    ValueArrayReverseCopy(*source, from, *destination, to, reverse.data());

    // Blends, layers and corrections over the destination's layout.
    ValueArray defaults = CreateValueArray(*destination), output = CreateValueArray(*destination);
    Fill(defaults, input);
    ValueArrayMask outputMask = CreateValueArrayMask(*destination), inputMask = CreateValueArrayMask(*destination);
    ValueArrayWeight* weights = CreateValueArrayWeight(*destination, heap);
    if (weights == nullptr)
    {
        DestroyValueArrayConstant(source, heap);
        DestroyValueArrayConstant(destination, heap);
        return;
    }
    ValueArrayBlendBegin(outputMask);
    const int inputs = input.Byte() % 5;
    for (int k = 0; k < inputs; ++k)
    {
        ValueArray next = CreateValueArray(*destination);
        Fill(next, input);
        Fill(inputMask, input);
        ValueArrayBlendNode(output, *weights, outputMask, next, inputMask, Float(input));
    }
    ValueArrayBlendEnd(output, outputMask, *weights, (input.Byte() & 1) != 0 ? &defaults : nullptr);

    ValueArrayMask pending = CreateValueArrayMask(*destination), layerMask = CreateValueArrayMask(*destination);
    SetValueMask(pending, true);
    Fill(layerMask, input);
    ValueArrayAdd(defaults, to, layerMask, Float(input), (input.Byte() & 1) != 0, output, pending);
    AndValueMask(layerMask, outputMask);
    OrValueMask(pending, layerMask);
    InvertValueMask(pending);
    ValueArrayCopy(output, to, pending);
    ValueArrayCopyInverseMask(defaults, to, pending);
    ValueArraySub(defaults, to, layerMask);
    ValueArrayLoop(defaults, output, to, Float(input), layerMask);
    ValueArrayCopy(to, output);

    DestroyValueArrayWeight(weights, heap);
    DestroyValueArrayConstant(source, heap);
    DestroyValueArrayConstant(destination, heap);
}

void WriteSeeds(const std::string& folder)
{
    // Layouts of every kind, maps that skip, cross types and point past the end, and values of
    // 1.0 (0x3F800000), NaN (0x7FC00000) and infinity (0x7F800000).
    const std::vector<uint8_t> kinds = {kPositionType, kQuaternionType, kScaleType, kFloatType,
                                        kInt32Type,    kBoolType,       kTriggerType, 0,
                                        2,             5,               kLastType};
    const struct
    {
        const char* name;
        uint32_t fill;
    } fills[] = {{"ones", 0x3F800000u}, {"nan", 0x7FC00000u}, {"infinity", 0x7F800000u}};
    for (const auto& f : fills)
    {
        fuzz::Bytes seed;
        seed.push_back(uint8_t(kinds.size()));
        seed.insert(seed.end(), kinds.begin(), kinds.end());
        seed.push_back(uint8_t(kinds.size()));
        seed.insert(seed.end(), kinds.rbegin(), kinds.rend());
        for (size_t i = 0; i < kinds.size(); ++i)
            seed.push_back(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0xFE : uint8_t(i));
        for (size_t i = 0; i < kinds.size(); ++i)
            seed.push_back(uint8_t(kinds.size() - 1 - i));
        for (int i = 0; i < 400; ++i)
            fuzz::Append(seed, f.fill);
        fuzz::WriteSeed(folder, std::string("value-array-map-") + f.name, seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    Run(input);
    return 0;
}
