#pragma once
// BaseVideoTexture: the texture whose pixels come from a moving source (a camera, a movie). It owns
// the image buffer (4-byte pixels, rows bottom-up, one spare row in front of the image), turns YUYV
// frames into it and counts the uploads of the buffer. Textures keep no device texture yet, so
// "upload" records the frame instead of reaching a graphics device. Main thread.
#include <cstdint>

#include "Runtime/Textures/Texture.h"

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    // Sets the data size and makes a fresh buffer of width x height pixels, each the value 255.
    // Callers release the previous buffer first. Sizes whose byte count overflows log
    // "integer overflow in addition" / "integer overflow in multiplication" and make nothing.
    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    // The first image pixel; null without a buffer.
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    // Hands the whole buffer on and marks the texture updated this frame.
    virtual void UploadTextureData();

    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    // Byte order of a buffer pixel: 5 is alpha, red, green, blue.
    virtual int GetBufferTextureFormat() const { return 5; }

    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    int GetDimension() const override { return 2; }
    size_t GetRuntimeMemorySize() const override { return size_t(m_DataWidth) * size_t(m_DataHeight) * 4; }
    // Uploads made since construction, and whether one was made since the frame began.
    uint32_t GetUploadCount() const { return m_UploadCount; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void ClearDidUpdateThisFrame() { m_DidUpdateThisFrame = false; }

    // Converts data width x data height YUYV pixels (Y0 Cb Y1 Cr per pair; source rows stride
    // 16-bit units apart) into the buffer, the first source row into the last buffer row. Pixels
    // in pairs: an odd width leaves the last column alone; width below 2 writes nothing.
    void YUYVToRGBA(const uint16_t* pixels, int stride);
    void YUYVToRGBA(const uint16_t* pixels) { YUYVToRGBA(pixels, m_DataWidth); }

private:
    uint32_t* m_Allocation = nullptr; // the spare row, then the image
    uint32_t* m_ImageBuffer = nullptr;
    int m_DataWidth = 16;
    int m_DataHeight = 16;
    uint32_t m_UploadCount = 0;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
};
