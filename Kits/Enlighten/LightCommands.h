#pragma once
// The kit's input light records as a host fills them, and the command that hands one to the worker.
// A record is copied into its command, so the host's light may change or go once the command is
// made; the worker converts the record into its own light when the command runs (on its command
// thread, or at once on the host's thread when that thread does not run).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoVector.h"

namespace Enlighten
{
struct InputLightFalloffTable;
class MultithreadCpuUpdateManager;

// The record kinds, as the first field of every record.
enum eLightType : int32_t
{
    LIGHT_TYPE_SPOT = 0,
    LIGHT_TYPE_POINT = 1,
    LIGHT_TYPE_DIRECTIONAL = 2
};

// Every record begins with its kind, a flag byte and 8 reserved bytes (all zero from the host);
// vectors lie on 16-byte boundaries, positions with w 1 and directions with w 0.
struct Spotlight
{
    int32_t m_Type = LIGHT_TYPE_SPOT;
    uint8_t m_Flags = 0;
    uint8_t m_Reserved[8] = {};
    Geo::v128 m_Position{};
    Geo::v128 m_Direction{};
    Geo::v128 m_Colour{};
    float m_SourceRadius = 0.0F;
    float m_Range = 0.0F;
    float m_ConeAngle = 0.0F;      // full cone, radians
    float m_InnerConeAngle = 0.0F; // radians
    const InputLightFalloffTable* m_FalloffTable = nullptr;
};

struct PointLight
{
    int32_t m_Type = LIGHT_TYPE_POINT;
    uint8_t m_Flags = 0;
    uint8_t m_Reserved[8] = {};
    Geo::v128 m_Position{};
    Geo::v128 m_Colour{};
    float m_SourceRadius = 0.0F;
    float m_Range = 0.0F;
    const InputLightFalloffTable* m_FalloffTable = nullptr;
};

struct DirectionalLight
{
    int32_t m_Type = LIGHT_TYPE_DIRECTIONAL;
    uint8_t m_Flags = 0;
    uint8_t m_Reserved[8] = {};
    Geo::v128 m_Direction{};
    Geo::v128 m_Colour{};
    int32_t m_Spread = -1; // all bits set: none
};

static_assert(offsetof(Spotlight, m_Position) == 16 && offsetof(Spotlight, m_SourceRadius) == 64);
static_assert(offsetof(PointLight, m_Colour) == 32 && offsetof(PointLight, m_Range) == 52);
static_assert(offsetof(DirectionalLight, m_Colour) == 32 && offsetof(DirectionalLight, m_Spread) == 48);

// What the worker is given for one light: the record stays in the command, which outlives the call.
struct UpdateLightInfo
{
    Geo::GeoGuid m_Guid;
    const void* m_Light = nullptr; // a record; its first field names its kind
    int32_t m_Value0 = 0;
    int32_t m_Value1 = 1;
    uint8_t m_Visibility = 0;
    uint8_t m_Changed = 1;
};

class UpdateLightCommand
{
public:
    virtual ~UpdateLightCommand() = default;
    virtual void Execute(MultithreadCpuUpdateManager* worker) const = 0;
};

template<class LightRecord>
class UpdateLightCommandGeneric final : public UpdateLightCommand
{
    static_assert(std::is_trivially_copyable_v<LightRecord>);

public:
    UpdateLightCommandGeneric(const LightRecord& light, const Geo::GeoGuid& guid, bool visibility)
        : m_Light(light), m_Guid(guid), m_Visibility(visibility ? 1 : 0)
    {
    }
    void Execute(MultithreadCpuUpdateManager* worker) const override;
    UpdateLightInfo GetInfo() const
    {
        UpdateLightInfo info;
        info.m_Guid = m_Guid;
        info.m_Light = &m_Light;
        info.m_Value0 = m_Value0;
        info.m_Value1 = m_Value1;
        info.m_Visibility = m_Visibility;
        info.m_Changed = m_Changed;
        return info;
    }
    const LightRecord& GetLight() const { return m_Light; }

private:
    LightRecord m_Light;
    Geo::GeoGuid m_Guid;
    uint8_t m_Visibility = 0;
    uint8_t m_Changed = 1;
    int32_t m_Value0 = 0;
    int32_t m_Value1 = 1;
};

// Made once, beside the worker's UpdateLight.
extern template class UpdateLightCommandGeneric<Spotlight>;
extern template class UpdateLightCommandGeneric<PointLight>;
extern template class UpdateLightCommandGeneric<DirectionalLight>;
} // namespace Enlighten
