#include "Runtime/Lighting/OcclusionCullingData.h"

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/RendererScene.h"

void OcclusionCullingData::SetUmbraTome(const uint8_t* bytes, int size)
{
    Cleanup();
    if (size > 0)
        if (IUmbra* umbra = GetIUmbra())
            m_UmbraTome = umbra->LoadUmbraTome(bytes, size_t(size));
}

void OcclusionCullingData::Cleanup()
{
    if (m_UmbraTome == nullptr)
        return;
    RendererScene& scene = GetRendererScene();
    if (scene.GetUmbraTome() == m_UmbraTome)
        scene.CleanupPVSAndRequestRebuild();
    if (IUmbra* umbra = GetIUmbra())
        umbra->CleanupUmbraTomeData(const_cast<Umbra::Tome*>(m_UmbraTome));
    m_UmbraTome = nullptr;
}
