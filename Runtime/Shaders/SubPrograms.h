#pragma once
// The variant chosen for each stage of a pass, indexed by shader type (0 none, 1 vertex to
// 5 domain); null where a stage has none. Laid out as six plain pointers.
namespace Lumivex
{
class SubProgram;
}

struct SubPrograms
{
    const Lumivex::SubProgram* programs[6] = {};

    const Lumivex::SubProgram*& operator[](int stage) { return programs[stage]; }
    const Lumivex::SubProgram* operator[](int stage) const { return programs[stage]; }
    void Clear()
    {
        for (const Lumivex::SubProgram*& program : programs)
            program = nullptr;
    }
};
static_assert(sizeof(SubPrograms) == 6 * sizeof(void*), "six stage pointers");
