#pragma once
// Shader tag names and values as numbers, one registry for both. Letter case is ignored (ASCII
// only): a text first registered as "LIGHTMODE" is found as "LightMode" and reads back as
// "LIGHTMODE". Thread-safe once Initialize has run.
#include <string>

namespace shadertag
{
void Initialize();
void Cleanup();
// The identifier of a tag text, registering it when new; -1 before Initialize.
int GetShaderTagID(const std::string& name);
// The text as first registered, or "<unknown tag>".
std::string GetShaderTagName(int tag);
} // namespace shadertag
