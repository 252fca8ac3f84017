#pragma once
// A node that moves the root motion of its inputs by a fixed position and rotation: every input is
// evaluated into the same output, then the step's motion is placed behind the offset (the offset's
// rotation turns the motion's translation and rotation, its position is added). Values, masks and
// the human pose pass as the inputs wrote them. Setters on the main thread, evaluation on the
// Animator's job.
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    Vector3f GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    // The rotation as stored, normalised; a rotation of (near) zero length reads as the identity.
    Quaternionf GetRotation() const;
    // Stored as given.
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    // The offset places the absolute motion.
    bool GetApplyMotionX() const override { return true; }

private:
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};
