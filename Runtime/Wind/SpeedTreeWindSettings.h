/*
 * Holds a tree's wind settings as plain floats and flags and hands them, one named leaf at a time,
 * to whatever transfer object visits them. The same Transfer templates serve writing, reading and
 * building a type tree, because values go by reference and the transfer object decides which way
 * they flow. Control nests: the settings visit the parameters, which visit two branch levels and
 * two leaf groups, and TransferTen spreads the ten-value curves. The order of the calls is the
 * stored layout and the strings are what a safe read matches, so moving a call or renaming a
 * string changes the data format.
 */
#pragma once
// The stored settings of a tree's wind: how its branches, leaves and fronds answer the wind
// (oscillation, whip, twitch, tumble, ripple, rolling, gusts) and which of these effects its shaders
// use. Stored as type "SpeedTreeWind", 1376 bytes: "m_sParams" (333 floats), the branch anchor and
// the first branch level's length (4 floats), then 28 one-byte option flags, with no alignment
// anywhere. A family of ten values is ten leaves named with the suffixes "_0" to "_9", and the
// oscillation table's 10 x 10 leaves "Oscillation<row>_<column>", row by row.
#include "Runtime/Core/Math/Vector3.h"

// Ten names with the suffixes "_0" to "_9".
#define TAVLO_TEN_NAMES(base)                                                                                          \
    base "_0", base "_1", base "_2", base "_3", base "_4", base "_5", base "_6", base "_7", base "_8", base "_9"

namespace SpeedTreeWindStored
{
// Both arrays are taken by reference with their length in the type, so a curve or name table that
// is not exactly ten long fails to compile. No count or array node is transferred: the values
// become ten sibling floats of the enclosing type, 40 bytes in all.
template<class TransferFunction>
void TransferTen(TransferFunction& transfer, float (&values)[10], const char* const (&names)[10])
{
    for (int i = 0; i < 10; ++i)
        transfer.Transfer(values[i], names[i]);
}
} // namespace SpeedTreeWindStored

// One branch level's answer to the wind (33 floats).
struct SpeedTreeBranchWindLevel
{
    // A curve over wind strength, read at position 9 x strength between its ten samples. With
    // samples rising evenly from 0 to 4, a strength of 0.25 reads at 2.25, a quarter of the way
    // from sample 2 to sample 3, and gives 1.
    float m_afDistance[10] = {};
    float m_afDirectionAdherence[10] = {};
    float m_afWhip[10] = {};
    float m_fTurbulence = 0.3F;
    // The initialisers matter beyond new objects: a safe read leaves a member untouched when the
    // stored tree has no leaf of its name, so data without this leaf loads with 0.75.
    float m_fTwitch = 0.75F;
    float m_fTwitchFreqScale = 0.3F;

    // The type name that goes into the type tree. It differs from the C++ name on purpose of the
    // format alone: the struct can be renamed freely, this string cannot without changing the
    // stored type.
    static const char* GetTypeString() { return "SBranchWindLevel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using SpeedTreeWindStored::TransferTen;
        // Adjacent string literals join at compile time, so the last entry is the single literal
        // "m_afDistance_9". The macro therefore works only with a literal as its argument, not
        // with a pointer or variable.
        static const char* const kDistance[10] = {TAVLO_TEN_NAMES("m_afDistance")};
        static const char* const kAdherence[10] = {TAVLO_TEN_NAMES("m_afDirectionAdherence")};
        static const char* const kWhip[10] = {TAVLO_TEN_NAMES("m_afWhip")};
        TransferTen(transfer, m_afDistance, kDistance);
        TransferTen(transfer, m_afDirectionAdherence, kAdherence);
        TransferTen(transfer, m_afWhip, kWhip);
        transfer.Transfer(m_fTurbulence, "m_fTurbulence");
        transfer.Transfer(m_fTwitch, "m_fTwitch");
        transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
    }
};

