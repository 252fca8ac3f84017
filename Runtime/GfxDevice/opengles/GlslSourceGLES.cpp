/*
 * Prepares GLSL source as plain text, without calling GL or keeping state. SplitGLSLStages cuts
 * one blob into stage sources by chaining ExtractDefineBlock calls, each working on the text the
 * previous one left over; what remains at the end is common to the stages and goes in front of
 * them. The other functions add a line to a single source at the place FindGLSLInsertionPoint
 * returns, behind the leading version and extension directives.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include <cstring>

namespace
{
bool IsBlockSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

void Trim(std::string& text)
{
    const char* const kSpace = " \n\t";
    const size_t first = text.find_first_not_of(kSpace);
    // Text of nothing but spaces has to be handled here, since substr would throw on npos.
    if (first == std::string::npos)
    {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(kSpace);
    text = text.substr(first, last - first + 1);
}
} // namespace

namespace glsl
{
// Appends the body of every block opened by "#ifdef <name>" to result, so several blocks of one
// stage run together in source order. The text around them is appended to remainder, which callers
// pass in empty.
void ExtractDefineBlock(std::string& result, const char* name, const std::string& source, std::string* remainder)
{
    const std::string opening = std::string("#ifdef ") + name;
    const std::string kClosing = "#endif";
    size_t search = 0;
    // Where the text outside blocks resumes: after the character that follows the last "#endif".
    size_t outside = 0;
    bool found = false;
    for (;;)
    {
        const size_t marker = source.find(opening, search);
        if (marker == std::string::npos)
            break;
        const size_t body = marker + opening.size();
        // "#ifdef VERTEXX" names another stage.
        if (body >= source.size() || !IsBlockSpace(source[body]))
        {
            search = marker + 1;
            continue;
        }
        // Finds the "#endif" that closes this block. "#if" also matches "#ifdef" and "#ifndef" but
        // not "#endif". With "#if X" inside the block, depth goes 1, 2, then 1 at the first
        // "#endif" and 0 at the second, whose position becomes end.
        int depth = 1;
        size_t scan = body;
        size_t end = std::string::npos;
        while (depth > 0)
        {
            const size_t endif = source.find(kClosing, scan);
            if (endif == std::string::npos)
                break;
            const size_t nested = source.find("#if", scan);
            if (nested != std::string::npos && nested < endif)
            {
                ++depth;
                scan = nested + 1;
            }
            else
            {
                --depth;
                scan = endif + 1;
                if (depth == 0)
                    end = endif;
            }
        }
        if (end == std::string::npos)
            break; // never closed: neither a block nor common text of its own
        result.append(source, body, end - body);
        // When the next block follows "#endif" with no character between, outside is one past
        // marker; the test keeps the subtraction from wrapping around.
        if (remainder != nullptr)
            remainder->append(source, outside, marker > outside ? marker - outside : 0);
        found = true;
        outside = end + kClosing.size() + 1;
        search = end + 1;
    }
    if (remainder == nullptr)
        return;
    // The size test is needed because outside lands one past the end when the source finishes with
    // "#endif", and append would throw there.
    if (!found)
        *remainder = source;
    else if (outside < source.size())
        remainder->append(source, outside, std::string::npos);
}
} // namespace glsl

namespace gles
{
GLSLStageSources SplitGLSLStages(const char* blob, size_t size)
{
    // The blob is bounded by its size, never by a terminator.
    const std::string text = blob != nullptr ? std::string(blob, size) : std::string();
    GLSLStageSources stages;
    std::string r1, r2, r3, r4, common;
    // Each call reads the remainder of the one before, so only text outside all five kinds of
    // block reaches common.
    glsl::ExtractDefineBlock(stages.vertex, "VERTEX", text, &r1);
    glsl::ExtractDefineBlock(stages.fragment, "FRAGMENT", r1, &r2);
    glsl::ExtractDefineBlock(stages.geometry, "GEOMETRY", r2, &r3);
    glsl::ExtractDefineBlock(stages.domain, "DOMAIN", r3, &r4);
    glsl::ExtractDefineBlock(stages.hull, "HULL", r4, &common);
    // Common text comes first so that a version line in it stays ahead of the stage code. These
    // two stages receive it even when their own block is empty.
    stages.vertex = common + stages.vertex;
    stages.fragment = common + stages.fragment;
    // A block of a line break or two is no stage.
    for (std::string* optional : {&stages.geometry, &stages.hull, &stages.domain})
        if (optional->size() > 2)
            *optional = common + *optional;
    // Reduces an optional stage that held only a line break to an empty string.
    for (std::string* stage : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain})
        Trim(*stage);
    return stages;
}

// Skips white space and whole lines starting with "#ver" or "#ext". For "#version 300 es\nvoid
// main" the result is 16, the start of "void".
size_t FindGLSLInsertionPoint(const std::string& source)
{
    size_t at = 0;
    for (;;)
    {
        while (at < source.size() && IsBlockSpace(source[at]))
            ++at;
        if (source.compare(at, 4, "#ext") != 0 && source.compare(at, 4, "#ver") != 0)
            return at;
        const size_t lineEnd = source.find('\n', at);
        // The directive is the last line and has no line break, so the end of the text is the only
        // place behind it.
        if (lineEnd == std::string::npos)
            return source.size();
        at = lineEnd + 1;
    }
}

std::string AddDefaultFragmentPrecision(const std::string& source, bool esLevel, bool highp)
{
    // Either precision statement anywhere in the text is enough to leave the source unchanged.
    if (!esLevel || source.find("precision highp float") != std::string::npos ||
        source.find("precision mediump float") != std::string::npos)
        return source;
    std::string result = source;
    result.insert(FindGLSLInsertionPoint(source), highp ? "precision highp float;\n" : "precision mediump float;\n");
    return result;
}
} // namespace gles

void PatchShaderSourceForAdrenoES3Workaround(const std::string& source, std::string& result)
{
    result = source;
    // The define goes behind the version line, which GLSL requires to come before everything
    // except comments and white space.
    result.insert(gles::FindGLSLInsertionPoint(source), "#define TAVLO_ADRENO_ES3 1\n");
}
