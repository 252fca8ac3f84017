#pragma once
// The shadow maps one camera render keeps for the later loops of the same render, owned by the
// camera. Shadow maps are not rendered yet, so the cache only counts the renders it served; the
// render loops receive it so that the shadow passes find it once they exist.
class ShadowMapCache
{
public:
    void BeginRender() { ++m_RenderCount; }
    int GetRenderCount() const { return m_RenderCount; }

private:
    int m_RenderCount = 0;
};
