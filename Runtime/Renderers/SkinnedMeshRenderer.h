#pragma once
// Skinned mesh renderers, as far as the frame needs them: the per-frame update of every visible one.
// No skinned mesh renderer exists yet. Main thread.

class SkinnedMeshRenderer
{
public:
    static void UpdateAllSkinnedMeshes();
};
