#include "Runtime/Meshes/DynamicVBO.h"

namespace
{
uint32_t s_Frame = 0;
}

uint32_t DynamicVBO::NextFrame()
{
    return ++s_Frame;
}
