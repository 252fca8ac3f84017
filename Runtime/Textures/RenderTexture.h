#pragma once
// Render textures: offscreen colour and depth targets that cameras and scripts draw into. This
// form keeps the process-wide list and the active target; creating GPU surfaces for a texture
// comes with the texture objects. Main thread.

class RenderTexture
{
public:
    RenderTexture();
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    // Releases the GPU side of every render texture (they are made again on next use).
    static void ReleaseAll();
    // Makes the texture the render target; null makes the back buffer the target.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, int depthSlice = 0,
                          unsigned flags = 0);
    static RenderTexture* GetActive();

    bool IsCreated() const { return m_Created; }
    void Create() { m_Created = true; }
    void Release() { m_Created = false; }

private:
    bool m_Created = false;
};
