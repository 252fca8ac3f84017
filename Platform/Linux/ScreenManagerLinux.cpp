#include "Platform/Linux/GraphicsContextLinux.h"

int GetQualityAntiAliasing()
{
    return 0;
}
