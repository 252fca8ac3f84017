/*
 * Builds small shaders, meshes, textures and audio clip settings in memory for sample scenes. A
 * shader starts as a StoredShader: a Make function fills in its names, properties and passes, and
 * the passes refer to GLSL programs by their position in the list given to ProgramTable, so that
 * list and the indices must change together. PackGLCoreTable then compresses the table and appends
 * it to the shader. A function that starts from another shader empties the five platform and blob
 * fields before it packs its own table. WriteStoredShader turns the result into bytes and
 * LoadStoredShader turns such bytes into a live Shader.
 */
#include "Tests/Support/SampleSceneAssets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture.h"

using namespace Lumivex;

namespace SampleScene
{
namespace
{
// Both stages sit in one text, split by the VERTEX and FRAGMENT defines, so a single blob serves
// the whole pass. The blob carries no channel table or parameters, which makes the names here the
// binding: renaming in_POSITION0, glstate_matrix_mvp or _Color would cut the shader off from the
// mesh, the matrix or the material.
const char* const kUnlitColorGlsl = "#version 150\n"
                                    "#ifdef VERTEX\n"
                                    "uniform mat4 glstate_matrix_mvp;\n"
                                    "in vec4 in_POSITION0;\n"
                                    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "uniform vec4 _Color;\n"
                                    "out vec4 SV_Target0;\n"
                                    "void main() { SV_Target0 = _Color; }\n"
                                    "#endif\n";

// Opaque magenta written as a constant. The fragment stage reads no uniform, so it shows the same
// colour whatever properties the material has.
const char* const kErrorGlsl = "#version 150\n"
                               "#ifdef VERTEX\n"
                               "uniform mat4 glstate_matrix_mvp;\n"
                               "in vec4 in_POSITION0;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "out vec4 SV_Target0;\n"
                               "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n"
                               "#endif\n";

// Clipping works on the vertex position before the matrix, so _ClipRect is in the same space as
// the mesh. The edges count as inside: with a rectangle of (0, 0, 100, 50) the point (100, 20)
// keeps its alpha, while (101, 20) gets step(101, 100) = 0 and so alpha 0, which source alpha
// blending leaves invisible. _TextureSampleAdd is added before the vertex colour multiplies, so
// the tint covers it too. UIDefaultETC1Glsl searches this text for two exact fragments, the
// _MainTex declaration and the start of the sampling line.
const char* const kUIDefaultGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec4 vs_COLOR0;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "out vec2 vs_CANVAS;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_COLOR0 = in_COLOR0; vs_TEXCOORD0 = in_TEXCOORD0; vs_CANVAS = in_POSITION0.xy;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _TextureSampleAdd;\n"
    "uniform vec4 _ClipRect;\n"
    "in vec4 vs_COLOR0;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "in vec2 vs_CANVAS;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec4 c = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;\n"
    "    vec2 inside = step(_ClipRect.xy, vs_CANVAS) * step(vs_CANVAS, _ClipRect.zw);\n"
    "    c.a *= inside.x * inside.y;\n"
    "    SV_Target0 = c;\n"
    "}\n"
    "#endif\n";

// The vertex colour is multiplied by _Color, so the white default of that property shows the
// mesh's own colours unchanged.
const char* const kVertexColorGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vs_COLOR0 = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0 * _Color; }\n"
    "#endif\n";

// Each vertex carries the same centre and its own corner: TEXCOORD0 gives the corner's direction
// and TEXCOORD1 the size. A centre of (2, 3, 0) with corner (-0.5, 1) and size (4, 2) lands at (0,
// 5, 0). The offset is added before the matrix, so it lies in the object's xy plane and turns with
// the object.
const char* const kBillboardOutlineGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\n"
    "in vec4 in_TEXCOORD1;\n"
    "void main() {\n"
    "    vec3 corner = in_POSITION0.xyz + vec3(in_TEXCOORD0.xy * in_TEXCOORD1.xy, 0.0);\n"
    "    gl_Position = glstate_matrix_mvp * vec4(corner, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

// The vertex stage both lit passes share: world-space normal (through the inverse transpose of the
// object's matrix) and the scaled and offset texture coordinate.
#define SAMPLE_LIT_VERTEX_STAGE                                                                                        \
    "#ifdef VERTEX\n"                                                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                               \
    "uniform mat4 tavlo_WorldToObject;\n"                                                                              \
    "uniform vec4 _MainTex_ST;\n"                                                                                      \
    "in vec4 in_POSITION0;\n"                                                                                          \
    "in vec3 in_NORMAL0;\n"                                                                                            \
    "in vec4 in_TEXCOORD0;\n"                                                                                          \
    "out vec3 vs_NORMAL;\n"                                                                                            \
    "out vec2 vs_TEXCOORD0;\n"                                                                                         \
    "void main() {\n"                                                                                                  \
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"                                                           \
    "    vs_NORMAL = (vec4(in_NORMAL0, 0.0) * tavlo_WorldToObject).xyz;\n"                                             \
    "    vs_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"                                          \
    "}\n"                                                                                                              \
    "#endif\n"

// One directional light plus ambient from spherical harmonics. n2 holds the products (xy, yz, zz,
// zx) for the second-order terms, and tavlo_SHC scales the remaining x squared minus y squared.
// For a normal of (0, 1, 0) n2 is zero, so each channel is SHA.y + SHA.w - SHC. The sum can drop
// below zero for some normals, hence the clamp before it is added to the diffuse light.
// _WorldSpaceLightPos0.xyz is used as a direction as it stands, without looking at w.
const char* const kLitForwardBaseGlsl =
    "#version 150\n" SAMPLE_LIT_VERTEX_STAGE "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 tavlo_SHAr;\n"
    "uniform vec4 tavlo_SHAg;\n"
    "uniform vec4 tavlo_SHAb;\n"
    "uniform vec4 tavlo_SHBr;\n"
    "uniform vec4 tavlo_SHBg;\n"
    "uniform vec4 tavlo_SHBb;\n"
    "uniform vec4 tavlo_SHC;\n"
    "in vec3 vs_NORMAL;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 n = normalize(vs_NORMAL);\n"
    "    vec4 n1 = vec4(n, 1.0);\n"
    "    vec4 n2 = n.xyzz * n.yzzx;\n"
    "    vec3 ambient = vec3(dot(tavlo_SHAr, n1), dot(tavlo_SHAg, n1), dot(tavlo_SHAb, n1)) +\n"
    "                   vec3(dot(tavlo_SHBr, n2), dot(tavlo_SHBg, n2), dot(tavlo_SHBb, n2)) +\n"
    "                   tavlo_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "    ambient = max(ambient, vec3(0.0));\n"
    "    vec3 diffuse = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) * _LightColor0.rgb;\n"
    "    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;\n"
    "    SV_Target0 = vec4(albedo.rgb * (diffuse + ambient), albedo.a);\n"
    "}\n"
    "#endif\n";

