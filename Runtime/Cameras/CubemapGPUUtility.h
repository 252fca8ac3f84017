#pragma once
// Two GPU operations on cubemap render textures for the reflection probes: blending two cubemaps
// into a third, and turning a rendered cubemap into a mip chain of progressively blurred levels,
// whole or level range by level range. Each face of each level is one quad drawn with a hidden
// shader ("Hidden/CubeBlend", "Hidden/CubeBlur", "Hidden/CubeCopy"; the materials are made once).
// Main thread.
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class Material;
class RenderTexture;
class Texture;
struct ChannelAssigns;

struct MaterialStateCache
{
    Material* material = nullptr;
    int pass = 0;
    const ChannelAssigns* channels = nullptr;
    ShaderPropertySheet properties;
    GfxDevice* device = nullptr;

    // Sets up pass 0 of the material unless it is the one already set up.
    void Use(Material* next);
};

// The four corner directions of each face (+X, -X, +Y, -Y, +Z, -Z) the quad samples along.
extern const float kCubemapFaceCorners[6][4][3];

// Blends a and b by blend (clamped to 0..1) into every face and mip level of destination. False,
// drawing nothing, without the blend shader.
bool CubemapGPUBlend(Texture* a, Texture* b, float blend, RenderTexture* destination);

// Convolves cubemap a (its mip 0 the input) through b, a cube of the same size used as the other
// half of a ping-pong. skip: b already holds the level before first. faceMask bit f selects face
// f. lastMip 0xFFFFFFFF: all levels. finish: complete the chain once the last level is reached.
// -1 for a missing texture or shader, or when the device cannot draw now; 1 when the chain (or
// its last level) is complete with face 5 drawn; else 0.
int CubemapGPUConvolution(RenderTexture* a, RenderTexture* b, bool skip, int faceMask, unsigned firstMip,
                          unsigned lastMip, bool finish);

// One face of one mip level of rt: the cache's sheet applied (then cleared), a quad at depth z
// whose texture coordinates are the face's corner directions.
void RenderFace(GfxDevice& device, MaterialStateCache& cache, RenderTexture* rt, int mip, int face, float z);
// Frees the face quad's buffer on the current device (graphics clean-up); the next face makes it again.
void ReleaseCubemapGPUBuffers();

// The level the remap pass samples b at for mip level of a cube of width size.
float CubemapConvolutionRemapLevel(int size, int level);
