#pragma once
// GLSL text of a program blob: the stage blocks ("#ifdef VERTEX" ... "#endif") cut out of the one
// text every stage shares, and the lines the device adds in front of a stage. Pure text work: any
// thread.
#include <cstddef>
#include <string>

namespace glsl
{
// Appends every block of the stage name to result (concatenated in order); when remainder is given
// it receives the text outside those blocks. A block that never closes is dropped and ends the scan.
void ExtractDefineBlock(std::string& result, const char* name, const std::string& source, std::string* remainder);
} // namespace glsl

struct GLSLStageSources
{
    std::string vertex, fragment, geometry, hull, domain;
};

namespace gles
{
// Splits a blob of size bytes (no terminator of its own) into its stage texts, each with the common
// text in front and trimmed; absent stages are empty.
GLSLStageSources SplitGLSLStages(const char* blob, size_t size);
// The offset past leading white space and whole "#ext"/"#ver" lines, where added lines belong.
size_t FindGLSLInsertionPoint(const std::string& source);
// The fragment text with a default float precision when an ES text names none.
std::string AddDefaultFragmentPrecision(const std::string& source, bool esLevel, bool highp);
} // namespace gles

void PatchShaderSourceForAdrenoES3Workaround(const std::string& source, std::string& result);
