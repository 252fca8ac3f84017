#pragma once
// State synchronisation of an observed legacy Animation: per state its enabled flag, and its weight
// and time to 0.01, through the published animation-state provider (nothing without one). Reading
// applies the records only when the whole state arrived. Whether anything changed (the packer's
// changed flag). Main thread.
class BitstreamPacker;
namespace Tavlo
{
class Component;
}

bool SerializeAnimation(Tavlo::Component& animation, BitstreamPacker& packer);
// Whether the component is a legacy Animation (class "Animation").
bool IsLegacyAnimation(const Tavlo::Component& component);
