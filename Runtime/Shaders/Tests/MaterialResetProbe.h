#pragma once
// Shows whether every material's recorded passes were dropped: a material whose shared data the
// probe holds gets a private copy from such a reset, so the data it renders with changes.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"

class MaterialResetProbe
{
public:
    MaterialResetProbe()
        : m_Material(
              static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault)))
    {
        m_Material->Reset();
        Rearm();
    }
    ~MaterialResetProbe()
    {
        m_Held->Release();
        DestroySingleObject(m_Material);
    }
    MaterialResetProbe(const MaterialResetProbe&) = delete;
    MaterialResetProbe& operator=(const MaterialResetProbe&) = delete;

    bool WasReset() const { return m_Material->GetSharedMaterialData() != m_Held; }
    void Rearm()
    {
        if (m_Held != nullptr)
            m_Held->Release();
        m_Held = m_Material->AcquireSharedMaterialData();
    }

private:
    Material* m_Material;
    SharedMaterialData* m_Held = nullptr;
};
