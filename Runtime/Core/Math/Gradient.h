#pragma once
// Colour ramp of up to eight colour keys and eight alpha keys, blended or stepped, and its baked
// form. Times are 16-bit (0 ... 65535 for 0 ... 1). A plain value without locking.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

// Fixed underlying type: stored data and scripts may hold any value (every one but blend steps).
enum GradientMode : int
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1
};

// Sixteen sample colours with their times and reciprocal spans, so that per-particle evaluation
// needs no division.
struct OptimizedGradient
{
    enum
    {
        kMaxSlots = 16
    };
    ColorRGBA32 colors[kMaxSlots];
    float times[kMaxSlots];
    float inverseSpans[kMaxSlots];
    uint32_t count;
};

class Gradient
{
public:
    enum
    {
        kMaxNumKeys = 8
    };

    struct ColorKey
    {
        ColorRGBAf color;
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    Gradient();

    void SetKeys(const ColorKey* colorKeys, int numColorKeys, const AlphaKey* alphaKeys, int numAlphaKeys);
    // Clamps values and times, keeps at most eight keys and sorts them by time (equal times keep
    // their order); fewer than two keys become two of the same colour at times 0 and 1.
    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);
    // Repairs the key counts: more than eight become eight, one or none become two.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    ColorRGBA32 GetConstantColor() const { return m_Keys[0]; }
    void SetConstantColor(const ColorRGBA32& color);

    // Four times at once, by the gradient's mode.
    void Evaluate(const float times[4], ColorRGBA32 out[4]) const;
    void EvaluateBlend(const float times[4], ColorRGBA32 out[4]) const;
    void EvaluateFixed(const float times[4], ColorRGBA32 out[4]) const;
    // One time alone: the four-lane form would work out three discarded colours.
    ColorRGBA32 Evaluate(float time) const
    {
        return m_Mode == kGradientModeFixed ? EvaluateFixed(time) : EvaluateBlend(time);
    }
    ColorRGBA32 EvaluateBlend(float time) const;
    ColorRGBA32 EvaluateFixed(float time) const;

    void InitializeOptimized(OptimizedGradient& out) const;

    static const char* GetTypeString() { return "Gradient"; }
    // Stored form: key0 ... key7, ctime0 ... ctime7, atime0 ... atime7, m_Mode, m_NumColorKeys,
    // m_NumAlphaKeys, aligned to 4 bytes. The counts are repaired after every read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ColorRGBA32 m_Keys[kMaxNumKeys];
    uint16_t m_ColorTimes[kMaxNumKeys];
    uint16_t m_AlphaTimes[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    GradientMode m_Mode;
};

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                             "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                             "atime4", "atime5", "atime6", "atime7"};
    // Every field of the stored gradient carries meta flag 1.
    const auto kFieldFlags = TransferFunction::kHideInEditorFlags;
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i], kFieldFlags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kFieldFlags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kFieldFlags);
    int mode = int(m_Mode);
    transfer.Transfer(mode, "m_Mode", kFieldFlags);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kFieldFlags);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kFieldFlags);
    transfer.Align();
    if (transfer.IsReading())
    {
        m_Mode = GradientMode(mode);
        ValidateColorKeys();
        ValidateAlphaKeys();
    }
}
