#pragma once
// The device's matrices set up and put back as a whole: two scopes that save and restore them, the
// full-screen orthographic set-up and the device's clip-plane values that follow its projection and
// view. They act on the device given, on its thread.
#include "Runtime/Core/Math/Matrix4x4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices; puts back projection, view and world,
// in that order, and refreshes the clip-plane values when it goes.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device);
    ~DeviceViewProjMatricesState();
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// An orthographic projection over the unit square (x and y from 0 to 1) with the given depth
// range, identity view and world: the full target, whatever its size.
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, GfxDevice& device);

// The six world-space planes of the device's projection times its view matrix, into the device's
// built-in values "tavlo_CameraWorldClipPlanes0" to "tavlo_CameraWorldClipPlanes5".
void SetClippingPlaneShaderProps(GfxDevice& device);
