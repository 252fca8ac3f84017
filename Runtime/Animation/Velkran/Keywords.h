#pragma once
// The evaluation core's fixed vocabulary of value names (blend inputs and outputs, state-machine
// and root-motion values, the generic position, rotation and scale channels), each with the CRC-32
// of its text: the identifier under which that value is stored in value arrays. The numbering is
// part of the stored data's interface. The table is built once, on the first call from any
// thread, after the shared CRC table; afterwards it is only read.
#include <cstdint>

namespace velkran
{
enum eString
{
    eT = 0,
    eQ = 1,
    eS = 2,
    eA = 3,
    eB = 4,
    eC = 5,
    eD = 6,
    eE = 7,
    eX = 8,
    eY = 9,
    eZ = 10,
    eW = 11,
    eResult = 12,
    eMin = 13,
    eMax = 14,
    eValue = 15,
    eMinMin = 16,
    eMinMax = 17,
    eMaxMin = 18,
    eMaxMax = 19,
    eIn = 20,
    eOut = 21,
    eRangeA = 22,
    eRangeB = 23,
    eRangeC = 24,
    eRangeD = 25,
    eRangeE = 26,
    eWeightA = 27,
    eWeightB = 28,
    eWeightC = 29,
    eWeightD = 30,
    eWeightE = 31,
    eOutA = 32,
    eOutB = 33,
    eOutC = 34,
    eOutD = 35,
    eOutE = 36,
    eNum = 37,
    eDen = 38,
    eRem = 39,
    eDampTime = 40,
    eDeltaTime = 41,
    ePreviousValue = 42,
    eGravityWeight = 43,
    eSrcRefX = 44,
    eDstRefX = 45,
    eSrcPivotX = 46,
    eDstPivotX = 47,
    eRefWeight = 48,
    ePivotWeight = 49,
    eXI = 50,
    eXO = 51,
    eCondition = 52,
    eStateTime = 53,
    eStateSpeed = 54,
    eStateExitTime = 55,
    eDoTransition = 56,
    eNextStateStartTime = 57,
    eTransitionDuration = 58,
    eTransitionOffset = 59,
    eTransitionStartTime = 60,
    eStateMachineWeight = 61,
    eTransitionTime = 62,
    eBlendWeight = 63,
    eStateWeight = 64,
    eStabilizeFeet = 65,
    eRootX = 66,
    eLeftFootWeightT = 67,
    eLeftFootWeightR = 68,
    eRightFootWeightT = 69,
    eRightFootWeightR = 70,
    eComputeSource = 71,
    eLookAt = 72,
    eLeftFootX = 73,
    eRightFootX = 74,
    eLeftFootSpeedT = 75,
    eLeftFootSpeedQ = 76,
    eRightFootSpeedT = 77,
    eRightFootSpeedQ = 78,
    eLeftFootStableT = 79,
    eLeftFootStableQ = 80,
    eRightFootStableT = 81,
    eRightFootStableQ = 82,
    eRootSpeedT = 83,
    eRootSpeedQ = 84,
    eRootStableT = 85,
    eRootStableQ = 86,
    eLeftFootProjX = 87,
    eRightFootProjX = 88,
    ePlantFeet = 89,
    eLeftFootSafeX = 90,
    eRightFootSafeX = 91,
    ePositionX = 92,
    ePositionY = 93,
    ePositionZ = 94,
    eQuaternionX = 95,
    eQuaternionY = 96,
    eQuaternionZ = 97,
    eQuaternionW = 98,
    eScaleX = 99,
    eScaleY = 100,
    eScaleZ = 101,
    eDynamicCurve = 102,
    eLastString
};

struct ReflectionString
{
    uint32_t m_ID;
    const char* m_Str;
};

// The eLastString entries, indexed by eString.
const ReflectionString* ReserveKeywordTable();
uint32_t CRCKey(eString key);
} // namespace velkran
