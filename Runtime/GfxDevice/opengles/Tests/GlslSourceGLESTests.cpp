/*
 * Checks the text work done on GLSL sources: cutting one blob into a source per stage, and
 * inserting lines at a place the language allows. The splitter is run over a table of small blobs,
 * each with the exact text expected for its stages.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

namespace
{
// Text outside the stage blocks is common and is joined with each block's own text, then the ends
// are trimmed. In the second case the break before #ifdef and the one after VERTEX both stay,
// which gives "common\n\nV".
TEST(GlslSourceGLES, StagesAreCutFromTheCommonText)
{
    const struct
    {
        const char* name;
        // Held as a string because the splitter takes a pointer and a size.
        std::string blob;
        const char* vertex;
        const char* fragment;
        const char* geometry;
    } cases[] = {
        {"no blocks", "void main(){}\n", "void main(){}", "void main(){}", ""},
        {"two blocks", "common\n#ifdef VERTEX\nV\n#endif\n#ifdef FRAGMENT\nF\n#endif\n", "common\n\nV", "common\n\nF",
         ""},
        {"a longer name is another stage", "#ifdef VERTEXX\nx\n#endif\n#ifdef VERTEX\nV\n#endif\n",
         "#ifdef VERTEXX\nx\n#endif\n\nV", "#ifdef VERTEXX\nx\n#endif", ""},
        {"nested directives stay whole", "#ifdef VERTEX\n#if A\na\n#ifndef B\nb\n#endif\n#endif\nv\n#endif\n",
         "#if A\na\n#ifndef B\nb\n#endif\n#endif\nv", "", ""},
        {"an unclosed block is common text", "c\n#ifdef VERTEX\nv\n", "c\n#ifdef VERTEX\nv", "c\n#ifdef VERTEX\nv", ""},
        {"the character after #endif is dropped", "#ifdef VERTEX\nv\n#endifX rest", "rest\nv", "rest", ""},
        {"repeated blocks join", "#ifdef VERTEX\na\n#endif\nc\n#ifdef VERTEX\nb\n#endif\n", "c\n\na\n\nb", "c", ""},
        {"a geometry block of a line break is absent", "c\n#ifdef GEOMETRY\n#endif\n", "c", "c", ""},
        {"a real geometry block gets the common text", "c\n#ifdef GEOMETRY\ng;\n#endif\n", "c", "c", "c\n\ng;"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GLSLStageSources stages = gles::SplitGLSLStages(c.blob.data(), c.blob.size());
        EXPECT_EQ(c.vertex, stages.vertex);
        EXPECT_EQ(c.fragment, stages.fragment);
        EXPECT_EQ(c.geometry, stages.geometry);
        // No case has a block for these two stages, so they stay empty even where there is common
        // text.
        EXPECT_EQ("", stages.hull);
        EXPECT_EQ("", stages.domain);
    }
}

TEST(GlslSourceGLES, TheBlobEndsAtItsSize)
{
    // The blob was read as a C string: text past its size (it has no terminator) joined the stages.
    const char memory[] = "void main(){}#ifdef VERTEX\nX\n#endif\n";
    // 13 is the length of "void main(){}". The VERTEX block behind it lies outside the blob, so
    // both stages get the common text alone.
    const GLSLStageSources stages = gles::SplitGLSLStages(memory, 13);
    EXPECT_EQ("void main(){}", stages.vertex);
    EXPECT_EQ("void main(){}", stages.fragment);
}

// GLSL wants #version ahead of other code and extension lines ahead of the declarations, so the
// precision line goes after both. The blank line and the indent in front of #version must not hide
// it.
TEST(GlslSourceGLES, AddedLinesFollowVersionAndExtensionLines)
{
    const std::string header = "\n  #version 100\n#extension GL_OES_standard_derivatives : enable\n";
    EXPECT_EQ(header + "precision mediump float;\nvoid main(){}",
              gles::AddDefaultFragmentPrecision(header + "void main(){}", true, false));
    EXPECT_EQ(header + "precision highp float;\nvoid main(){}",
              gles::AddDefaultFragmentPrecision(header + "void main(){}", true, true));
    const std::string named = "void f(){}\nprecision mediump float;\n";
    // A source that already states a default float precision is returned unchanged, even if the
    // statement comes after code.
    EXPECT_EQ(named, gles::AddDefaultFragmentPrecision(named, true, true));
    // The first flag turns the insertion on or off; the second, which picks highp over mediump,
    // has no effect while the first is off.
    EXPECT_EQ("void main(){}", gles::AddDefaultFragmentPrecision("void main(){}", false, true));
    std::string patched;
    PatchShaderSourceForAdrenoES3Workaround("#version 300 es\nvoid main(){}", patched);
    EXPECT_EQ("#version 300 es\n#define TAVLO_ADRENO_ES3 1\nvoid main(){}", patched);
}
} // namespace
