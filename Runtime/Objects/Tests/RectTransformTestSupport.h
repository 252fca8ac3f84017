#pragma once
// Stands in for the UI layer's rect transform in the object-model tests: registered under its real
// name and persistent type (224), with the few operations the object model calls recorded.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Transform.h"

namespace UI
{
class RectTransform : public Transform
{
    TAVLO_DECLARE_OBJECT(RectTransform, Transform)
public:
    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode) : Transform(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    Vector2f m_AnchoredPosition;
    Vector2f m_Size;
    static std::vector<std::string> s_Calls;
};
} // namespace UI

// Installs the rect transform operations of the stand-in; RemoveTestRectTransformHooks undoes it.
void InstallTestRectTransformHooks();
void RemoveTestRectTransformHooks();
