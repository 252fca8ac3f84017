#pragma once
// What the platform and the graphics device let the cameras render, as scripts ask it.
bool CheckPlatformSupportsShadows();
// The player renders no motion vectors yet.
bool SupportsMotionVectors();