// A further light's diffuse share, added over the base pass. Ambient is left out because it would
// be added again for each light. The alpha is 0 so that one-plus-one blending, which SetBlend
// applies to alpha as well, keeps the alpha the base pass wrote.
const char* const kLitForwardAddGlsl = "#version 150\n" SAMPLE_LIT_VERTEX_STAGE "#ifdef FRAGMENT\n"
                                       "uniform vec4 _Color;\n"
                                       "uniform sampler2D _MainTex;\n"
                                       "uniform vec4 _WorldSpaceLightPos0;\n"
                                       "uniform vec4 _LightColor0;\n"
                                       "in vec3 vs_NORMAL;\n"
                                       "in vec2 vs_TEXCOORD0;\n"
                                       "out vec4 SV_Target0;\n"
                                       "void main() {\n"
                                       "    vec3 n = normalize(vs_NORMAL);\n"
                                       "    float lit = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
                                       "    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                       "    SV_Target0 = vec4(albedo.rgb * lit * _LightColor0.rgb, 0.0);\n"
                                       "}\n"
                                       "#endif\n";
#undef SAMPLE_LIT_VERTEX_STAGE

// The shadow-caster pass of the caster shader: depth only into a spot or directional map; into a
// point light's cube map the distance from the light (pushed away by the light's bias) in units of
// its range, which the receivers compare against.
const char* const kShadowCasterGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "out vec3 vs_WORLD;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_WORLD = (tavlo_ObjectToWorld * in_POSITION0).xyz;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _LightPositionRange;\n"
    "uniform vec4 tavlo_LightShadowBias;\n"
    "in vec3 vs_WORLD;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "#ifdef SHADOWS_CUBE\n"
    "    float distance = length(vs_WORLD - _LightPositionRange.xyz) + tavlo_LightShadowBias.x;\n"
    "    SV_Target0 = vec4(distance * _LightPositionRange.w);\n"
    "#else\n"
    "    SV_Target0 = vec4(0.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// Shows the result of a shadow map lookup as a colour. The map coordinates come from the pixel's
// position divided by 64, so the map covers a target of 64 by 64 pixels once: pixel 32 has its
// centre at 32.5 and reads at about 0.508. The red of _Color is the depth to compare with. Red out
// is the comparison's result, and green is 1 when the bound map has a width above zero.
const char* const kShadowReceiverGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2DShadow _ShadowMapTexture;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "  float lit = texture(_ShadowMapTexture, vec3(gl_FragCoord.xy / 64.0, _Color.r));\n"
    "  float sized = textureSize(_ShadowMapTexture, 0).x > 0 ? 1.0 : 0.0;\n"
    "  SV_Target0 = vec4(lit, sized, 0.0, 1.0);\n"
    "}\n"
    "#endif\n";

// The light vector subtracts the world position times w, so w = 0 uses the stored value as a
// direction and w = 1 as a position. _LightShadowData.x is the share of light left in full shadow:
// 0.3 gives an attenuation of 0.3 there and 1 in the open. In the cube case, with a range of 10, a
// caster 4 away is stored as 0.4 plus its bias; a receiver 6 away compares 0.6 against it and is
// shadowed. The caster has put the bias into the stored distance, so the comparison adds none.
// There is no falloff with distance.
const char* const kLitShadowedForwardAddGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_ObjectToWorld;\n"
    "uniform mat4 tavlo_WorldToObject;\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "out vec3 vs_NORMAL;\n"
    "out vec3 vs_WORLD;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_NORMAL = (vec4(in_NORMAL0, 0.0) * tavlo_WorldToObject).xyz;\n"
    "    vs_WORLD = (tavlo_ObjectToWorld * in_POSITION0).xyz;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 _LightShadowData;\n"
    "#if defined(SHADOWS_CUBE)\n"
    "uniform vec4 _LightPositionRange;\n"
    "uniform samplerCube _ShadowMapTexture;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "uniform mat4 tavlo_WorldToShadow0;\n"
    "uniform sampler2DShadow _ShadowMapTexture;\n"
    "#endif\n"
    "in vec3 vs_NORMAL;\n"
    "in vec3 vs_WORLD;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 n = normalize(vs_NORMAL);\n"
    "    vec3 l = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w);\n"
    "#if defined(SHADOWS_CUBE)\n"
    // The cube map is looked up by the direction from the light; it holds the nearest caster's
    // distance in units of the light's range.
    "    vec3 fromLight = vs_WORLD - _LightPositionRange.xyz;\n"
    "    float nearest = texture(_ShadowMapTexture, fromLight).r;\n"
    "    float shadow = length(fromLight) * _LightPositionRange.w > nearest ? 0.0 : 1.0;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "    vec4 s = tavlo_WorldToShadow0 * vec4(vs_WORLD, 1.0);\n"
    "    float shadow = texture(_ShadowMapTexture, s.xyz / s.w);\n"
    "#else\n"
    // Without a shadow keyword whatever map is bound belongs to another light.
    "    float shadow = 1.0;\n"
    "#endif\n"
    "    float attenuation = mix(_LightShadowData.x, 1.0, shadow);\n"
    "    SV_Target0 = vec4(_Color.rgb * max(dot(n, l), 0.0) * attenuation * _LightColor0.rgb, 0.0);\n"
    "}\n"
    "#endif\n";

// The sample game's lit textured passes with shadows and light falloff. The vertex stage adds the
// world position, which the shadow lookups and the light's space need.
#define SAMPLE_LIT_WORLD_VERTEX_STAGE                                                                                  \
    "#ifdef VERTEX\n"                                                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                               \
    "uniform mat4 tavlo_ObjectToWorld;\n"                                                                              \
    "uniform mat4 tavlo_WorldToObject;\n"                                                                              \
    "uniform vec4 _MainTex_ST;\n"                                                                                      \
    "in vec4 in_POSITION0;\n"                                                                                          \
    "in vec3 in_NORMAL0;\n"                                                                                            \
    "in vec4 in_TEXCOORD0;\n"                                                                                          \
    "out vec3 vs_NORMAL;\n"                                                                                            \
    "out vec3 vs_WORLD;\n"                                                                                             \
    "out vec2 vs_TEXCOORD0;\n"                                                                                         \
    "void main() {\n"                                                                                                  \
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"                                                           \
    "    vs_NORMAL = (vec4(in_NORMAL0, 0.0) * tavlo_WorldToObject).xyz;\n"                                             \
    "    vs_WORLD = (tavlo_ObjectToWorld * in_POSITION0).xyz;\n"                                                       \
    "    vs_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"                                          \
    "}\n"                                                                                                              \
    "#endif\n"

// The main directional light's shadow is its map itself, looked up through the world-to-shadow
// matrix (the sample game keeps screen-space cascades off, so no mask is collected).
const char* const kLitShadowedBaseGlsl =
    "#version 150\n" SAMPLE_LIT_WORLD_VERTEX_STAGE "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 _LightShadowData;\n"
    "uniform vec4 tavlo_SHAr;\n"
    "uniform vec4 tavlo_SHAg;\n"
    "uniform vec4 tavlo_SHAb;\n"
    "uniform vec4 tavlo_SHBr;\n"
    "uniform vec4 tavlo_SHBg;\n"
    "uniform vec4 tavlo_SHBb;\n"
    "uniform vec4 tavlo_SHC;\n"
    "#ifdef SHADOWS_SCREEN\n"
    "uniform mat4 tavlo_WorldToShadow0;\n"
    "uniform sampler2DShadow _ShadowMapTexture;\n"
    "#endif\n"
    "in vec3 vs_NORMAL;\n"
    "in vec3 vs_WORLD;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 n = normalize(vs_NORMAL);\n"
    "    vec4 n1 = vec4(n, 1.0);\n"
    "    vec4 n2 = n.xyzz * n.yzzx;\n"
    "    vec3 ambient = vec3(dot(tavlo_SHAr, n1), dot(tavlo_SHAg, n1), dot(tavlo_SHAb, n1)) +\n"
    "                   vec3(dot(tavlo_SHBr, n2), dot(tavlo_SHBg, n2), dot(tavlo_SHBb, n2)) +\n"
    "                   tavlo_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "    ambient = max(ambient, vec3(0.0));\n"
    "#ifdef SHADOWS_SCREEN\n"
    "    vec4 s = tavlo_WorldToShadow0 * vec4(vs_WORLD, 1.0);\n"
    "    float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, s.xyz / s.w));\n"
    "#else\n"
    "    float shadow = 1.0;\n"
    "#endif\n"
    "    vec3 diffuse = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) * shadow * _LightColor0.rgb;\n"
    "    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;\n"
    "    SV_Target0 = vec4(albedo.rgb * (diffuse + ambient), albedo.a);\n"
    "}\n"
    "#endif\n";

