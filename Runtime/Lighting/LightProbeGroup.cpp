/*
 * Registers the LightProbeGroup class and keeps the list of enabled groups. The list is created on
 * first use, and a group joins and leaves it through the node that the group itself holds.
 */
#include "Runtime/Lighting/LightProbeGroup.h"

#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(LightProbeGroup, "LightProbeGroup", "", 220, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)

namespace
{
RuntimeStatic<LightProbeGroupList> s_LightProbeGroups(kMemRenderer, 16, nullptr, nullptr,
                                                      kRuntimeStaticCreateOnFirstUse);
} // namespace

LightProbeGroupList& GetLightProbeGroups()
{
    return *s_LightProbeGroups;
}

void LightProbeGroup::AddToManager()
{
    GetLightProbeGroups().Append(m_Node);
}

void LightProbeGroup::RemoveFromManager()
{
    m_Node.RemoveFromList();
}
