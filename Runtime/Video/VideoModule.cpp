// The Video module's registration. Its classes and entry points come with its subsystem.
#include "Runtime/Core/Modules/ModuleRegistration.h"

TAVLO_MODULE_WITHOUT_CONTENT(Video)
