#pragma once
// The texture that stands for the back buffer when the picture is presented through a copy: it
// holds no pixels, only the size and texel size of what is copied. Made by the screen manager on
// first use (ScreenManager::GetBlitTexture). Main thread.
#include "Runtime/Textures/Texture.h"

// Not registered as a class of its own: it is never stored or produced by type, and answers the
// Texture type, the class that every reader of it asks for.
class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return 2; }
    int GetTextureLayerCount() const override { return 1; }
    bool ExtractImageImpl() const override { return false; }
    size_t GetStorageMemorySize() const override { return 0; }
    // Takes the texture's identifier out of the native texture map.
    void MainThreadCleanup() override;

    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    float GetTexelSizeX() const override { return m_TexelSizeX; }
    float GetTexelSizeY() const override { return m_TexelSizeY; }

private:
    float m_TexelSizeX = 0.0f;
    float m_TexelSizeY = 0.0f;
    int m_Width = 0;
    int m_Height = 0;
};
