#pragma once
// Motion (persistent class 207): the abstract base of animation clips and blend trees, as far as
// the engine asks its motions about their timing and kind.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"

class Motion : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Motion, NamedObject)
public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
};
