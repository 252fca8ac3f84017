#pragma once
// Assets of a small lit, textured scene made in memory the way a game's data folder holds them: stored
// shaders whose programs are GLSL for the OpenGL core device (no compiler runs), a cube mesh with
// normals and texture coordinates, and a checker texture decoded from PNG bytes. Used by the tests
// that draw scenes on the real device and by the writer of the sample game's data folder.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Shaders/SerializedShader.h"

class AudioClip;
class Mesh;
class Shader;
class Texture2D;

namespace SampleScene
{
// The shader compiler platform whose table the OpenGL core device reads.
constexpr uint32_t kGLCorePlatform = 15;
// The program type of GLSL for a core 3.2 context.
constexpr uint32_t kGLCoreProgramType = 6;

// A shader object as stored: the object name, the parsed form, the platform tables (one LZ4 block per
// platform holding the program table), the dependency list (always empty here) and the baked flag.
// The engine's own writer stores no tables, so stored shaders are written from this record.
struct StoredShader
{
    core::string m_Name;
    Lumivex::SerializedShader parsed;
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressedBlob;
    std::vector<int32_t> dependencies; // a count of 0, stored like an empty reference list
    bool baked = true;

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(parsed, "m_ParsedForm");
        transfer.Transfer(platforms, "platforms");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Transfer(compressedBlob, "compressedBlob");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
    }
};

// "Sample/Unlit Color": one pass drawing "_Color", opaque (queue 2000), depth tested and written.
StoredShader MakeUnlitColorShader();
// "Sample/Meta Color": "_Color" unlit, and a "META" pass (both faces) that draws the mesh at its first
// texture coordinate placed by "tavlo_DynamicLightmapST", writing "_Color" as the albedo and
// "_EmissionColor" (black by default) as the emission's RGBM colour, alpha 1.
StoredShader MakeMetaColorShader();
// "Sample/Vertex Color": the vertex colour times "_Color", opaque, depth tested and written, both faces
// drawn (ribbons face the viewer with either winding).
StoredShader MakeVertexColorShader();
// "UI/Default": the canvas elements' shader. "_MainTex" (white by default) plus "_TextureSampleAdd",
// times the vertex colour, blended over by its alpha; nothing outside "_ClipRect" (xMin, yMin, xMax,
// yMax in canvas units); depth not written, tested with the global "tavlo_GUIZTestMode"; both faces.
StoredShader MakeUIDefaultShader();
// "Sample/Billboard Outline": billboard vertices drawn flat in "_Color", both faces: the outline
// vertex (first texture coordinate) scaled by the second texture coordinate's x and y, added to the
// vertex position in object space.
StoredShader MakeBillboardOutlineShader();
// "Sample/Transparent Color": "_Color" blended over what is drawn by its alpha (source alpha, one minus
// source alpha), queue 3000, depth tested but not written.
StoredShader MakeTransparentColorShader();
// "Sample/Lit Textured": a "ForwardBase" pass that lights "_MainTex" (with "_MainTex_ST") times "_Color"
// by the main directional light ("_WorldSpaceLightPos0", "_LightColor0") plus the ambient of the SH
// built-ins (all nine coefficients), and a "ForwardAdd" pass adding further lights' diffuse share.
StoredShader MakeLitTexturedShader();
// The lit textured shader as the sample game ships it, under the same name: its "ForwardBase" pass
// darkens the main directional light where its shadow map (the map itself, looked up through
// "tavlo_WorldToShadow0", while "SHADOWS_SCREEN" is on) is in shadow, down to
// "_LightShadowData".x; its "ForwardAdd" pass fades a point light out to its range and a spot light
// also across its cone by "_LightTexture0" (both through "tavlo_WorldToLight"); a "ShadowCaster"
// pass writes depth (the distance from a point light into its cube map).
StoredShader MakeLitTexturedShadowCastingShader();
// "Nature/Terrain/Diffuse": a terrain's near patches, unlit, "_Splat0" (white by default) sampled at
// the vertex's texture coordinate scaled and offset by "_Splat0_ST".
StoredShader MakeTerrainDiffuseShader();
// "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass": a terrain's later splat passes, unlit, added onto
// the first (blend one one, no depth written): "_Splat0" ... "_Splat3" (black by default, each at the
// texture coordinate scaled and offset by its "_ST") weighted by the channels r, g, b, a of
// "_Control" at the untiled coordinate.
StoredShader MakeTerrainAddPassShader();
// "Hidden/InternalErrorShader": what draws in place of a shader that cannot run, one opaque pass in
// plain magenta (1, 0, 1, 1), depth tested and written. A built game's resource file holds it.
StoredShader MakeErrorShader();
// The unlit colour shader with a shadow-caster pass: depth only, and with "SHADOWS_CUBE" (a point
// light's cube map) the distance from "_LightPositionRange".xyz plus "tavlo_LightShadowBias".x, times
// "_LightPositionRange".w, in the colour.
StoredShader MakeShadowCasterColorShader();
// An unlit shader that compares depth _Color.r against `_ShadowMapTexture` (a compare sampler) at
// the pixel's place across a 64 pixel view: red is the comparison's result, green 1 while the map
// has a size, blue 0.
StoredShader MakeShadowReceiverShader();
// "Sample/Lit Shadowed": the lit shader's "ForwardBase" pass (ambient and the main directional
// light) and a "ForwardAdd" pass that lights "_Color" by a further light at "_WorldSpaceLightPos0"
// (a direction when w is 0, a position when 1). With "SHADOWS_DEPTH" it darkens the light where
// `_ShadowMapTexture` (a compare sampler, looked up through "tavlo_WorldToShadow0") is in shadow,
// down to "_LightShadowData".x; with "SHADOWS_CUBE" `_ShadowMapTexture` is a point light's cube
// map instead, looked up by the direction from the light ("_LightPositionRange".xyz): the pixel is
// in shadow where its distance from the light, times "_LightPositionRange".w, exceeds what the map
// holds. Without either (a light without shadows, or a screen-space mask) nothing is darkened.
StoredShader MakeLitShadowedShader();

