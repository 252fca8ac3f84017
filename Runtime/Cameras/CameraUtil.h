#pragma once
// Small helpers around the device's matrices for drawing in screen pixels. Main thread (the
// thread that owns the device).
#include "Runtime/Core/Math/Matrix4x4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices and puts them back when it goes.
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

// An orthographic projection over the unit square (x and y from 0 to 1) with the given depth
// range, identity view and world: the full target, whatever its size.
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);

// The object's matrix for a draw: the world matrix with its transform type (odd negative scale
// turns back-face culling around).
void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, TransformType type);

// Viewport (0, 0, W, H) of the screen manager's size, an orthographic projection with x from 0 to
// W and y from 0 at the bottom to H at the top (near -1, far 100), identity view and world.
void SetupPixelCorrectCoordinates(GfxDevice& device);
