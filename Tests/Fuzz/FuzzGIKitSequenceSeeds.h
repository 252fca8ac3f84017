#pragma once
// Seeds of kit command sequences for the GI system harness: "OPS", the number of operation bytes,
// the operations, then the system blob. An operation's low two bits name it (0 add, 1 remove, 2
// refuse one block of kit memory after that many more, 3 solve), the rest its system (of four) or
// that count.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace fuzz
{
inline uint8_t GIKitOp(uint8_t op, uint8_t argument)
{
    return uint8_t(op | (argument << 2));
}

inline std::vector<uint8_t> GIKitSequence(const std::vector<uint8_t>& ops, const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> input = {'O', 'P', 'S', uint8_t(ops.size())};
    input.insert(input.end(), ops.begin(), ops.end());
    input.insert(input.end(), blob.begin(), blob.end());
    return input;
}

inline void WriteGIKitSequenceSeeds(const std::string& folder)
{
    const std::vector<uint8_t> blob =
        WriteEnlightenSystemData(MakeFacingPatchesSystem(Geo::GeoGuid::Create(1, 2), {1, 2, 3}, 0.8F, 0.5F));
    // Two systems in and solved, one out, solved again, then in again.
    WriteSeed(folder, "sequence-add-remove",
              GIKitSequence({GIKitOp(0, 0), GIKitOp(0, 1), GIKitOp(3, 0), GIKitOp(1, 0), GIKitOp(3, 0), GIKitOp(0, 0),
                             GIKitOp(3, 0)},
                            blob));
    // Allocations refused at each step of an addition, between solves.
    std::vector<uint8_t> refusals;
    for (uint8_t blocks = 0; blocks < 4; ++blocks)
    {
        refusals.push_back(GIKitOp(2, blocks));
        refusals.push_back(GIKitOp(0, blocks));
        refusals.push_back(GIKitOp(3, 0));
    }
    WriteSeed(folder, "sequence-refused", GIKitSequence(refusals, blob));
    // The same system added twice, removed twice, and a guid never added removed.
    WriteSeed(folder, "sequence-twice",
              GIKitSequence({GIKitOp(0, 2), GIKitOp(0, 2), GIKitOp(3, 0), GIKitOp(1, 2), GIKitOp(1, 2), GIKitOp(1, 3),
                             GIKitOp(3, 0)},
                            blob));
}
} // namespace fuzz
