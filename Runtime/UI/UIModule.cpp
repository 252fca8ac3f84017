// The UI module's registration. Its three classes (CanvasRenderer, Canvas, CanvasGroup) register
// themselves with the class queue; the internal calls come with the script side.
#include "Runtime/Core/Modules/ModuleRegistration.h"

TAVLO_MODULE_WITHOUT_CONTENT(UI)