// A further light's share: a point light fades out to its range, a spot light also takes its
// cookie (the built-in soft spot without one of its own) across its cone.
const char* const kLitFalloffAddGlsl =
    "#version 150\n" SAMPLE_LIT_WORLD_VERTEX_STAGE "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\n"
    "#if defined(POINT) || defined(SPOT)\n"
    "uniform mat4 tavlo_WorldToLight;\n"
    "#endif\n"
    "#ifdef SPOT\n"
    "uniform sampler2D _LightTexture0;\n"
    "#endif\n"
    "in vec3 vs_NORMAL;\n"
    "in vec3 vs_WORLD;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 n = normalize(vs_NORMAL);\n"
    "    vec3 l = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w);\n"
    "#if defined(POINT)\n"
    "    vec3 c = (tavlo_WorldToLight * vec4(vs_WORLD, 1.0)).xyz;\n"
    "    float attenuation = clamp(1.0 - dot(c, c), 0.0, 1.0);\n"
    "#elif defined(SPOT)\n"
    "    vec4 c = tavlo_WorldToLight * vec4(vs_WORLD, 1.0);\n"
    "    float cone = c.z > 0.0 ? texture(_LightTexture0, c.xy / c.w + 0.5).a : 0.0;\n"
    "    float attenuation = cone * clamp(1.0 - dot(c.xyz, c.xyz), 0.0, 1.0);\n"
    "#else\n"
    "    float attenuation = 1.0;\n"
    "#endif\n"
    "    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;\n"
    "    SV_Target0 = vec4(albedo.rgb * max(dot(n, l), 0.0) * attenuation * _LightColor0.rgb, 0.0);\n"
    "}\n"
    "#endif\n";
#undef SAMPLE_LIT_WORLD_VERTEX_STAGE

// Engine state values: comparison 4 is less-or-equal, cull mode 2 is back faces; blend factors 0
// 1 one, 5 source alpha, 10 one minus source alpha.
constexpr float kLessEqual = 4.0f;
constexpr float kCullBack = 2.0f;
constexpr float kBlendOne = 1.0f;
constexpr float kBlendSrcAlpha = 5.0f;
constexpr float kBlendOneMinusSrcAlpha = 10.0f;

// Appends the four bytes of a word in the machine's own byte order. The copy goes through memcpy,
// so the position need not be aligned for a uint32_t.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    // The old size is the write position, so it has to be taken before the resize. The pointer is
    // fetched after it, since growing may move the storage.
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &word, 4);
}

} // namespace

// A program data blob of GLSL text with no keywords, no channel table and no parameters: the device
// finds attributes and uniforms in the linked program.
std::vector<uint8_t> GlslBlob(const char* text)
{
    // Shares the variant path with an empty keyword list, so a plain program and a keyword variant
    // have the same layout and differ in the keyword count, the names and the defines.
    return GlslVariantBlob(text, {});
}

