#pragma once
// The mirror image of a humanoid muscle clip's value across the body's left-right plane, by its
// muscle-clip slot: the body's sideways place and its turn's y and z negated, the left and right
// limbs' muscles exchanged, the across-the-body muscles (sideways and twist) negated. Slots of
// goals, fingers and translation freedoms are not mirrored here.
struct MirroredHumanoidValue
{
    int slot;
    float value;
};

inline MirroredHumanoidValue MirrorHumanoidValue(int slot, float value)
{
    if (slot == 7 || slot == 11 || slot == 12)
        return {slot, -value};
    if (slot < 42 || slot > 93)
        return {slot, value};
    const int m = slot - 42;
    for (const int flips : {1, 2, 4, 5, 7, 8, 10, 11, 13, 15, 17})
        if (m == flips)
            return {slot, -value};
    if (m >= 18 && m <= 25)
        return {slot + 8, value};
    if (m >= 26 && m <= 33)
        return {slot - 8, value};
    if (m >= 34 && m <= 42)
        return {slot + 9, value};
    if (m >= 43)
        return {slot - 9, value};
    return {slot, value};
}
