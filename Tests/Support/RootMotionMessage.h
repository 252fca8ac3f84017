#pragma once
// Root motion as an Animator on a body's object offers it ("OnAnimatorMoveBuiltin"); whether a
// receiver applied it.
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

template<class Body>
bool SendRootMotion(Body& body, RootMotionData& motion)
{
    MessageData data;
    data.SetData(&motion, GetBuiltinTypeRecord("RootMotionData"));
    body.GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorMoveBuiltin, data);
    return motion.m_DidApply;
}
