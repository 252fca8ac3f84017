#pragma once
// The OpenGL calls of the GL device, looked up once through the platform's gles::GetProcAddress
// for the context level the device runs at. One instance (gGL) per process; the thread that owns
// the device calls it with its context current.
#include <cstdint>

namespace gles
{
void* GetProcAddress(const char* name);
void* GetProcAddress_core(const char* name);
} // namespace gles

// The backend's texture formats that the shell names when it makes renderbuffers.
enum GLTextureFormat
{
    kGLTexFormatRGBA8 = 3,
    kGLTexFormatSRGB8_A8 = 8
};

enum GLSubmitMode
{
    kGLSubmitFlush = 0,
    kGLSubmitFinish = 1
};

enum GLFramebufferTarget
{
    kGLFramebufferRead = 0,
    kGLFramebufferDraw = 1
};

class ApiGLES
{
public:
    // Looks up the entry points; false when the basic ones are missing (no GL library).
    bool Load();
    bool IsLoaded() const { return m_Loaded; }

    // The strings of the current context; empty when there is none.
    const char* GetString(uint32_t name) const;
    // The extension test; false for every name when "no-extensions" is on the command line.
    bool QueryExtension(const char* name) const;
    int GetInteger(uint32_t name) const;

    void EnableMultisample(bool enable);
    void Clear(uint32_t glMask, const float color[4], float depth, int stencil);
    void Viewport(int x, int y, int width, int height);
    void BindFramebuffer(GLFramebufferTarget target, uint32_t framebuffer);
    // Stretches the colour of one framebuffer's area onto another's (linear filter).
    void BlitFramebuffer(uint32_t source, int sx0, int sy0, int sx1, int sy1, uint32_t destination, int dx0, int dy0,
                         int dx1, int dy1);
    uint32_t CreateRenderbuffer(int samples, int format, int width, int height);
    uint32_t CreateDepthRenderbuffer(int samples, int width, int height);
    void DeleteRenderbuffer(uint32_t name);
    // A framebuffer with the given colour and depth renderbuffers; 0 when incomplete.
    uint32_t CreateFramebuffer(uint32_t colorRenderbuffer, uint32_t depthRenderbuffer);
    void DeleteFramebuffer(uint32_t name);
    void ReadPixels(int x, int y, int width, int height, uint8_t* rgba);
    void Submit(GLSubmitMode mode);

    using Function = void (*)();

private:
    bool m_Loaded = false;
    Function m_Functions[32] = {};
};

extern ApiGLES gGL;