namespace
{
// Writes the length first, without the padding, so a reader can tell text from filler. From an
// aligned start "POINT" takes 12 bytes: the word 5, five letters and three zero bytes.
void AppendPaddedText(std::vector<uint8_t>& blob, const std::string& text)
{
    AppendWord(blob, uint32_t(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
    // Rounds the size of the whole blob up to a multiple of four, for example 9 to 12 and 12 to
    // 12, so the next word starts aligned.
    blob.resize((blob.size() + 3) & ~size_t(3), 0);
}
} // namespace

// Lays out one program in this fixed order: header, keyword count, keyword names, code, then the
// trailing counts. The keywords go in twice, as names in the blob and as defines in the code. Both
// come from the same list, so the variant a blob claims to be is the one its code compiles to.
std::vector<uint8_t> GlslVariantBlob(const char* text, const std::vector<const char*>& keywords)
{
    std::vector<uint8_t> blob;
    // Six words, 24 bytes in all. The keyword count has to follow straight after them.
    for (uint32_t word : {kGpuProgramDataMagic, kGLCoreProgramType, 0u, 0u, 0u, 0u})
        AppendWord(blob, word); // magic, type, 16 compiler bytes
    AppendWord(blob, uint32_t(keywords.size()));
    for (const char* keyword : keywords)
        AppendPaddedText(blob, keyword);
    // The keywords are defined right after the version line, which must come first.
    std::string code(text);
    std::string defines;
    // Each keyword becomes a line of its own with the value 1, so both #ifdef and #if defined
    // tests in the GLSL see it.
    for (const char* keyword : keywords)
        defines += std::string("#define ") + keyword + " 1\n";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the version line. For "#version 150\n" the line break is at index 12 and
    // the defines go in at 13, ahead of the first #ifdef. A text without that line, or without a
    // line break after it, gets them at the very front.
    const size_t afterVersion = code.rfind("#version", 0) == 0 ? code.find('\n') : std::string::npos;
    code.insert(afterVersion == std::string::npos ? 0 : afterVersion + 1, defines);
    AppendPaddedText(blob, code);
    // Four zero counts close the blob. Leaving them out would make a reader run past its end,
    // since they are part of the layout even when nothing follows them.
    for (uint32_t word : {0u, 0u, 0u, 0u}) // source map, bindings, blocks, resources
        AppendWord(blob, word);
    return blob;
}

// A program table: N, then (offset, length) per entry, then the entries.
std::vector<uint8_t> ProgramTable(const std::vector<std::vector<uint8_t>>& entries)
{
    // The order of the entries is what the passes' blob indices mean: index 2 is the third blob
    // given here. Moving a blob in a caller's list therefore means changing that caller's pass
    // indices as well.
    std::vector<uint8_t> table;
    AppendWord(table, uint32_t(entries.size()));
    // Offsets count from the start of the table, so the first entry begins after the header. With
    // two entries of 40 and 48 bytes the header takes 4 + 8 * 2 = 20, which puts the entries at 20
    // and 60 and the end at 108.
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& entry : entries)
    {
        AppendWord(table, offset);
        AppendWord(table, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    // The bytes follow in a second loop, in the same order as the offsets above and with no gaps;
    // anything put between them would make those offsets wrong.
    for (const auto& entry : entries)
        table.insert(table.end(), entry.begin(), entry.end());
    return table;
}

// Adds one platform's compressed table to the shader. platforms, offsets and the two length lists
// run in parallel, one element for each packed table, while compressedBlob holds the packed bytes
// one after another. Because it appends, a shader copied from another must have all five cleared
// first, or it would carry a second entry for the same platform.
void PackGLCoreTable(StoredShader& stored, const std::vector<uint8_t>& table)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> packed(compressor->CalculateCompressedBufferSize(table.size()));
    // Goes in as the room available and comes back as the bytes used, which is why the buffer is
    // cut to it afterwards.
    size_t size = packed.size();
    const bool compressed =
        compressor->CompressMemory(table.data(), table.size(), packed.data(), size, kCompressionLevelMaximum);
    // Released before the result is looked at, so the failing path does not leak it, and with the
    // same memory label it was created with.
    TAVLO_DELETE(compressor, kMemTempAlloc);
    if (!compressed)
        return; // no table: the shader then draws with the error shader and says why
    // The buffer was sized for the worst case. Without the cut the unused tail would be stored and
    // counted in the compressed length.
    packed.resize(size);
    stored.platforms.push_back(kGLCorePlatform);
    // The blob's size before the insertion below is where this table will start. Taking it after
    // the insertion would point past the data.
    stored.offsets.push_back(uint32_t(stored.compressedBlob.size()));
    stored.compressedLengths.push_back(uint32_t(packed.size()));
    // The decompressed length is kept beside the compressed one, so a reader knows how large a
    // buffer the unpacked table needs.
    stored.decompressedLengths.push_back(uint32_t(table.size()));
    stored.compressedBlob.insert(stored.compressedBlob.end(), packed.begin(), packed.end());
}

// A pass whose vertex program holds the GLSL of table entry `entry` for both stages; the fragment
// program is the empty program GL pairs with it.
SerializedPass GlslPass(uint32_t vertexEntry, uint32_t emptyEntry, const char* lightMode)
{
    // The numbers are positions in the list given to ProgramTable, and the functions that use this
    // pass pick them by hand. The pass starts out opaque, with depth test less-or-equal, depth
    // writing on and back faces culled; callers change the state afterwards. A null lightMode
    // leaves the LightMode tag out.
    SerializedPass pass;
    // Bits 1 and 2, so the mask is 6. They stand for the two m_Programs slots filled below; a slot
    // filled without its bit, or a bit without its slot, would make the mask disagree with the
    // programs.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.resize(1);
    pass.m_Programs[1].m_SubPrograms[0].m_BlobIndex = vertexEntry;
    pass.m_Programs[2].m_SubPrograms.resize(1);
    pass.m_Programs[2].m_SubPrograms[0].m_BlobIndex = emptyEntry;
    SerializedShaderState& state = pass.m_State;
    // Assigning a whole value replaces what was there, including its property name. A caller that
    // ties a state to a property must do so after this.
    state.zTest = SerializedShaderFloatValue(kLessEqual);
    state.zWrite = SerializedShaderFloatValue(1.0f);
    state.culling = SerializedShaderFloatValue(kCullBack);
    if (lightMode != nullptr)
        state.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID(lightMode);
    return pass;
}

// Adds a keyword variant to the vertex slot alone, because its blob holds the GLSL of both stages
// and the fragment slot keeps its one entry. No keyword is named here: it comes from the blob at
// vertexEntry, which must have been made by GlslVariantBlob with that keyword.
void AddGlslVariant(SerializedPass& pass, uint32_t vertexEntry)
{
    pass.m_Programs[1].m_SubPrograms.emplace_back();
    pass.m_Programs[1].m_SubPrograms.back().m_BlobIndex = vertexEntry;
}

// Sets the blend of the first render target, with the same factors for colour and alpha. Each pass
// begins without this, so a pass that is rebuilt through GlslPass needs it again.
void SetBlend(SerializedPass& pass, float source, float destination)
{
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    blend.srcBlend = SerializedShaderFloatValue(source);
    blend.destBlend = SerializedShaderFloatValue(destination);
    blend.srcBlendAlpha = SerializedShaderFloatValue(source);
    blend.destBlendAlpha = SerializedShaderFloatValue(destination);
}

namespace
{
// One pass showing _Color, either solid or see-through. Other shaders here start from the solid
// form and put their own table in place of this one.
StoredShader ColorShader(const char* name, bool transparent)
{
    StoredShader stored;
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SerializedSubShader subShader;
    // Entry 0 is the colour program and entry 1 the one paired with it in the fragment slot, in
    // the order of the table packed at the end.
    SerializedPass pass = GlslPass(0, 1, nullptr);
    if (transparent)
    {
        // Mixes by the colour's alpha: with alpha 0.25 the result is a quarter of _Color and three
        // quarters of what was already drawn.
        SetBlend(pass, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
        // A see-through surface that wrote depth would hide surfaces behind it that are drawn
        // later. The Queue tag places it with the transparent objects.
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Transparent");
        subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Transparent");
    }
    else
        subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    // The pass is copied into the list, and so is the subshader into the shader, so each must be
    // complete before it is pushed. Later changes to the local would be lost.
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kUnlitColorGlsl), GlslBlob("")}));
    return stored;
}
} // namespace

// Draws the mesh unfolded into its lightmap chart: the position comes from the texture coordinate,
// scaled and offset, and not from the vertex position. A coordinate of (0.5, 0.5) with a scale of
// (0.25, 0.25) and an offset of (0.5, 0) lands at (0.625, 0.125). The control vector picks the
// output: x above 0.5 gives the surface colour, else y above 0.5 gives the emission, else black.
// When both are set the surface colour wins.
const char* const kSampleMetaColorGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 tavlo_DynamicLightmapST;\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "void main() {\n"
    "    vec2 uv = in_TEXCOORD0 * tavlo_DynamicLightmapST.xy + tavlo_DynamicLightmapST.zw;\n"
    "    gl_Position = glstate_matrix_mvp * vec4(uv, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 _EmissionColor;\n"
    "uniform vec4 tavlo_MetaFragmentControl;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    if (tavlo_MetaFragmentControl.x > 0.5) SV_Target0 = vec4(_Color.rgb, 1.0);\n"
    "    else if (tavlo_MetaFragmentControl.y > 0.5) SV_Target0 = vec4(_EmissionColor.rgb, 1.0);\n"
    "    else SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n";

// An ordinary colour pass for the camera and a META pass that reports the same _Color, along with
// _EmissionColor, to light baking. The emission is black by default, so a material gives off no
// light until it is set.
StoredShader MakeMetaColorShader()
{
    StoredShader stored;
    stored.m_Name = "Sample/Meta Color";
    stored.parsed.m_Name = "Sample/Meta Color";
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    stored.parsed.m_PropInfo.AddColorProperty("_EmissionColor", "Emission", {}, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(GlslPass(0, 1, nullptr));
    // The table below holds the camera's colour program at 0, the shared fragment entry at 1 and
    // the meta program at 2. Both passes use entry 1.
    SerializedPass meta = GlslPass(2, 1, "META");
    // Charts may be wound either way in the lightmap's space.
    meta.m_State.culling = SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(meta);
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored,
                    ProgramTable({GlslBlob(GetUnlitColorGlsl()), GlslBlob(""), GlslBlob(kSampleMetaColorGlsl)}));
    return stored;
}

// A solid shader that takes its colours from the mesh. MakeBillboardOutlineShader builds on it and
// relies on its state and on its pass using entries 0 and 1.
StoredShader MakeVertexColorShader()
{
    StoredShader stored;
    stored.m_Name = "Sample/Vertex Color";
    stored.parsed.m_Name = "Sample/Vertex Color";
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    SerializedPass pass = GlslPass(0, 1, nullptr);
    // Both sides are drawn, so the winding of the mesh does not matter.
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kVertexColorGlsl), GlslBlob("")}));
    return stored;
}

