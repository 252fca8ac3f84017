#pragma once
// What an Animator tells scripts of a layer's state and of a clip it plays: read through the
// Animator's calls and handed to animation events fired for that state.
#include <cstdint>

// What scripts read of a layer's state (nine 32-bit fields, as the managed struct lays them out).
struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
};

// One clip a layer's state plays and its weight in the state's blend.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};
