#pragma once
// Fills the capability record for the current GL context at the given device level; the platform
// supplies the routine (its driver strings, system identifiers, swap control and memory size).
class ApiGLES;
struct GraphicsCaps;

namespace gles
{
void InitCaps(ApiGLES* api, GraphicsCaps* caps, int level);
}
