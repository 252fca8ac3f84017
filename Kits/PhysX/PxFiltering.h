/*
 * Gives a filter shader its inputs and its two answers. The shader gets the attributes and the
 * four data words of both objects by value; it returns PxFilterFlags about the pair as a whole and
 * writes PxPairFlags, about its contacts and notifications, through the pairFlags reference. Both
 * results are plain 16-bit integers, so enumerators combine with | but the compiler does not stop
 * one kind from being passed as the other.
 */
#pragma once
// The filter data of shapes, the pair flags and the filter shader that decides every pair of shapes.
#include "Kits/PhysX/PxFoundation.h"

namespace physx
{
// Filtering.
struct PxFilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

using PxFilterObjectAttributes = uint32_t;
// Bits of the object attributes handed to the filter shader.
constexpr PxFilterObjectAttributes PxFilterObjectType_eRIGID_STATIC = 0;
// Static is 0 and has no bit of its own: test for this bit being clear instead.
constexpr PxFilterObjectAttributes PxFilterObjectType_eRIGID_DYNAMIC = 1;
constexpr PxFilterObjectAttributes PxFilterObjectFlag_eKINEMATIC = 0x10;
constexpr PxFilterObjectAttributes PxFilterObjectFlag_eTRIGGER = 0x20;

struct PxFilterFlag
{
    enum Enum : uint16_t
    {
        eKILL = 1,
        eSUPPRESS = 2,
        eCALLBACK = 4,
        // Holds the eCALLBACK bit (12 = 8 + 4), so flags & eNOTIFY is also nonzero for eCALLBACK
        // alone; compare the masked value with eNOTIFY.
        eNOTIFY = 12,
        eDEFAULT = 0,
    };
};
using PxFilterFlags = uint16_t;

struct PxPairFlag
{
    enum Enum : uint16_t
    {
        eSOLVE_CONTACT = 1,
        eMODIFY_CONTACTS = 2,
        eNOTIFY_TOUCH_FOUND = 4,
        eNOTIFY_TOUCH_PERSISTS = 8,
        eNOTIFY_TOUCH_LOST = 16,
        eNOTIFY_TOUCH_CCD = 32,
        eNOTIFY_CONTACT_POINTS = 512,
        eDETECT_DISCRETE_CONTACT = 1024,
        eDETECT_CCD_CONTACT = 2048,
    };
};
using PxPairFlags = uint16_t;

using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   uint32_t constantBlockSize);
} // namespace physx
