#pragma once
// BaseWebCamTexture: the camera texture's shared part: which camera, and at which size and rate it
// was asked for. The platform's WebCamTexture opens the camera and feeds the frames.
#include <string>

#include "Runtime/Video/BaseVideoTexture.h"

// One camera as scripts see it.
struct MonoWebCamDevice
{
    enum
    {
        kFrontFacing = 1
    };
    std::string name;
    int flags = 0;
};

class BaseWebCamTexture : public BaseVideoTexture
{
public:
    BaseWebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    // 0 x 0 takes the camera's current size; a rate not above 0 leaves the camera's rate alone.
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    void SetDevice(const std::string& name) { m_DeviceName = name; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    const std::string& GetDeviceName() const { return m_DeviceName; }

protected:
    std::string m_DeviceName;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
};
