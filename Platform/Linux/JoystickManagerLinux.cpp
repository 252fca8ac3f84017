#include "Platform/Linux/JoystickManagerLinux.h"

void ImportGameControllerConfigs()
{
}

void PollJoysticks()
{
}
