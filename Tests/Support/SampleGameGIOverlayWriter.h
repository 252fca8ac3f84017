#pragma once
// The shaders the GI debug overlay draws with, as the built-in resources ship them, and a game that
// shows the overlay: one real-time GI system whose one renderer draws red in its meta pass.
#include <cstdint>
#include <string>

#include "Tests/Support/SampleSceneAssets.h"

namespace GIOverlayShaders
{
// "Unlit/Color": "_Color", opaque, depth tested (the overlay's frame and the bounds outline).
SampleScene::StoredShader MakeUnlitColorShader();
// "Hidden/GIDebug/TextureUV": "_MainTex" at the quad's first texture coordinate, decoded by
// "_Decode_HDR" (x > 0: rgb × x × alpha^y, else as stored) and, with "_ConvertToLinearSpace" set, the
// kit's linear colours brought to the gamma frame buffer; alpha 1. Drawn over everything.
SampleScene::StoredShader MakeTextureUVShader();
// "Hidden/GIDebug/VertexColors": the vertex colours, drawn over everything.
SampleScene::StoredShader MakeVertexColorsShader();
// "Hidden/GIDebug/UV1sAsPositions": each vertex placed at its lightmap UV in the view (the static
// set, texture coordinate 1 through "tavlo_LightmapST", when "_StaticUV1" is set, else the
// real-time set the meta pass lays out, texture coordinate 0 through "tavlo_DynamicLightmapST"),
// drawn in "_Color" blended by its alpha over everything.
SampleScene::StoredShader MakeUV1sAsPositionsShader();
} // namespace GIOverlayShaders

namespace SampleGameObjects
{
class MadeObjects;
}
class SceneWriter;
// The four shaders above, in that order, from this identifier on: every game's built-in resources
// hold them there, as the player's own built-in resources do.
inline constexpr int64_t kFirstGIOverlayShaderResourceID = 20001;
bool AddGIOverlayShaders(SampleGameObjects::MadeObjects& made, SceneWriter& resources);

// The overlay game's camera sees nothing but black: its renderer lies behind it. The GI system
// (kGIOverlayGameAtlasSize square output, kGIOverlayGameSystemTexels on a side) holds the one renderer
// "Red Wall", a quad drawn red by its meta pass; the script mapper finds the overlay's shaders in
// the built-in resources. The root "GI Overlay" carries the player script "GIOverlayDriver", which at
// its first frame shows texture type kGIOverlayGameTextureType (albedo) and starts cycling, logging
// "GIOverlayDriver cycling <cycleMode> <texType>", and at frame kGIOverlayGamePauseFrame pauses,
// logging "GIOverlayDriver paused <pauseCycleMode>". The runtime's files are linked, not copied.
inline constexpr int kGIOverlayGameSystemTexels = 4;
inline constexpr int kGIOverlayGameTextureType = 1;
inline constexpr int kGIOverlayGamePauseFrame = 10;
// What the overlay game's script does. kAlbedo: as above. kSkyAnnounced and kSkyUnannounced: the
// environment lighting is real-time, from a skybox drawn in the global colour "_GIOverlaySky"
// (unset: black); the script "GIOverlaySkyDriver" shows the irradiance (type 3), turns the GI's
// synchronous mode on and starts cycling, and at frame kGIOverlayGameSkyFrame sets that colour to
// red, which no hash of the sky sees, then (announced only) calls DynamicGI.UpdateEnvironment,
// logging "GIOverlaySkyDriver red <announced>".
enum class GIOverlayGameScript
{
    kAlbedo,
    kSkyAnnounced,
    kSkyUnannounced
};
inline constexpr int kGIOverlayGameSkyFrame = 8;
bool WriteGIOverlayGame(const std::string& folder, std::string* error,
                        GIOverlayGameScript script = GIOverlayGameScript::kAlbedo);

// The overlay game over a terrain: a flat 2 x 2-chunk terrain "GI Terrain" behind the camera, chunk j
// in GI system j (kGIOverlayGameSystemTexels square, at texels (4 (j mod 2), 4 (j div 2)) of one
// atlas), its base material's meta pass drawing red until the global colour "_GITerrainAlbedo" is
// set. The script "GITerrainDriver" shows the albedo (type kGIOverlayGameTextureType) and cycles; at
// frame kGITerrainGameChangeFrame it sets that colour to green and calls
// DynamicGI.UpdateMaterialsForTerrain over the terrain's left half (x from 0 to 0.5, all of y),
// logging "GITerrainDriver green".
inline constexpr int kGITerrainGameChunksX = 2;
inline constexpr int kGITerrainGameChunksY = 2;
inline constexpr int kGITerrainGameChangeFrame = 8;
bool WriteGITerrainOverlayGame(const std::string& folder, std::string* error);