// The blended interface shader: no depth writing and no culling, so elements layer in drawing
// order and mirrored ones still show. MakeUIDefaultETC1Shader takes over all of this and changes
// the program and one property.
StoredShader MakeUIDefaultShader()
{
    StoredShader stored;
    stored.m_Name = "UI/Default";
    stored.parsed.m_Name = "UI/Default";
    // With white as the default, an element without a texture shows its plain vertex colour, since
    // the sampled value multiplies it by one.
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    stored.parsed.m_PropInfo.AddTextureProperty("_MainTex", "Sprite Texture", {}, white);
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Tint", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Transparent");
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Transparent");
    SerializedPass pass = GlslPass(0, 1, nullptr);
    SetBlend(pass, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    // Always passing while overlays draw, less or equal while cameras draw canvases.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    // The name ties the depth test to a property that can be changed from outside the material,
    // and the 4 above is the value stored with it. It has to be set after that assignment, which
    // would otherwise replace it.
    pass.m_State.zTest.name = Lumivex::FastPropertyName("tavlo_GUIZTestMode");
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kUIDefaultGlsl), GlslBlob("")}));
    return stored;
}

// Keeps the colour property, the tags and the uncull state of the vertex colour shader and
// replaces the programs. Its pass still points at entries 0 and 1, so the new table must have the
// same two places.
StoredShader MakeBillboardOutlineShader()
{
    StoredShader stored = MakeVertexColorShader();
    stored.m_Name = "Sample/Billboard Outline";
    stored.parsed.m_Name = "Sample/Billboard Outline";
    // These five belong together. Clearing some of them would leave the platform, offset and
    // length lists out of step with each other or with the bytes they describe.
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kBillboardOutlineGlsl), GlslBlob("")}));
    return stored;
}

// Its _Color is not a visible colour: the red channel is the depth that kShadowReceiverGlsl
// compares with the shadow map. A material sets the depth to test through that property.
StoredShader MakeShadowReceiverShader()
{
    StoredShader stored = ColorShader("Sample/Shadow Receiver", false);
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kShadowReceiverGlsl), GlslBlob("")}));
    return stored;
}

// The solid colour shader with a ShadowCaster pass added, so its objects appear in shadow maps as
// well. The colour pass keeps entries 0 and 1, which is why the caster programs come after them.
StoredShader MakeShadowCasterColorShader()
{
    StoredShader stored = ColorShader("Sample/Shadow Caster Color", false);
    stored.m_Name = "Sample/Shadow Caster Color";
    stored.parsed.m_Name = "Sample/Shadow Caster Color";
    // Entry 2 writes depth for spot and directional maps. Entry 3 is the same text with
    // SHADOWS_CUBE defined, which writes the distance for a point light's cube map.
    SerializedPass caster = GlslPass(2, 1, "ShadowCaster");
    AddGlslVariant(caster, 3);
    stored.parsed.m_SubShaders[0].m_Passes.push_back(caster);
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kUnlitColorGlsl), GlslBlob(""), GlslBlob(kShadowCasterGlsl),
                                          GlslVariantBlob(kShadowCasterGlsl, {"SHADOWS_CUBE"})}));
    return stored;
}

StoredShader MakeUnlitColorShader()
{
    return ColorShader("Sample/Unlit Color", false);
}

StoredShader MakeTransparentColorShader()
{
    return ColorShader("Sample/Transparent Color", true);
}

// Unlit, and showing the first terrain layer alone: there is no control map, so further layers do
// not appear through this shader. The coordinates are tiled by _Splat0_ST; a scale of 20 makes
// them run from 0 to 20 over a terrain whose own run from 0 to 1.
const char* const kTerrainDiffuseGlsl = "#version 150\n"
                                        "#ifdef VERTEX\n"
                                        "uniform mat4 glstate_matrix_mvp;\n"
                                        "uniform vec4 _Splat0_ST;\n"
                                        "in vec4 in_POSITION0;\n"
                                        "in vec4 in_TEXCOORD0;\n"
                                        "out vec2 vs_TEXCOORD0;\n"
                                        "void main() {\n"
                                        "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                        "    vs_TEXCOORD0 = in_TEXCOORD0.xy * _Splat0_ST.xy + _Splat0_ST.zw;\n"
                                        "}\n"
                                        "#endif\n"
                                        "#ifdef FRAGMENT\n"
                                        "uniform sampler2D _Splat0;\n"
                                        "in vec2 vs_TEXCOORD0;\n"
                                        "out vec4 SV_Target0;\n"
                                        "void main() { SV_Target0 = texture(_Splat0, vs_TEXCOORD0); }\n"
                                        "#endif\n";

namespace
{
// One opaque pass of glsl sampling one texture property, white by default.
StoredShader MakeSampledTextureShader(const char* name, const char* property, const char* description, const char* glsl)
{
    // The property name must be the same as the sampler's name in the GLSL, since names are what
    // bind them; description is just the label. A material that sets no texture samples white.
    StoredShader stored;
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    stored.parsed.m_PropInfo.AddTextureProperty(property, description, {}, white);
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(GlslPass(0, 1, nullptr));
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(glsl), GlslBlob("")}));
    return stored;
}
} // namespace

StoredShader MakeTerrainDiffuseShader()
{
    return MakeSampledTextureShader("Nature/Terrain/Diffuse", "_Splat0", "Layer 0", kTerrainDiffuseGlsl);
}

// A base pass for the main light and ambient, then an additive pass for each further light.
// MakeLitShadowedShader and MakeLitTexturedShadowCastingShader both index these two passes by
// position, base at 0 and add at 1, so their order matters outside this function.
StoredShader MakeLitTexturedShader()
{
    StoredShader stored;
    stored.m_Name = "Sample/Lit Textured";
    stored.parsed.m_Name = "Sample/Lit Textured";
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    stored.parsed.m_PropInfo.AddTextureProperty("_MainTex", "Albedo", {}, white);
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    // Here the shared fragment entry is 2, not 1, because the two lighting programs come first in
    // the table.
    subShader.m_Passes.push_back(GlslPass(0, 2, "ForwardBase"));
    SerializedPass add = GlslPass(1, 2, "ForwardAdd");
    // The light is added to what the base pass drew. The less-or-equal depth test from GlslPass
    // lets it through at the same depth, where a strict less test would reject it, and depth needs
    // no second write.
    SetBlend(add, kBlendOne, kBlendOne);
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(add);
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kLitForwardBaseGlsl), GlslBlob(kLitForwardAddGlsl), GlslBlob("")}));
    return stored;
}

