// Internal calls of TavloEngine.WindZone: the zone's six settings, read and written as they are. A
// setter stores only a value that differs from the stored one (a NaN always differs); the wind's
// users read the zone at their next query.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// The bindings use the returned reference without a check, so a self that resolves to no zone has
// to leave through the raise and never return here.
WindZone& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<WindZone>(self);
}

// Unequal, or either is NaN: the comparison is false for a NaN on either side.
template<class Value>
void StoreWhenDifferent(Value stored, Value value, WindZone& zone, void (WindZone::*set)(Value))
{
    // With 2 stored, writing 2 makes no call and writing 3 calls the setter. Zeros of either sign
    // compare equal, so writing -0.0 over 0.0 leaves the stored sign alone.
    if (!(stored == value))
        (zone.*set)(value);
}

int WindZone_Get_Custom_PropMode(MonoObject* self)
{
    return Self(self).GetMode();
}

void WindZone_Set_Custom_PropMode(MonoObject* self, int mode)
{
    // Resolved once, so the comparison and the store act on the same zone.
    WindZone& zone = Self(self);
    // Value is deduced from the getter's result, the argument and the setter's parameter together.
    // All three must be the same type or the call does not compile. The mode goes to the setter
    // without a range check.
    StoreWhenDifferent(zone.GetMode(), mode, zone, &WindZone::SetMode);
}

// Prop is pasted into the names of both functions, and ExportWindZoneBindings spells those names
// out, so renaming one here means changing its registration too. Get and Set are members of
// WindZone that return and take a float.
#define WIND_ZONE_FLOAT(Prop, Get, Set)                                                                                \
    float WindZone_Get_Custom_Prop##Prop(MonoObject* self)                                                             \
    {                                                                                                                  \
        return Self(self).Get();                                                                                       \
    }                                                                                                                  \
    void WindZone_Set_Custom_Prop##Prop(MonoObject* self, float value)                                                 \
    {                                                                                                                  \
        WindZone& zone = Self(self);                                                                                   \
        StoreWhenDifferent(zone.Get(), value, zone, &WindZone::Set);                                                   \
    }

// Defines WindZone_Get_Custom_PropRadius and WindZone_Set_Custom_PropRadius.
WIND_ZONE_FLOAT(Radius, GetRadius, SetRadius)
WIND_ZONE_FLOAT(WindMain, GetWindMain, SetWindMain)
WIND_ZONE_FLOAT(WindTurbulence, GetWindTurbulence, SetWindTurbulence)
WIND_ZONE_FLOAT(WindPulseMagnitude, GetWindPulseMagnitude, SetWindPulseMagnitude)
WIND_ZONE_FLOAT(WindPulseFrequency, GetWindPulseFrequency, SetWindPulseFrequency)
#undef WIND_ZONE_FLOAT

void Register(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

// The casts to const void* drop the function types, so the compiler cannot notice a getter
// registered under a setter's name or a signature that differs from the managed declaration. Each
// name and function pair has to be matched by hand.
void ExportWindZoneBindings()
{
    Register("TavloEngine.WindZone::get_mode", reinterpret_cast<const void*>(&WindZone_Get_Custom_PropMode));
    Register("TavloEngine.WindZone::set_mode", reinterpret_cast<const void*>(&WindZone_Set_Custom_PropMode));
    Register("TavloEngine.WindZone::get_radius", reinterpret_cast<const void*>(&WindZone_Get_Custom_PropRadius));
    Register("TavloEngine.WindZone::set_radius", reinterpret_cast<const void*>(&WindZone_Set_Custom_PropRadius));
    Register("TavloEngine.WindZone::get_windMain", reinterpret_cast<const void*>(&WindZone_Get_Custom_PropWindMain));
    Register("TavloEngine.WindZone::set_windMain", reinterpret_cast<const void*>(&WindZone_Set_Custom_PropWindMain));
    Register("TavloEngine.WindZone::get_windTurbulence",
             reinterpret_cast<const void*>(&WindZone_Get_Custom_PropWindTurbulence));
    Register("TavloEngine.WindZone::set_windTurbulence",
             reinterpret_cast<const void*>(&WindZone_Set_Custom_PropWindTurbulence));
    Register("TavloEngine.WindZone::get_windPulseMagnitude",
             reinterpret_cast<const void*>(&WindZone_Get_Custom_PropWindPulseMagnitude));
    Register("TavloEngine.WindZone::set_windPulseMagnitude",
             reinterpret_cast<const void*>(&WindZone_Set_Custom_PropWindPulseMagnitude));
    Register("TavloEngine.WindZone::get_windPulseFrequency",
             reinterpret_cast<const void*>(&WindZone_Get_Custom_PropWindPulseFrequency));
    Register("TavloEngine.WindZone::set_windPulseFrequency",
             reinterpret_cast<const void*>(&WindZone_Set_Custom_PropWindPulseFrequency));
}
