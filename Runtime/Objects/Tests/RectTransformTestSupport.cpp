/*
 * Registers a rect transform class for tests and routes the object model's rect transform hooks to
 * it. The hooks cast the given Transform to this class without a check, so the object passed must
 * be one. Awakes and the two world space hooks add a line to the static s_Calls, which all
 * instances share and which is not emptied here.
 */
#include "Runtime/Objects/Tests/RectTransformTestSupport.h"

#include "Runtime/Objects/TransformUtility.h"

TAVLO_IMPLEMENT_CLASS(UI::RectTransform, "RectTransform", "UI", 224, kClassSealed);

std::vector<std::string> UI::RectTransform::s_Calls;

void UI::RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeFromLoad(mode);
    s_Calls.push_back("awake " + std::to_string(mode));
}

void InstallTestRectTransformHooks()
{
    RectTransformHooks hooks;
    hooks.setAnchoredPositionWithoutNotification = [](Transform& rect, const Vector2f& position)
    { static_cast<UI::RectTransform&>(rect).m_AnchoredPosition = position; };
    hooks.getWorldSpace = [](Transform& rect, Vector3f& position, Vector2f& size)
    {
        position = rect.GetPosition();
        size = static_cast<UI::RectTransform&>(rect).m_Size;
        UI::RectTransform::s_Calls.push_back("get world space");
    };
    // The position is dropped; only the size and the notify flag leave a trace.
    hooks.setWorldSpace = [](Transform& rect, const Vector3f&, const Vector2f& size, bool notify)
    {
        static_cast<UI::RectTransform&>(rect).m_Size = size;
        UI::RectTransform::s_Calls.push_back(std::string("set world space ") + (notify ? "notify" : "quiet"));
    };
    SetRectTransformHooks(hooks);
}

void RemoveTestRectTransformHooks()
{
    SetRectTransformHooks(RectTransformHooks());
}
