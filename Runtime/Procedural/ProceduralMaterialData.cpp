#include "Runtime/Procedural/ProceduralMaterialData.h"

#include "Runtime/Procedural/SubstanceArchive.h"

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetPackage(nullptr);
    SetSubstanceData(nullptr);
}

void ProceduralMaterialData::SetPackage(SubstanceArchiveData* package)
{
    if (package)
        package->Retain();
    if (m_Package)
        m_Package->Release();
    m_Package = package;
}

void ProceduralMaterialData::SetSubstanceData(SubstanceData* data)
{
    if (data)
        data->Retain();
    if (m_SubstanceData)
        m_SubstanceData->Release();
    m_SubstanceData = data;
}

void ProceduralMaterialData::CopyFromMaterial(const ProceduralMaterial& material)
{
    m_MaterialInstanceID = material.GetInstanceID();
    m_Flags = material.m_Flags;
    m_PrototypeName = material.m_PrototypeName;
    const SubstanceArchive* archive = material.m_SubstancePackage;
    SetPackage(archive ? archive->GetData() : nullptr);
    m_LoadingBehavior = material.m_LoadingBehavior;
    m_Inputs = material.GetInputs();
    m_Textures = material.GetTextures();
    SetSubstanceData(material.GetSubstanceData());
}
