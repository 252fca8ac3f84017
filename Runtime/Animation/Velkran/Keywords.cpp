/*
 * Turns the fixed list of value names into a table of CRC-32 identifiers and texts, indexed by
 * eString. The first request for the table hashes each text; later ones return the same array.
 * CRCKey goes through that request too, so a lookup cannot see an unbuilt table.
 */
#include "Runtime/Animation/Velkran/Keywords.h"

#include "Runtime/Animation/Velkran/Crc32.h"

namespace velkran
{
namespace
{
// Paired with eString by position alone: entry 67 is "LeftFoot.WeightT" because eLeftFootWeightT
// is 67. Insert or reorder in both places together. A text too few would leave a null pointer at
// the end, which the hashing loop would dereference.
const char* const kKeywordTexts[eLastString] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};

// Needs a non-null, zero-terminated text; the terminator is not hashed, and case counts.
uint32_t processCRC32(const char* text)
{
    const uint32_t* table = crc32_table::Get();
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        crc = (crc >> 8) ^ table[(crc ^ *p) & 0xFFu];
    return ~crc;
}

// m_Str points at the string literals, so entries stay valid for the whole run and own nothing.
ReflectionString s_KeywordTable[eLastString];

bool InitKeywordTable()
{
    for (ReflectionString& entry : s_KeywordTable)
        entry = ReflectionString{0, nullptr};
    for (int i = 0; i < eLastString; ++i)
        s_KeywordTable[i] = ReflectionString{processCRC32(kKeywordTexts[i]), kKeywordTexts[i]};
    return true;
}
} // namespace

const ReflectionString* ReserveKeywordTable()
{
    // The bool exists only to tie the build to a local static's initialisation: threads arriving
    // meanwhile wait until the table is full.
    static const bool s_Built = InitKeywordTable();
    (void)s_Built;
    return s_KeywordTable;
}

uint32_t CRCKey(eString key)
{
    const ReflectionString* table = ReserveKeywordTable();
    // Key 102 is the last with an entry; eLastString (103) or a negative key gives 0 instead of
    // reading outside the table.
    return key >= 0 && key < eLastString ? table[key].m_ID : 0u;
}
} // namespace velkran
