/*
 * Registers the abstract Motion class with the engine's object type system.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_MODULE_CLASS(Motion, "Motion", "", 207, kClassAbstract);
