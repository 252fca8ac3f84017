#pragma once
// Drawing helpers of the VR device and its eye textures: rectangles corrected for aspect ratio and
// region blits into a target, each in a full-screen orthographic frame with the blit-copy
// material. Main thread; the drawing is recorded through the graphics device.
#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class Material;
class Texture;
class RenderTexture;

namespace VRGfxHelpers
{
enum FitMode
{
    kFitModeFit = 0, // the whole source stays visible; the destination shrinks
    kFitModeFill = 1 // the destination stays whole; the source is cropped
};

// Rectangles are normalised (x, y, width, height), sizes in pixels. Each rectangle keeps its
// centre; the source corners come out multiplied by scale, the destination corners do not.
void CalculateAspectRatioCorrectedBlitCoordinates(const Vector2f& sourceSize, const Rectf& sourceRect,
                                                  const Vector2f& destinationSize, const Rectf& destinationRect,
                                                  int fitMode, float scale, Vector2f& outSourceMin,
                                                  Vector2f& outSourceMax, Vector2f& outDestinationMin,
                                                  Vector2f& outDestinationMax);

// Draws the source region into the destination region (null = back buffer); flip reads the source
// upside down. Nothing without the blit-copy material.
void BlitTextureRegion(Texture* source, const Vector2f& sourceMin, const Vector2f& sourceMax,
                       RenderTexture* destination, const Vector2f& destinationMin, const Vector2f& destinationMax,
                       bool flip);
// The blit-copy material the VR blits draw with; null, said once a run (the blits run every frame),
// while no blit-copy shader is found.
Material* GetBlitCopyMaterial();
// The left texture into the left half of the destination and the right into the right half.
void BlitLeftRight(Texture* left, Texture* right, RenderTexture* destination);
// Masks what the lenses never show in the active target: triangles of normalised screen positions
// (x, y pairs), three indices each, drawn in transparent black with the screen-clear shader.
// Nothing for a count that is not positive or beyond kMaxOcclusionMeshIndices, or with a negative
// index (the device owns the arrays and gives no vertex count).
constexpr int kMaxOcclusionMeshIndices = 3 * 65536;
void RenderOcclusionMesh(const float* vertices, const int32_t* indices, int32_t indexCount);
} // namespace VRGfxHelpers

// The screen orientation from before a VR device was used, put back when it goes.
struct VRGlobalSettingsState
{
    // The requested orientation when one is pending, else the current one.
    void SaveGlobalState();
    // Requests the saved orientation when the requested or the current one differs from it.
    void RestoreGlobalState() const;

    int screenOrientation = 0;
};
