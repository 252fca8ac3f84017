#include "Runtime/Player/CaptureScreenshot.h"

void UpdateCaptureScreenshot()
{
    // No screenshot can be requested yet.
}
