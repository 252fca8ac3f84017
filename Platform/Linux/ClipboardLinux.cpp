#include "Platform/Linux/ClipboardLinux.h"

void HandleSelectionRequest(const XEvent*)
{
}
