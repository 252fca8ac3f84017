#include "Runtime/Lighting/LensFlare.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(LensFlare, "LensFlare", "", 123, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

void LensFlare::SetFlare(int flareInstanceID)
{
    m_Flare = PPtr<Flare>(flareInstanceID);
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
}