// Pieces to make further stored GLSL shaders with. A program data blob of GLSL text (both stages
// under VERTEX and FRAGMENT guards; no keywords, channels or parameters: the device finds them in
// the linked program); the blob of the variant that the keywords select, each of them defined (as
// 1) right after the text's "#version" line; a program table of such blobs; the table packed as
// the shader's one platform, OpenGL core.
std::vector<uint8_t> GlslBlob(const char* text);
std::vector<uint8_t> GlslVariantBlob(const char* text, const std::vector<const char*>& keywords);
std::vector<uint8_t> ProgramTable(const std::vector<std::vector<uint8_t>>& entries);
void PackGLCoreTable(StoredShader& stored, const std::vector<uint8_t>& table);
// A pass whose vertex program is table entry vertexEntry (both stages) and whose fragment program
// is the empty entry; depth tested less-or-equal and written, back faces culled, the light mode
// tag when one is given.
Lumivex::SerializedPass GlslPass(uint32_t vertexEntry, uint32_t emptyEntry, const char* lightMode);
// One more variant of the pass: table entry vertexEntry (both stages), chosen by the keywords its
// blob carries.
void AddGlslVariant(Lumivex::SerializedPass& pass, uint32_t vertexEntry);
// The pass's colour and alpha blend factors (engine values: 0 zero, 1 one, 2 destination colour,
// 5 source alpha, 10 one minus source alpha).
void SetBlend(Lumivex::SerializedPass& pass, float source, float destination);

// The record in the streamed layout (native byte order), as an object's bytes in a serialized file.
std::vector<uint8_t> WriteStoredShader(StoredShader& shader);
// A new shader object read from those bytes as the loading thread reads, then awakened as the main
// thread does, so its runtime form is built for the current device. The caller destroys it.
Shader* LoadStoredShader(const std::vector<uint8_t>& bytes);

// GLSL text of one program table entry: its vertex and fragment stages under "#ifdef VERTEX" and
// "#ifdef FRAGMENT". One per sample shader pass, in the order of the Make functions above.
const char* GetUnlitColorGlsl();
const char* GetLitForwardBaseGlsl();
const char* GetLitForwardAddGlsl();

// A unit cube centred on the origin: 24 vertices (four per face) with positions, outward normals and
// texture coordinates (0,0) to (1,1) across each face, 36 16-bit indices, triangles wound clockwise
// seen from outside. The caller destroys it.
Mesh* MakeCubeMesh();
// A square quad in the z = 0 plane, size 1 centred on the origin, facing -z (towards a camera at -z
// looking along +z), with normals and texture coordinates. The caller destroys it.
Mesh* MakeQuadMesh();

// PNG bytes of a size x size checker of cells x cells squares, the bottom-left one `first`, made
// with the engine's own PNG encoder. Empty when encoding fails.
std::vector<uint8_t> MakeCheckerPng(int size, int cells, ColorRGBA32 first, ColorRGBA32 second);
// A readable ARGB32 texture decoded from PNG bytes, point filtered and clamped so that texels read
// back exactly. Null when the bytes do not decode. The caller destroys it.
Texture2D* MakeTextureFromPng(const std::vector<uint8_t>& png);
// The clip record of the sample game's sound: one second of mono 16-bit Ogg Vorbis at 44.1 kHz,
// the size bytes at the start of the resource file, decoded when it loads or streamed.
void DescribeOggClip(AudioClip& clip, const std::string& resource, size_t size, bool streamed);
// "Soft": a readable size x size RGBA32 spot, white, its alpha 1 in the middle falling off smoothly
// to 0 at the edge circle, bilinear and clamped (the built-in soft spot that lights without a cookie
// of their own take). Null when size is not positive. The caller destroys it.
Texture2D* MakeSoftSpotTexture(int size);

// "Sample/Unlit Texture": one opaque pass drawing "_MainTex" (white by default) at the vertex's first
// texture coordinate, unscaled: over a terrain patch, the terrain's base map.
StoredShader MakeUnlitTextureShader();

// "Sample/Probe Volume Lit": one "ForwardBase" pass, "_Color" times the linear SH ambient: from the
// renderer's light probe proxy volume ("tavlo_ProbeVolumeSH" and its parameters) while one is bound,
// else from the SH built-ins.
StoredShader MakeProbeVolumeLitShader();

// "UI/DefaultETC1": "UI/Default" whose alpha is the red channel of "_AlphaTex" (white by default):
// textures of a format without alpha carry theirs in a second texture.
StoredShader MakeUIDefaultETC1Shader();
} // namespace SampleScene
