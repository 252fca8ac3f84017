#pragma once
// Lets animation curves drive the width multiplier of a line (class 120) or trail (class 96)
// renderer's parameter block. Every attribute path binds (by its CRC-32); writing unshares the block
// first, so geometry jobs in flight keep the value they started with. Main thread.
#include "Runtime/Animation/AnimationBinding.h"

class LineParametersPropertyBinding final : public IAnimationBinding
{
public:
    explicit LineParametersPropertyBinding(int classID) : m_ClassID(classID) {}

    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // -1 for object-reference curves; else the float type (100002), the attribute kept in the curve.
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
    std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return std::string(); }

private:
    int m_ClassID;
};

// Made and registered (class, bind type) only when an animation module is present; null otherwise.
LineParametersPropertyBinding* CreateLineParametersPropertyBinding(int classID, int bindType);
void DestroyLineParametersPropertyBinding(LineParametersPropertyBinding* binding);