// One leaf group's answer to the wind (56 floats).
struct SpeedTreeWindGroup
{
    // The five curves take the first 200 bytes of a group and the six single floats the last 24.
    // Twitch sharpness thus lies at byte 200 of its group and the leeward scalar at byte 220,
    // which ends it at 224.
    float m_afRippleDistance[10] = {};
    float m_afTumbleFlip[10] = {};
    float m_afTumbleTwist[10] = {};
    float m_afTumbleDirectionAdherence[10] = {};
    float m_afTwitchThrow[10] = {};
    float m_fTwitchSharpness = 20.0F;
    float m_fRollMaxScale = 1.0F;
    float m_fRollMinScale = 1.0F;
    float m_fRollSpeed = 0.3F;
    float m_fRollSeparation = 0.005F;
    float m_fLeewardScalar = 1.0F;

    static const char* GetTypeString() { return "SWindGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using SpeedTreeWindStored::TransferTen;
        static const char* const kRipple[10] = {TAVLO_TEN_NAMES("m_afRippleDistance")};
        static const char* const kFlip[10] = {TAVLO_TEN_NAMES("m_afTumbleFlip")};
        static const char* const kTwist[10] = {TAVLO_TEN_NAMES("m_afTumbleTwist")};
        static const char* const kAdherence[10] = {TAVLO_TEN_NAMES("m_afTumbleDirectionAdherence")};
        static const char* const kThrow[10] = {TAVLO_TEN_NAMES("m_afTwitchThrow")};
        TransferTen(transfer, m_afRippleDistance, kRipple);
        TransferTen(transfer, m_afTumbleFlip, kFlip);
        TransferTen(transfer, m_afTumbleTwist, kTwist);
        TransferTen(transfer, m_afTumbleDirectionAdherence, kAdherence);
        TransferTen(transfer, m_afTwitchThrow, kThrow);
        transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
        transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
        transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
        transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
        transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
        transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
    }
};

// The wind's parameters (333 floats, 1332 bytes).
struct SpeedTreeWindParams
{
    // The share of the remaining gap to the target strength closed per second of a step. At 5 and
    // a step of 0.02 s a tenth of the gap closes, so after k steps 1 - 0.9^k of it is gone.
    float m_fStrengthResponse = 5.0F;
    // Eases the direction as the value above eases the strength; a very large response such as 1e6
    // reaches the target in one step.
    float m_fDirectionResponse = 2.5F;
    float m_fAnchorOffset = 0.0F;
    float m_fAnchorDistanceScale = 1.0F;
    // Ten oscillators, each a frequency sampled at ten strengths from 0 to 1.
    float m_afFrequencies[10][10] = {};
    float m_fGlobalHeight = 50.0F;
    float m_fGlobalHeightExponent = 2.0F;
    float m_afGlobalDistance[10] = {};
    float m_afGlobalDirectionAdherence[10] = {};
    // Index 0 is the level stored as "BranchLevel1" and index 1 "BranchLevel2": the code counts
    // from 0, the stored names from 1. The leaf groups below follow the same shift.
    SpeedTreeBranchWindLevel m_sBranch[2];
    SpeedTreeWindGroup m_sLeaf[2];
    float m_afFrondRippleDistance[10] = {};
    float m_fFrondRippleTile = 10.0F;
    float m_fFrondRippleLightingScalar = 1.0F;
    float m_fRollingNoiseSize = 0.005F;
    float m_fRollingNoiseTwist = 9.0F;
    float m_fRollingNoiseTurbulence = 32.0F;
    float m_fRollingNoisePeriod = 0.4F;
    float m_fRollingNoiseSpeed = 0.05F;
    float m_fRollingBranchFieldMin = 0.5F;
    float m_fRollingBranchLightingAdjust = 0.5F;
    float m_fRollingBranchVerticalOffset = -0.5F;
    float m_fRollingLeafRippleMin = 0.5F;
    float m_fRollingLeafTumbleMin = 0.5F;
    // With 0 there are no gusts at all, whatever the strengths and durations below hold.
    float m_fGustFrequency = 0.0F;
    float m_fGustStrengthMin = 0.5F;
    float m_fGustStrengthMax = 1.0F;
    float m_fGustDurationMin = 1.0F;
    float m_fGustDurationMax = 4.0F;
    // Rise and fall share out a gust's duration in proportion. A gust of 2 s with rise 3 and fall
    // 1 climbs for 1.5 s and sinks for 0.5 s.
    float m_fGustRiseScalar = 1.0F;
    float m_fGustFallScalar = 1.0F;

