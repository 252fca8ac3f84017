#pragma once
// The flat value layout the evaluation core blends into: one entry per value with its identifier,
// its section (type) and its slot within that section.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/ChainedAllocator.h"

namespace velkran
{
enum ValueType
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10 // none
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kFloatType;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    memory::BlobVector<ValueConstant> m_ValueArray;

    // With a blob (a clip's), the entries are placed in it (else on the heap).
    explicit ValueArrayConstant(memory::ChainedAllocator* blob = nullptr)
        : m_ValueArray(memory::BlobAllocator<ValueConstant>(blob))
    {
    }

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ValueArray, "m_ValueArray");
    }
};

// The position of the first entry with that identifier; -1 when none (or no constant).
inline int FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (size_t i = 0; i < constant->m_ValueArray.size(); ++i)
    {
        if (constant->m_ValueArray[i].m_ID == id)
            return int(i);
    }
    return -1;
}
} // namespace velkran

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace velkran
{
// The values of a layout, one section per type.
struct ValueArray
{
    std::vector<Vector3f> m_PositionValues;
    std::vector<Quaternionf> m_QuaternionValues;
    std::vector<Vector3f> m_ScaleValues;
    std::vector<float> m_FloatValues;
    std::vector<int32_t> m_IntValues;
    std::vector<uint8_t> m_BoolValues; // bools and triggers, 0 or 1
};

// Sections sized by how many entries of each type the constant has.
inline ValueArray CreateValueArray(const ValueArrayConstant& constant)
{
    ValueArray values;
    size_t counts[kLastType + 1] = {};
    for (const ValueConstant& entry : constant.m_ValueArray)
    {
        if (entry.m_Type <= kLastType)
            ++counts[entry.m_Type];
    }
    values.m_PositionValues.resize(counts[kPositionType]);
    values.m_QuaternionValues.resize(counts[kQuaternionType]);
    values.m_ScaleValues.resize(counts[kScaleType], Vector3f(1.0f, 1.0f, 1.0f));
    values.m_FloatValues.resize(counts[kFloatType]);
    values.m_IntValues.resize(counts[kInt32Type]);
    values.m_BoolValues.resize(counts[kBoolType] + counts[kTriggerType]);
    return values;
}

// One flag per value of a layout, by section: whether an evaluation wrote it.
struct ValueArrayMask
{
    std::vector<uint8_t> m_PositionValues;
    std::vector<uint8_t> m_QuaternionValues;
    std::vector<uint8_t> m_ScaleValues;
    std::vector<uint8_t> m_FloatValues;
    std::vector<uint8_t> m_IntValues;
};

// All false, sized as the layout's value array.
inline ValueArrayMask CreateValueArrayMask(const ValueArrayConstant& constant)
{
    const ValueArray sizes = CreateValueArray(constant);
    ValueArrayMask mask;
    mask.m_PositionValues.assign(sizes.m_PositionValues.size(), 0);
    mask.m_QuaternionValues.assign(sizes.m_QuaternionValues.size(), 0);
    mask.m_ScaleValues.assign(sizes.m_ScaleValues.size(), 0);
    mask.m_FloatValues.assign(sizes.m_FloatValues.size(), 0);
    mask.m_IntValues.assign(sizes.m_IntValues.size(), 0);
    return mask;
}
} // namespace velkran
