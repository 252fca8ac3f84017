#pragma once
// Procedural materials: materials whose textures a procedural-material system generates. This
// player loads none yet, so what the texture layer asks of them does nothing.
class ProceduralMaterial
{
public:
    // After the textures were reloaded: regenerate (load) and/or drop (unload) the procedural
    // textures of every procedural material, once the generation thread is idle.
    static void ReloadAll(bool unload, bool load);
};