    static const char* GetTypeString() { return "SParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using SpeedTreeWindStored::TransferTen;
        // The stored names say Oscillation where the member says frequencies, so searching for one
        // does not find the other. The first index picks the oscillator, the second the strength
        // sample.
        static const char* const kOscillation[10][10] = {
            {TAVLO_TEN_NAMES("Oscillation0")}, {TAVLO_TEN_NAMES("Oscillation1")}, {TAVLO_TEN_NAMES("Oscillation2")},
            {TAVLO_TEN_NAMES("Oscillation3")}, {TAVLO_TEN_NAMES("Oscillation4")}, {TAVLO_TEN_NAMES("Oscillation5")},
            {TAVLO_TEN_NAMES("Oscillation6")}, {TAVLO_TEN_NAMES("Oscillation7")}, {TAVLO_TEN_NAMES("Oscillation8")},
            {TAVLO_TEN_NAMES("Oscillation9")}};
        static const char* const kGlobalDistance[10] = {TAVLO_TEN_NAMES("m_afGlobalDistance")};
        static const char* const kGlobalAdherence[10] = {TAVLO_TEN_NAMES("m_afGlobalDirectionAdherence")};
        static const char* const kFrondRipple[10] = {TAVLO_TEN_NAMES("m_afFrondRippleDistance")};
        transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
        transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
        transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
        transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
        // Four floats come before the table, so row 3, column 7 is float 4 + 37 = 41 and lies at
        // byte 164. Strength 0.5 reads a row at 4.5, halfway between columns 4 and 5; strengths
        // above 1 hold column 9.
        for (int row = 0; row < 10; ++row)
            TransferTen(transfer, m_afFrequencies[row], kOscillation[row]);
        transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
        transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
        TransferTen(transfer, m_afGlobalDistance, kGlobalDistance);
        TransferTen(transfer, m_afGlobalDirectionAdherence, kGlobalAdherence);
        // The nested structs are transferred whole, as child nodes with their own type names. They
        // start at bytes 504, 636, 768 and 992 of the block, so adding a float to either struct
        // moves what follows it.
        transfer.Transfer(m_sBranch[0], "BranchLevel1");
        transfer.Transfer(m_sBranch[1], "BranchLevel2");
        transfer.Transfer(m_sLeaf[0], "LeafGroup1");
        transfer.Transfer(m_sLeaf[1], "LeafGroup2");
        TransferTen(transfer, m_afFrondRippleDistance, kFrondRipple);
        transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
        transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
        transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
        transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
        transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
        transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
        transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
        transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
        transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
        transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
        transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
        transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
        transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
        transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
        transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
        transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
        transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
        transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
        transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
    }
};

