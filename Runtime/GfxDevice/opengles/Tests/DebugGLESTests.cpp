/*
 * Checks how GL errors are drained and logged, and through which of two extensions an object label
 * is sent. Both work on fakes: one hands out errors from a queue, the others note each label with
 * the extension it came by.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DebugGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::vector<GLenum> s_Errors;
// Hands out one error per call, oldest first, then GL_NO_ERROR, which is what ends a loop that
// drains errors.
GLenum APIENTRY FakeGetError()
{
    if (s_Errors.empty())
        return GL_NO_ERROR;
    const GLenum error = s_Errors.front();
    s_Errors.erase(s_Errors.begin());
    return error;
}

std::vector<std::string> s_Labels;
void APIENTRY FakeLabelObjectEXT(GLenum type, GLuint name, GLsizei, const GLchar* label)
{
    s_Labels.push_back("EXT " + std::to_string(type) + " " + std::to_string(name) + " " + label);
}
void APIENTRY FakeObjectLabel(GLenum type, GLuint name, GLsizei, const GLchar* label)
{
    s_Labels.push_back("KHR " + std::to_string(type) + " " + std::to_string(name) + " " + label);
}

// Of twelve queued errors eleven are read and logged; the twelfth line says that reporting stops,
// and one error stays queued. The limit keeps the loop finite when glGetError goes on returning
// errors.
TEST(CheckErrorGLES, ReportsElevenErrorsThenStops)
{
    ApiGLES api;
    api.glGetError = FakeGetError;
    s_Errors.assign(12, GL_INVALID_ENUM);
    LogCapture log;
    EXPECT_FALSE(CheckErrorGLES(&api, "P", "File.cpp", 7));
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(12u, lines.size()) << log.Text();
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(0u, lines[i].text.find("P: GL_INVALID_ENUM: enum argument out of range")) << lines[i].text;
    EXPECT_EQ("GLES: error count exceeds 10, stop reporting errors\n", lines[11].text);
    EXPECT_EQ(1u, s_Errors.size()); // left for the next check

    log.Clear();
    s_Errors = {GL_OUT_OF_MEMORY, 0x1234};
    // A null prefix leaves out the "P: " part, and a code without a known name still gets its
    // line.
    EXPECT_FALSE(CheckErrorGLES(&api, nullptr, "File.cpp", 7));
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(0u, log.Lines()[0].text.find("GL_OUT_OF_MEMORY: Not enough memory left to execute command"));
    EXPECT_EQ(0u, log.Lines()[1].text.find("Unknown error"));

    log.Clear();
    EXPECT_TRUE(CheckErrorGLES(&api, "P", "File.cpp", 7));
    // Without the entry point the check returns true and logs nothing, even with an error queued.
    api.glGetError = nullptr;
    s_Errors = {GL_INVALID_VALUE};
    EXPECT_TRUE(CheckErrorGLES(&api, "P", "File.cpp", 7));
    EXPECT_EQ(0u, log.Count());
    s_Errors.clear();
}

// hasDebugLabels decides whether a label is sent at all, and hasKHRDebug then picks glObjectLabel
// over glLabelObjectEXT.
TEST(DebugLabelGLES, TakesTheFormTheCapabilitiesAllow)
{
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    ApiGLES api;
    api.SetCaps(&caps, &gles);
    api.TranslateForInit().Init(caps, gles, 12);
    api.glLabelObjectEXT = FakeLabelObjectEXT;
    api.glObjectLabel = FakeObjectLabel;
    s_Labels.clear();
    api.DebugLabel(gl::kTexture, 3, -1, "off");
    EXPECT_TRUE(s_Labels.empty());
    gles.hasDebugLabels = true;
    api.DebugLabel(gl::kTexture, 3, -1, "ext");
    gles.hasKHRDebug = true;
    // The two extensions do not use the same enums for all object types, so the type table is
    // rebuilt after the flag changes; a buffer is then GL_BUFFER.
    api.TranslateForInit().InitObjectType(gles);
    api.DebugLabel(gl::kBuffer, 4, -1, "khr");
    EXPECT_EQ((std::vector<std::string>{"EXT " + std::to_string(GL_TEXTURE) + " 3 ext",
                                        "KHR " + std::to_string(GL_BUFFER) + " 4 khr"}),
              s_Labels);
}
} // namespace
