/*
 * Registers the abstract audio component base class with the object system.
 */
#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/Objects/ClassRegistration.h"

TAVLO_IMPLEMENT_MODULE_CLASS(AudioBehaviour, "AudioBehaviour", "", 180, kClassAbstract);
