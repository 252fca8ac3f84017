#pragma once
// The managed camera class's static callbacks that scripts subscribe to (Camera.onPreCull,
// onPreRender, onPostRender): a camera fires each right after the script message of the same
// name, with its own wrapper, while the scripting runtime is up. A handler's exception is logged
// against the camera and the render goes on.
class Camera;

enum class ManagedCameraCallback
{
    kPreCull,
    kPreRender,
    kPostRender
};

void FireManagedCameraCallback(Camera& camera, ManagedCameraCallback which);
