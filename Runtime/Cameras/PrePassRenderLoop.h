#pragma once
// The legacy deferred-lighting loop: a base pass draws each object's normals and specular into
// "Deferred NormalsSpec" over the camera target's depth, classifying every pixel in stencil (the
// bits of DeferredRenderLoop.h); the light pass adds every visible light into a "Light Buffer";
// the final pass draws the objects into the target reading it as "_LightBuffer". Objects without
// a pre-pass sub-shader go to the forward list.
//
// Least real so far: a batch continues only over nodes with the same per-renderer properties (also
// when it draws instanced), and the base pass depth of OpenGL ES 2 devices is not made (no such
// device here).
//
// Main thread only; the sort runs on the calling thread.
#include <cstdint>

#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Cameras/RenderLoop.h"

class Material;
class RenderNodeQueue;
class RenderTexture;

using RenderObjectList = dynamic_array<RenderObjectData>;

// Render-loop kinds of the normals texture and of the light buffer.
const int kRenderLoopPrePassNormalsBuffer = 7;
const int kRenderLoopPrePassLightBuffer = 8;
// The pre-pass render path group of a shader's best sub-shaders.
const int kPrePassRenderPathGroup = 3;

// The draw order: sort key, queue, static batches, a coarse nearest-first band (with the flag),
// lightmaps, material, mesh subset, then nearest first and the canvas order; equal ones false.
struct RenderPrePassObjectSorter
{
    bool roughFrontToBack = false;
    const RenderNodeQueue* queue = nullptr;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};

void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                         const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals, bool& depthFlag);
// The light material (made on first use from the graphics settings); ResetPrePassLightMaterial
// forgets it and returns it for the caller to destroy.
Material* GetPrePassLightMaterial();
Material* ResetPrePassLightMaterial();
