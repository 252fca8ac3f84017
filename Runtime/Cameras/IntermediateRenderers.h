#pragma once
// A list of intermediate renderers (renderers made for one frame, drawn by every camera or by one)
// as culling reads it: a scene node and a world bounding box per renderer. The list owns its
// renderers and destroys them when it is cleared.
#include <cstddef>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Lighting/SceneNode.h"

class IntermediateRenderer;

class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // The list owns the renderer from here.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from start on (start is clamped to the count).
    void Clear(size_t start);
    size_t GetRendererCount() const { return m_SceneNodes.size(); }
    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_Bounds.data(); }

private:
    dynamic_array<SceneNode> m_SceneNodes = dynamic_array<SceneNode>(kMemDefault);
    dynamic_array<AABB> m_Bounds = dynamic_array<AABB>(kMemDefault);
};