// The whole stored block.
struct SpeedTreeWindSettings
{
    // The option switches, in their stored order.
    enum EOptions
    {
        // The values index both the flag array and the name table and set the flag's stored
        // position, so a new entry in the middle would shift the meaning of the flags after it.
        GLOBAL_WIND,
        GLOBAL_PRESERVE_SHAPE,
        BRANCH_SIMPLE_1,
        BRANCH_DIRECTIONAL_1,
        BRANCH_DIRECTIONAL_FROND_1,
        BRANCH_TURBULENCE_1,
        BRANCH_WHIP_1,
        BRANCH_OSC_COMPLEX_1,
        // The second level repeats the first level's six switches in the same order, so a level 2
        // switch is its level 1 counterpart plus 6. For the leaf groups the distance is 5.
        BRANCH_SIMPLE_2,
        BRANCH_DIRECTIONAL_2,
        BRANCH_DIRECTIONAL_FROND_2,
        BRANCH_TURBULENCE_2,
        BRANCH_WHIP_2,
        BRANCH_OSC_COMPLEX_2,
        LEAF_RIPPLE_VERTEX_NORMAL_1,
        LEAF_RIPPLE_COMPUTED_1,
        LEAF_TUMBLE_1,
        LEAF_TWITCH_1,
        LEAF_OCCLUSION_1,
        LEAF_RIPPLE_VERTEX_NORMAL_2,
        LEAF_RIPPLE_COMPUTED_2,
        LEAF_TUMBLE_2,
        LEAF_TWITCH_2,
        LEAF_OCCLUSION_2,
        FROND_RIPPLE_ONE_SIDED,
        FROND_RIPPLE_TWO_SIDED,
        FROND_RIPPLE_ADJUST_LIGHTING,
        ROLLING,
        // Not a switch but their number, 28, as the entries count up from 0. It must stay last,
        // since it sizes the flag array and the name table and ends the transfer loop.
        NUM_WIND_OPTIONS
    };
    // Written by hand, so it has to follow a change of layout: 1332 bytes of parameters, 12 of
    // anchor, 4 of length and 28 of flags make 1376.
    static constexpr int kStoredBytes = 1376;

    SpeedTreeWindParams m_sParams;
    float m_afBranchWindAnchor[3] = {};
    float m_fMaxBranchLevel1Length = 0.0F;
    bool m_abOptions[NUM_WIND_OPTIONS] = {};

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Must name the switches in the order of EOptions. Too many names fail to compile, but one
        // too few compiles and leaves a null pointer in the last place.
        static const char* const kOptionNames[NUM_WIND_OPTIONS] = {"GLOBAL_WIND",
                                                                   "GLOBAL_PRESERVE_SHAPE",
                                                                   "BRANCH_SIMPLE_1",
                                                                   "BRANCH_DIRECTIONAL_1",
                                                                   "BRANCH_DIRECTIONAL_FROND_1",
                                                                   "BRANCH_TURBULENCE_1",
                                                                   "BRANCH_WHIP_1",
                                                                   "BRANCH_OSC_COMPLEX_1",
                                                                   "BRANCH_SIMPLE_2",
                                                                   "BRANCH_DIRECTIONAL_2",
                                                                   "BRANCH_DIRECTIONAL_FROND_2",
                                                                   "BRANCH_TURBULENCE_2",
                                                                   "BRANCH_WHIP_2",
                                                                   "BRANCH_OSC_COMPLEX_2",
                                                                   "LEAF_RIPPLE_VERTEX_NORMAL_1",
                                                                   "LEAF_RIPPLE_COMPUTED_1",
                                                                   "LEAF_TUMBLE_1",
                                                                   "LEAF_TWITCH_1",
                                                                   "LEAF_OCCLUSION_1",
                                                                   "LEAF_RIPPLE_VERTEX_NORMAL_2",
                                                                   "LEAF_RIPPLE_COMPUTED_2",
                                                                   "LEAF_TUMBLE_2",
                                                                   "LEAF_TWITCH_2",
                                                                   "LEAF_OCCLUSION_2",
                                                                   "FROND_RIPPLE_ONE_SIDED",
                                                                   "FROND_RIPPLE_TWO_SIDED",
                                                                   "FROND_RIPPLE_ADJUST_LIGHTING",
                                                                   "ROLLING"};
        transfer.Transfer(m_sParams, "m_sParams");
        // Three separate float leaves, not a vector or array node, so the stored names stay flat
        // beside the length that follows.
        transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
        transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
        transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
        transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
        // One byte per flag from byte 1348 on, so ROLLING, number 27, lies at 1375, the block's
        // last byte. Single bytes are unaffected by byte swapping, and no alignment follows, so
        // the block ends right there.
        for (int i = 0; i < NUM_WIND_OPTIONS; ++i)
            transfer.Transfer(m_abOptions[i], kOptionNames[i]);
    }
};

#undef TAVLO_TEN_NAMES