// Receives shadows from further lights: the add pass gains a cube map and a depth map variant,
// while the base pass stays as it was. It has no ShadowCaster pass of its own. The new add program
// does not sample _MainTex, so a further light's share is tinted by _Color alone.
StoredShader MakeLitShadowedShader()
{
    StoredShader stored = MakeLitTexturedShader();
    stored.m_Name = "Sample/Lit Shadowed";
    stored.parsed.m_Name = "Sample/Lit Shadowed";
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    // Entries 0 to 2 keep the places they have in MakeLitTexturedShader, so the copied passes stay
    // valid. The variants follow at 3, SHADOWS_CUBE, and 4, SHADOWS_DEPTH. The program without a
    // keyword, at entry 1, serves lights that cast no shadow.
    AddGlslVariant(stored.parsed.m_SubShaders[0].m_Passes[1], 3);
    AddGlslVariant(stored.parsed.m_SubShaders[0].m_Passes[1], 4);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kLitForwardBaseGlsl), GlslBlob(kLitShadowedForwardAddGlsl),
                                          GlslBlob(""), GlslVariantBlob(kLitShadowedForwardAddGlsl, {"SHADOWS_CUBE"}),
                                          GlslVariantBlob(kLitShadowedForwardAddGlsl, {"SHADOWS_DEPTH"})}));
    return stored;
}

// Keeps the name "Sample/Lit Textured", so a material that finds its shader by name gets either
// this one or MakeLitTexturedShader's, whichever is present. The properties and tags are kept as
// well; both passes are rebuilt and a caster pass is added.
StoredShader MakeLitTexturedShadowCastingShader()
{
    StoredShader stored = MakeLitTexturedShader();
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    // A reference into stored, so the changes below go straight into the shader. It stays valid
    // when push_back moves the passes, because it refers to the list and not to an element.
    std::vector<SerializedPass>& passes = stored.parsed.m_SubShaders[0].m_Passes;
    // The table is 0 base, 1 base with SHADOWS_SCREEN, 2 add, 3 add with POINT, 4 the shared
    // fragment entry, 5 add with SPOT, 6 caster, 7 caster with SHADOWS_CUBE. Entry 4 sits in the
    // middle of the add variants, so their indices jump from 3 to 5.
    passes[0] = GlslPass(0, 4, "ForwardBase");
    AddGlslVariant(passes[0], 1);
    // A fresh pass has the opaque state again, so the additive blend and the switched-off depth
    // writing must be repeated here. Without them a further light would overwrite the base pass.
    SerializedPass add = GlslPass(2, 4, "ForwardAdd");
    SetBlend(add, kBlendOne, kBlendOne);
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    AddGlslVariant(add, 3);
    AddGlslVariant(add, 5);
    passes[1] = add;
    // This pass comes third and keeps GlslPass's state, with depth writing on, which a depth map
    // depends on.
    SerializedPass caster = GlslPass(6, 4, "ShadowCaster");
    AddGlslVariant(caster, 7);
    passes.push_back(caster);
    PackGLCoreTable(
        stored, ProgramTable({GlslBlob(kLitShadowedBaseGlsl), GlslVariantBlob(kLitShadowedBaseGlsl, {"SHADOWS_SCREEN"}),
                              GlslBlob(kLitFalloffAddGlsl), GlslVariantBlob(kLitFalloffAddGlsl, {"POINT"}),
                              GlslBlob(""), GlslVariantBlob(kLitFalloffAddGlsl, {"SPOT"}), GlslBlob(kShadowCasterGlsl),
                              GlslVariantBlob(kShadowCasterGlsl, {"SHADOWS_CUBE"})}));
    return stored;
}

// The shader that stands in for one that cannot draw. It has no properties and no keyword
// variants, so nothing about the failing material can keep it from being used.
StoredShader MakeErrorShader()
{
    StoredShader stored;
    stored.m_Name = "Hidden/InternalErrorShader";
    stored.parsed.m_Name = "Hidden/InternalErrorShader";
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(GlslPass(0, 1, nullptr));
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kErrorGlsl), GlslBlob("")}));
    return stored;
}

// Uses the same template argument as the reader in LoadStoredShader. The two have to agree, or the
// bytes would be read in another form than they were written.
std::vector<uint8_t> WriteStoredShader(StoredShader& shader)
{
    return WriteStreamed<false>(shader);
}

// Takes the bytes WriteStoredShader gives. The result is null when the object cannot be created;
// otherwise the new shader is handed to the caller and nothing here destroys it.
Shader* LoadStoredShader(const std::vector<uint8_t>& bytes)
{
    Shader* shader =
        static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectFromNonMainThread));
    if (shader == nullptr)
        return nullptr;
    // Declared before the reader, which reads from its cache, so it is destroyed after the reader
    // and outlives all use of it.
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    shader->VirtualRedirectTransfer(reader);
    // The fields must be read before either awake call, since those work on the loaded data. The
    // threaded part runs before the other one, as in a normal load.
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(0);
    return shader;
}

// The text has internal linkage, so other source files reach it through this function. It is a
// literal: the pointer stays valid for the whole run and must not be freed.
const char* GetUnlitColorGlsl()
{
    return kUnlitColorGlsl;
}

const char* GetLitForwardBaseGlsl()
{
    return kLitForwardBaseGlsl;
}

const char* GetLitForwardAddGlsl()
{
    return kLitForwardAddGlsl;
}

namespace
{
// Collects faces and then builds a mesh from them. positions, normals and uvs run in parallel, one
// element for each vertex, and indices holds triples into them. Indices are 16 bits wide, which
// limits one mesh to 65536 vertices, or 16384 faces of four.
struct MeshArrays
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    // A face of the given size centred on centre with outward normal n and first axis u: wound
    // clockwise seen from outside, texture coordinates running along u and along u x n.
    void AddFace(const Vector3f& centre, const Vector3f& n, const Vector3f& u, float size)
    {
        // For the quad's n = (0, 0, -1) and u = (1, 0, 0) this gives v = (0, 1, 0), so the texture
        // stands upright. n and u must be unit vectors at right angles; otherwise the face would
        // be skewed or of another size than asked.
        const Vector3f v = Cross(u, n);
        const float h = size * 0.5f;
        // Taken before the corners are added, so it is the index of this face's first vertex.
        const uint16_t first = uint16_t(positions.size());
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& corner : corners)
        {
            // Corners go lower left, upper left, upper right, lower right as seen from outside,
            // which is the clockwise order. Each face has four vertices of its own, since
            // neighbouring cube faces need different normals at the same point.
            positions.push_back(centre + u * (corner[0] * h) + v * (corner[1] * h));
            normals.push_back(n);
            uvs.push_back(Vector2f(corner[0] > 0 ? 1.0f : 0.0f, corner[1] > 0 ? 1.0f : 0.0f));
        }
        // Two triangles that share the diagonal from corner 0 to corner 2. The second face of a
        // mesh starts at vertex 4 and so gets 4, 5, 6 and 4, 6, 7.
        for (int i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }

    // Gives back null when the mesh cannot be created, and otherwise a new mesh that the caller
    // keeps. The arrays stay as they are, so building does not use them up.
    Mesh* Build(const char* name) const
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return nullptr;
        mesh->SetName(name);
        // Positions go in first, as the normals and coordinates are counted against them and the
        // indices point at them.
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        mesh->SetUv(0, uvs.data(), uint32_t(uvs.size()));
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        return mesh;
    }
};
} // namespace

