#pragma once
// BaseVideoTexture: the texture whose pixels come from a moving source (a camera, a movie). It owns
// the image buffer (4-byte pixels, rows bottom-up, one spare row in front of the image), turns YUV
// 4:2:0 and YUYV frames into it with integer tables, and keeps a 2D device texture of the buffer:
// made again whenever the buffer is, refreshed with one sub-image update per new frame. Live video
// textures are listed in the order they were first awakened; the player loop updates the list once
// per rendered frame, a scene load pauses it and quitting stops it. Main thread.
#include <cstdint>

#include "Runtime/Textures/Texture.h"

// One planar YUV picture: the planes, the picture's size, the row strides in bytes, the picture's
// place inside the planes, and how far the chroma index moves per pixel pair (1 for 4:2:0).
struct YuvFrame
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int y_stride = 0;
    int uv_stride = 0;
    int offset_x = 0;
    int offset_y = 0;
    int uv_step = 1;
};

class BaseVideoTexture : public Texture
{
    TAVLO_DECLARE_OBJECT(BaseVideoTexture, Texture)
public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    // Sets the data size and makes a fresh buffer of width x height pixels, each the value 255, then
    // a device texture of it. Callers release the previous buffer first. Sizes whose byte count
    // overflows log "integer overflow in addition" / "integer overflow in multiplication" and make
    // nothing.
    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    // The first image pixel; null without a buffer.
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    // Sends the whole buffer as one sub-image update and marks the texture updated this frame.
    virtual void UploadTextureData();
    // Makes the device texture again from pixels (the data size, the buffer's format).
    void UploadGfxTextureBuffer(const uint32_t* pixels);
    // Makes the device texture from the buffer and sets its sampling state.
    void CreateGfxTextureAndUploadData();

    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void Suspend() {}
    virtual void Resume() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    // Byte order of a buffer pixel: 5 is alpha, red, green, blue.
    virtual int GetBufferTextureFormat() const { return 5; }

    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    int GetDimension() const override { return 2; }
    bool IsNPOTAllowed() const override { return true; }
    size_t GetRuntimeMemorySize() const override { return size_t(m_DataWidth) * size_t(m_DataHeight) * 4; }
    // Sub-image uploads made since construction, and whether a frame reached the device this frame.
    uint32_t GetUploadCount() const { return m_UploadCount; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void ClearDidUpdateThisFrame() { m_DidUpdateThisFrame = false; }
    bool IsReadable() const { return m_IsReadable; }

    // Lists the texture (once) and makes the conversion tables.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Deletes the device texture and takes the texture off the list.
    void MainThreadCleanup() override;

    // Converts a 4:2:0 picture into the buffer, the first source row into the picture's last buffer
    // row; nothing is read past the picture's rows. Alpha bytes keep their value.
    // A picture larger than the buffer is refused (logged once per texture).
    void YuvToRgb(const YuvFrame& frame);
    // Converts data width x data height YUYV pixels (Y0 Cb Y1 Cr per pair; source rows stride
    // 16-bit units apart) into the buffer, the first source row into the last buffer row. Pixels
    // in pairs: an odd width leaves the last column alone; width below 2 writes nothing.
    void YUYVToRGBA(const uint16_t* pixels, int stride);
    void YUYVToRGBA(const uint16_t* pixels) { YUYVToRGBA(pixels, m_DataWidth); }

    // The list's broadcasts. Update clears did-update on every listed texture and updates the
    // playing ones, visiting in the same pass a texture that an update lists.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    static void SuspendVideoTextures();
    static void ResumeVideoTextures();
    static size_t GetVideoTextureCount();

protected:
    // The texture's colour space when the active one is linear, else 0.
    int UploadColorSpace() const;
    void SetSamplingState();

private:
    uint32_t* m_Allocation = nullptr; // the spare row, then the image
    uint32_t* m_ImageBuffer = nullptr;
    int m_DataWidth = 16;
    int m_DataHeight = 16;
    uint32_t m_UploadCount = 0;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_IsReadable = true;
    bool m_OversizedFrameLogged = false;
};

// The conversion tables, built once: exposed so that tests and benchmarks read the same values.
struct VideoYuvTables
{
    int sAdjY[256], sAdjCrr[256], sAdjCrg[256], sAdjCbg[256], sAdjCbb[256];
    uint8_t sClampBuff[1024];
};
const VideoYuvTables& GenerateLookupTables();
// Caps the vectors YuvToRgb takes at this many bytes (32 by default: AVX2 where the processor has
// it, else SSE2; 0: the tables alone), so that tests hold every path to the tables. Returns the
// previous cap.
int SetYuvToRgbVectorLimit(int bytes);
