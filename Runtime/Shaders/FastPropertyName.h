#pragma once
// Shader property names as small numbers: every distinct name gets the next index, shared by the
// whole process, so properties compare and look up by number. Thread-safe.
namespace Lumivex
{
struct FastPropertyName
{
    int index = -1;

    void Init(const char* name);
    bool IsValid() const { return index >= 0; }
    // The name an index stands for; empty for -1 or an index never given out.
    const char* GetName() const;
};
} // namespace Lumivex
