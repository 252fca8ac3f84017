#pragma once
// The humanoid's fixed vocabulary: 54 bones (24 of the body, 15 per hand) and 92 muscles (52 of the
// body, 20 per hand), their names, the bone hierarchy, the 15 bones a humanoid must map, which
// muscle turns which bone about which axis, and each muscle's default range in degrees. Constant
// tables but for the two name lists, made by InitializeClass and freed by CleanupClass (main thread).
#include <cstdint>
#include <string>
#include <vector>

class Avatar;

class HumanTrait
{
public:
    enum
    {
        kBoneCount = 54,
        kMuscleCount = 92,
        kBodyBoneCount = 24,
        kBodyMuscleCount = 52,
        kHandBoneCount = 15,
        kHandMuscleCount = 20,
        kLeftHandBoneStart = 24,
        kRightHandBoneStart = 39,
        kLeftHandMuscleStart = 52,
        kRightHandMuscleStart = 72
    };

    static void InitializeClass();
    static void CleanupClass();
    // Copies of the lists (empty outside InitializeClass ... CleanupClass).
    static std::vector<std::string> GetMuscleName();
    static std::vector<std::string> GetBoneName();

    struct Body
    {
        static int GetBoneCount() { return kBodyBoneCount; }
        static std::string GetBoneName(int bone);
        static int GetMuscleCount() { return kBodyMuscleCount; }
        static std::string GetMuscleName(int muscle);
    };
    template<bool kLeft>
    struct Finger
    {
        static int GetBoneCount() { return kHandBoneCount; }
        static std::string GetBoneName(int bone) { return GetFingerName(bone, kLeft); }
        static int GetMuscleCount() { return kHandMuscleCount; }
        static std::string GetMuscleName(int muscle) { return GetFingerMuscleName(muscle, kLeft); }
        static bool IsLeftHand() { return kLeft; }
    };
    using LeftFinger = Finger<true>;
    using RightFinger = Finger<false>;

    // "Left "/"Right ", then finger and phalange (hand bone 0-14) or degree of freedom (hand muscle
    // 0-19); only the prefix outside those.
    static std::string GetFingerName(int handBone, bool left);
    static std::string GetFingerMuscleName(int handMuscle, bool left);

    static bool RequiredBone(int bone);
    static int RequiredBoneCount();
    static int GetParent(int bone);
    static int BoneFromMuscle(int muscle);
    static int MuscleFromBone(int bone, int dof);
    static float GetMuscleDefaultMin(int muscle);
    static float GetMuscleDefaultMax(int muscle);
    // The muscle whose name hashes (CRC-32) to that value, -1 when none.
    static int FindMuscleIndex(uint32_t nameHash);

    // The avatar's skeleton node of the bone, -1 for none.
    static int GetBoneId(const Avatar& avatar, int bone);
    static bool HasCollider(const Avatar& avatar, int bone);
    static int GetColliderId(const Avatar& avatar, int bone);

private:
    static std::vector<std::string>* m_MuscleName;
    static std::vector<std::string>* m_BoneName;
};
