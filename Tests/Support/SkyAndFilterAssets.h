#pragma once
// Stored GLSL shaders for the tests that draw skies on the real OpenGL device, made like the sample
// scene's (SampleSceneAssets.h): one program table for the OpenGL core platform, no compiler.
#include "Runtime/Core/Math/Color.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace SkyAndFilter
{
// "Test/Six Sided Sky": six passes without a light mode, pass f filling its cube face with
// faceColours[f] (opaque), depth tested less-or-equal, depth not written, no culling.
SampleScene::StoredShader MakeSixSidedSkyShader(const ColorRGBA32 (&faceColours)[6]);
// "Test/Sun Sky": one pass of light mode "Always" drawing "_LightColor0" where the view direction
// (texture coordinate 0) points up, and a quarter of it where it points down; alpha 1.
SampleScene::StoredShader MakeSunSkyShader();
// "Test/Invert": one pass drawing one minus "_MainTex" (declared, default white) at texture
// coordinate 0 scaled and offset by "_MainTex_ST", alpha 1; no depth test or write, no culling.
SampleScene::StoredShader MakeInvertShader();
// "Hidden/CubeBlend": one pass drawing "_TexA" and "_TexB" (cubemaps) along the direction of
// texture coordinate 0, mixed by "_value"; no depth test or write, no culling.
SampleScene::StoredShader MakeCubeBlendShader();
// "Hidden/BlitCopy": one pass drawing "_MainTex" at texture coordinate 0 scaled and offset by
// "_MainTex_ST"; no depth test or write, no culling.
SampleScene::StoredShader MakeBlitCopyShader();
// "Test/Grab": a grab pass into grabName ("_GrabTexture" when empty), then a pass drawing that
// texture at each pixel's own place (the pixel's position over the texture's size), alpha 1; no
// depth test or write, no culling.
SampleScene::StoredShader MakeGrabShader(const char* grabName);
} // namespace SkyAndFilter

namespace SkyAndFilter
{
// "Test/Deferred Surface": one "Deferred" pass writing the G-buffer: "_Color" as albedo into
// target 0 and a quarter of it as ambient light into target 3, log-encoded (exp2(-light)) as a
// low-dynamic-range light buffer is, or as it is for a high-dynamic-range one ("... HDR").
SampleScene::StoredShader MakeDeferredSurfaceShader(bool hdr = false);
// "Test/Deferred Light": pass 0 multiplies the light buffer by exp2(-albedo * "_LightColor" *
// attenuation) (blend destination colour, zero), attenuation 1 - d² × "_LightPos".w clamped to
// 0..1, where d runs from "_LightPos" to the point of the plane z = 0 that a 90 degree square camera
// at (0, 0, -2) sees at the pixel; pass 1 decodes "_LightBuffer" (-log2) where an object wrote it
// and discards elsewhere. The high-dynamic-range form ("... HDR") adds the light (one, one).
SampleScene::StoredShader MakeDeferredLightShader(bool hdr = false);
} // namespace SkyAndFilter

namespace SkyAndFilter
{
// "Hidden/CubeCopy": one pass drawing "_MainTex" (a cubemap) along the direction of texture
// coordinate 0 at mip level "_Level"; no depth test or write, no culling.
SampleScene::StoredShader MakeCubeCopyShader();
// "Hidden/CubeBlur": the same, averaging 5 x 5 samples of level "_Level" spread across the
// direction over "_Radius" texels of "_Texel" (the target level's texel size) each way.
SampleScene::StoredShader MakeCubeBlurShader();
// "Sample/Reflected Normal": one pass (no light mode) showing the renderer's first reflection probe
// ("tavlo_SpecCube0", level 0, as stored) in the direction of the surface's world normal, opaque.
SampleScene::StoredShader MakeReflectedNormalShader();
} // namespace SkyAndFilter
