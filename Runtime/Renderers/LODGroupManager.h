#pragma once
// The registry of LOD groups and the global LOD parameters that the quality settings give it. Only
// the parameters exist yet; the groups and the level computation come with the LOD group renderer.
// Main thread.
class LODGroupManager
{
public:
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }

private:
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
};

// Made at engine start and released at clean-up; null outside.
void InitializeLODGroupManager();
void CleanupLODGroupManager();
LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