// A cube of side 1 around the origin, from -0.5 to 0.5 on each axis: six faces give 24 vertices
// and 36 indices. On the four side faces u is chosen so that u x n is +y, which keeps textures
// upright; on the top face v runs along +z and on the bottom along -z.
Mesh* MakeCubeMesh()
{
    MeshArrays arrays;
    const struct
    {
        Vector3f n, u;
    } faces[] = {{Vector3f(0, 0, -1), Vector3f(1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(-1, 0, 0)},
                 {Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(-1, 0, 0), Vector3f(0, 0, -1)},
                 {Vector3f(0, 1, 0), Vector3f(1, 0, 0)},  {Vector3f(0, -1, 0), Vector3f(1, 0, 0)}};
    // Each centre is half a unit out along its normal, matching the face size of 1; another size
    // would need half of it here.
    for (const auto& face : faces)
        arrays.AddFace(face.n * 0.5f, face.n, face.u, 1.0f);
    return arrays.Build("Cube");
}

// A unit square in the xy plane that faces -z, so a camera looking along +z sees its front, with
// the texture upright. From behind it is culled by shaders that keep GlslPass's state.
Mesh* MakeQuadMesh()
{
    MeshArrays arrays;
    arrays.AddFace(Vector3f(0, 0, 0), Vector3f(0, 0, -1), Vector3f(1, 0, 0), 1.0f);
    return arrays.Build("Quad");
}

// Paints the pattern into a temporary texture and has the engine encode it. The bottom left cell
// has the first colour. The result is empty when a size is not positive or when creating,
// initialising or encoding fails, and MakeTextureFromPng answers such a result with null.
std::vector<uint8_t> MakeCheckerPng(int size, int cells, ColorRGBA32 first, ColorRGBA32 second)
{
    std::vector<uint8_t> png;
    if (size <= 0 || cells <= 0)
        return png;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return png;
    if (texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1))
    {
        std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
        // Integer division: 64 pixels in 8 cells gives cells of 8, while 10 pixels in 4 gives
        // cells of 2 and so five across. The minimum of 1 covers more cells than pixels, where the
        // quotient is 0 and the division below would fail.
        const int cell = std::max(1, size / cells);
        // Rows bottom-up: pixel (x, y) with y = 0 the bottom row.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[size_t(y) * size_t(size) + size_t(x)] = ((x / cell + y / cell) % 2) == 0 ? first : second;
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        // The encoded bytes are copied out, because the array lives in temporary memory and ends
        // with this block.
        if (texture->EncodeToPNG(encoded))
            png.assign(encoded.begin(), encoded.end());
    }
    // Reached whether or not the steps above worked, so the temporary texture does not outlive the
    // call.
    DestroySingleObject(texture);
    return png;
}

// The caller gets a new texture or null. An empty input is tested first, so the decoder is not
// handed an empty buffer. The format check means that any image ending up as RGB24 counts as
// failed, whatever the reason, and the texture is then destroyed.
Texture2D* MakeTextureFromPng(const std::vector<uint8_t>& png)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Checker");
    // A PNG that does not decode leaves the RGB24 error image in the texture.
    if (png.empty() || !LoadMemoryBufferIntoTexture(*texture, png.data(), png.size(), kLoadImageNoCompression, false) ||
        texture->GetTextureFormat() == kTexFormatRGB24)
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    return texture;
}

// Fills in the clip's description without opening the sound: mono, 44100 samples a second, 16
// bits, one second, which is 88200 bytes once decoded. These values are fixed, so the file named
// by resource has to match them. size is the number of bytes to read from it.
void DescribeOggClip(AudioClip& clip, const std::string& resource, size_t size, bool streamed)
{
    clip.SetName("Sine");
    clip.m_Channels = 1;
    clip.m_Frequency = 44100;
    clip.m_BitsPerSample = 16;
    clip.m_Length = 1.0f;
    clip.m_CompressionFormat = 1;
    // Without streaming the clip keeps the load type it came with, so a clip that was set to
    // stream before stays that way.
    if (streamed)
        clip.m_LoadType = AudioClip::kStreamed;
    clip.m_Resource.m_Source = resource;
    clip.m_Resource.m_Size = size;
}

// A white square whose alpha falls smoothly from the middle to nothing at the edge circle. The
// colour stays white all over, so filtering between texels does not darken the rim. Null is
// returned for a size that is not positive and when the texture cannot be created or initialised;
// otherwise the caller keeps the texture.
Texture2D* MakeSoftSpotTexture(int size)
{
    if (size <= 0)
        return nullptr;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1))
    {
        // The object exists by now, so it has to be destroyed before giving up.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName("Soft");
    std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
    const float middle = 0.5f * float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Distance of the texel's centre from the middle, 1 on the edge circle.
            const float dx = (float(x) + 0.5f - middle) / middle, dy = (float(y) + 0.5f - middle) / middle;
            // Texels in the corners are farther out than 1, and the clamp holds them at 0. Without
            // it t would be negative there and its square would give them some alpha again.
            const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            // A smoothstep curve, flat at both ends. At size 4, texel (1, 1) is 0.354 from the
            // middle, so t is 0.646, alpha is 0.713 and the stored byte is 182. Texel (0, 0) is
            // 1.06 away and gets 0.
            const float alpha = t * t * (3.0f - 2.0f * t);
            // Adding one half rounds to the nearest byte. Alpha lies between 0 and 1, so the
            // result stays within 0 to 255.
            pixels[size_t(y) * size_t(size) + size_t(x)] = ColorRGBA32(255, 255, 255, uint8_t(alpha * 255.0f + 0.5f));
        }
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->SetFilterMode(1);
    texture->SetWrapMode(1);
    return texture;
}

namespace
{
// The texture coordinates are passed on unchanged, so a material's tiling and offset have no
// effect with this shader.
const char* const kUnlitTextureGlsl = "#version 150\n"
                                      "#ifdef VERTEX\n"
                                      "uniform mat4 glstate_matrix_mvp;\n"
                                      "in vec4 in_POSITION0;\n"
                                      "in vec4 in_TEXCOORD0;\n"
                                      "out vec2 vs_TEXCOORD0;\n"
                                      "void main() {\n"
                                      "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                      "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                                      "}\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "uniform sampler2D _MainTex;\n"
                                      "in vec2 vs_TEXCOORD0;\n"
                                      "out vec4 SV_Target0;\n"
                                      "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0); }\n"
                                      "#endif\n";
} // namespace

StoredShader MakeUnlitTextureShader()
{
    return MakeSampledTextureShader("Sample/Unlit Texture", "_MainTex", "Texture", kUnlitTextureGlsl);
}

namespace
{
// Blends four layers by the channels of the control map, red for the first to alpha for the
// fourth. Two coordinate pairs travel in each vec4, xy and zw, and every layer has its own tiling.
// The weights are used as they are: (0.5, 0.25, 0, 0.25) adds up to 1, and where all four are 0
// the pass adds nothing.
const char* const kTerrainAddPassGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _Splat0_ST;\n"
    "uniform vec4 _Splat1_ST;\n"
    "uniform vec4 _Splat2_ST;\n"
    "uniform vec4 _Splat3_ST;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\n"
    "out vec2 vs_CONTROL;\n"
    "out vec4 vs_SPLAT01;\n"
    "out vec4 vs_SPLAT23;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_CONTROL = in_TEXCOORD0.xy;\n"
    "    vs_SPLAT01 = vec4(in_TEXCOORD0.xy * _Splat0_ST.xy + _Splat0_ST.zw, in_TEXCOORD0.xy * _Splat1_ST.xy + "
    "_Splat1_ST.zw);\n"
    "    vs_SPLAT23 = vec4(in_TEXCOORD0.xy * _Splat2_ST.xy + _Splat2_ST.zw, in_TEXCOORD0.xy * _Splat3_ST.xy + "
    "_Splat3_ST.zw);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _Control;\n"
    "uniform sampler2D _Splat0;\n"
    "uniform sampler2D _Splat1;\n"
    "uniform sampler2D _Splat2;\n"
    "uniform sampler2D _Splat3;\n"
    "in vec2 vs_CONTROL;\n"
    "in vec4 vs_SPLAT01;\n"
    "in vec4 vs_SPLAT23;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec4 w = texture(_Control, vs_CONTROL);\n"
    "    SV_Target0 = w.r * texture(_Splat0, vs_SPLAT01.xy) + w.g * texture(_Splat1, vs_SPLAT01.zw) +\n"
    "                 w.b * texture(_Splat2, vs_SPLAT23.xy) + w.a * texture(_Splat3, vs_SPLAT23.zw);\n"
    "}\n"
    "#endif\n";
} // namespace

