#pragma once
// Command lines that ask Marrowyn's OpenGL contexts for the software renderer: the switch alone,
// repeated, with a value it does not take, beside the graphics and screen options, and cut short.
#include <string>
#include <vector>

namespace fuzz
{
inline std::vector<std::vector<std::string>> ForceGLRefCommandLines()
{
    return {
        {"Marrowyn", "-force-gl-ref"},
        {"Marrowyn", "-force-gl-ref", "-force-gl-ref", "-batchmode"},
        {"Marrowyn", "-force-gl-ref", "1", "-screen-width", "800", "-screen-height", "600"},
        {"Marrowyn", "-nographics", "-force-gl-ref", "-show-screen-selector", "-screen-fullscreen", "1"},
        {"Marrowyn", "-FORCE-GL-REF", "-force-gl-re", "-force-gl-reference"},
        {"Marrowyn", "-force-gl-ref", "-"},
    };
}
} // namespace fuzz
