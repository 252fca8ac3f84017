#pragma once
// Inputs of the view identifier and state packer harness, made by the packer's own writers: a mode
// byte (bit 0: delta compressed), the previous state record's length (one byte) and bytes, then the
// stream. The stream is read as a cycle of values: view identifier, bool, byte, short, unsigned
// int, float, vector, quaternion, text.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzviewidpacker
{
// One cycle of values, in the order the harness reads them.
struct Values
{
    NetworkViewID id;
    bool flag = false;
    unsigned char byte = 0;
    short shortValue = 0;
    unsigned int number = 0;
    float single = 0;
    Vector3f vector = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    std::string text;
};

inline void Pack(BitstreamPacker& packer, Values& values, float tolerance)
{
    packer.Serialize(values.id);
    packer.Serialize(values.flag);
    packer.Serialize(values.byte);
    packer.Serialize(values.shortValue);
    packer.Serialize(values.number);
    packer.Serialize(values.single, tolerance);
    packer.Serialize(values.vector, tolerance);
    packer.Serialize(values.rotation, tolerance);
    packer.Serialize(values.text);
}

inline fuzz::Bytes Input(bool delta, const std::vector<uint8_t>& previous, const std::vector<uint8_t>& stream)
{
    fuzz::Bytes bytes{uint8_t(delta ? 1 : 0), uint8_t(previous.size())};
    fuzz::Append(bytes, previous);
    fuzz::Append(bytes, stream);
    return bytes;
}

inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds()
{
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    Values first;
    first.id = NetworkViewID{3, 5, NetworkViewID::kSceneID};
    first.flag = true;
    first.byte = 0xA5;
    first.shortValue = -2;
    first.number = 0x01020304u;
    first.single = 0.5f;
    first.vector = Vector3f(1, 2, 3);
    first.rotation = Quaternionf(0, 0.7071f, 0, 0.7071f);
    first.text = "hello";
    Values second = first;
    second.id = NetworkViewID{0, 20000, NetworkViewID::kAllocatedID};
    second.vector.y = 2.5f;
    second.text = "";
    std::vector<uint8_t> plain;
    {
        BitstreamPacker out(plain);
        Pack(out, first, 0);
        Pack(out, second, 0);
    }
    seeds.emplace_back("plain", Input(false, {}, plain));
    // Delta packings: against no record, then against the record the first one left.
    std::vector<uint8_t> fresh, record;
    {
        BitstreamPacker out(fresh, &record, nullptr, 0);
        Pack(out, first, 0.001f);
    }
    seeds.emplace_back("delta-fresh", Input(true, {}, fresh));
    if (record.size() < 256)
    {
        std::vector<uint8_t> changes, next;
        BitstreamPacker out(changes, &next, record.data(), record.size());
        Pack(out, second, 0.001f);
        seeds.emplace_back("delta-changes", Input(true, record, changes));
    }
    return seeds;
}
} // namespace fuzzviewidpacker