// Draws further terrain layers over an earlier terrain pass. Its name is how it is found, so it
// must be kept exactly.
StoredShader MakeTerrainAddPassShader()
{
    StoredShader stored;
    const char* name = "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass";
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    SerializedTextureProperty black;
    // Black, where the other shaders default to white, because this pass is added to the picture:
    // a layer without a texture then adds no colour.
    black.m_DefaultName = "black";
    black.m_TexDim = 2;
    for (const char* property : {"_Control", "_Splat0", "_Splat1", "_Splat2", "_Splat3"})
        stored.parsed.m_PropInfo.AddTextureProperty(property, property, {}, black);
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    SerializedPass add = GlslPass(0, 1, nullptr);
    // The layers are added to what is already there. The surface is the same one, so the depth
    // test passes at equal depth and depth is not written again.
    SetBlend(add, kBlendOne, kBlendOne);
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(add);
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kTerrainAddPassGlsl), GlslBlob("")}));
    return stored;
}

namespace
{
// Ambient from the renderer's light probe proxy volume while one is bound, else from the SH
// built-ins; the volume's texture holds the red, green and blue linear SH rows side by side.
const char* const kProbeVolumeLitGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_ObjectToWorld;\n"
    "uniform mat4 tavlo_WorldToObject;\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "out vec3 vs_NORMAL;\n"
    "out vec3 vs_WORLD;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_NORMAL = (vec4(in_NORMAL0, 0.0) * tavlo_WorldToObject).xyz;\n"
    "    vs_WORLD = (tavlo_ObjectToWorld * in_POSITION0).xyz;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 tavlo_SHAr;\n"
    "uniform vec4 tavlo_SHAg;\n"
    "uniform vec4 tavlo_SHAb;\n"
    "uniform vec4 tavlo_ProbeVolumeParams;\n"
    "uniform mat4 tavlo_ProbeVolumeWorldToObject;\n"
    "uniform vec4 tavlo_ProbeVolumeMin;\n"
    "uniform vec4 tavlo_ProbeVolumeSizeInv;\n"
    "uniform sampler3D tavlo_ProbeVolumeSH;\n"
    "in vec3 vs_NORMAL;\n"
    "in vec3 vs_WORLD;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec4 n1 = vec4(normalize(vs_NORMAL), 1.0);\n"
    "    vec3 ambient = vec3(dot(tavlo_SHAr, n1), dot(tavlo_SHAg, n1), dot(tavlo_SHAb, n1));\n"
    "    if (tavlo_ProbeVolumeParams.x == 1.0) {\n"
    "        vec3 p = tavlo_ProbeVolumeParams.y == 1.0 ? (tavlo_ProbeVolumeWorldToObject * vec4(vs_WORLD, 1.0)).xyz\n"
    "                                                  : vs_WORLD;\n"
    "        vec3 t = (p - tavlo_ProbeVolumeMin.xyz) * tavlo_ProbeVolumeSizeInv.xyz;\n"
    "        float border = 0.5 * tavlo_ProbeVolumeParams.z;\n"
    "        float x = clamp(t.x * 0.25, border, 0.25 - border);\n"
    "        vec4 r = texture(tavlo_ProbeVolumeSH, vec3(x, t.y, t.z));\n"
    "        vec4 g = texture(tavlo_ProbeVolumeSH, vec3(x + 0.25, t.y, t.z));\n"
    "        vec4 b = texture(tavlo_ProbeVolumeSH, vec3(x + 0.5, t.y, t.z));\n"
    "        ambient = vec3(dot(r, n1), dot(g, n1), dot(b, n1));\n"
    "    }\n"
    "    SV_Target0 = vec4(_Color.rgb * max(ambient, vec3(0.0)), _Color.a);\n"
    "}\n"
    "#endif\n";
} // namespace

// Ambient light alone, tinted by _Color, with no direct light. In the volume texture each colour
// takes a quarter of the width: red from 0, green from 0.25, blue from 0.5. The lookup is kept
// half a texel inside its quarter, or filtering would mix in the neighbouring colour. With a texel
// width of 0.0625 the border is 0.03125, so t.x = 1 reads at 0.21875 and not at 0.25.
StoredShader MakeProbeVolumeLitShader()
{
    StoredShader stored;
    stored.m_Name = "Sample/Probe Volume Lit";
    stored.parsed.m_Name = "Sample/Probe Volume Lit";
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(GlslPass(0, 1, "ForwardBase"));
    stored.parsed.m_SubShaders.push_back(subShader);
    PackGLCoreTable(stored, ProgramTable({GlslBlob(kProbeVolumeLitGlsl), GlslBlob("")}));
    return stored;
}
namespace
{
// UI/Default's program with the texture's alpha taken from the red channel of _AlphaTex.
std::string UIDefaultETC1Glsl()
{
    std::string glsl = kUIDefaultGlsl;
    // Replaces the first match and leaves the text alone when there is none, without reporting it.
    // A change to either fragment in kUIDefaultGlsl must therefore be repeated in the searches
    // below.
    const auto replace = [&glsl](const std::string& from, const std::string& to)
    {
        const size_t at = glsl.find(from);
        if (at != std::string::npos)
            glsl.replace(at, from.size(), to);
    };
    // Declares the second sampler that the next replacement reads. Both must take effect: if this
    // one alone missed, the program would use an undeclared name and fail to compile.
    replace("uniform sampler2D _MainTex;\n", "uniform sampler2D _MainTex;\nuniform sampler2D _AlphaTex;\n");
    replace("vec4 c = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd)",
            "vec4 c = (vec4(texture(_MainTex, vs_TEXCOORD0).rgb, texture(_AlphaTex, vs_TEXCOORD0).r) + "
            "_TextureSampleAdd)");
    return glsl;
}
} // namespace

// For textures whose alpha is kept in a separate image. State, tags and the other properties come
// from MakeUIDefaultShader. _AlphaTex is white by default, so its red channel reads 1 and a sprite
// without an alpha image is opaque.
StoredShader MakeUIDefaultETC1Shader()
{
    StoredShader stored = MakeUIDefaultShader();
    stored.m_Name = "UI/DefaultETC1";
    stored.parsed.m_Name = "UI/DefaultETC1";
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    stored.parsed.m_PropInfo.AddTextureProperty("_AlphaTex", "Alpha (A)", {}, white);
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    // The temporary string lives until the end of this statement, and GlslBlob copies the text
    // into its blob, so the pointer is not used after the string is gone.
    PackGLCoreTable(stored, ProgramTable({GlslBlob(UIDefaultETC1Glsl().c_str()), GlslBlob("")}));
    return stored;
}
} // namespace SampleScene
