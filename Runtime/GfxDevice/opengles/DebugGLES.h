#pragma once
// Diagnostics around the GL wrapper: the GL error check with its messages, and the debug-output
// facility (message insertion, a callback that formats driver messages, the record of the last
// call). The player uses the error check and object labels; debug output is enabled only for
// diagnosis. Thread that owns the GL device.
#include <cstdint>

class ApiGLES;

// Drains GL's errors, logging each with its text; false when there were any. Stops after the
// eleventh, leaving the rest for the next check. True when glGetError is missing.
bool CheckErrorGLES(const ApiGLES* api, const char* prefix, const char* file, long line);
// Logs prefix + ": " + message (the message alone without a prefix) as an assertion.
void LogGLES(const char* prefix, const char* message, const char* file, long line);
// Records the call for the debug callback and reports a call made with no current context.
void PreApiCallChecksGLES(const ApiGLES* api, const char* name, const char* file, long line);
void InitDebugGLES();

class DebugGLES
{
public:
    struct LastCall
    {
        const char* name;
        const char* file;
        int64_t line;
    };

    explicit DebugGLES(ApiGLES& api);
    // Inserts the text into the debug-output stream when KHR debug output is in use.
    void Log(const char* text);
    void LogApiCall(const char* name, const char* file, long line);
    // Turns debug output on, with the driver's messages printed through the callback.
    void Init(ApiGLES& api);
    const LastCall& GetLastCall() const { return m_LastCall; }

    // Consistency checks for diagnosis: each compares the wrapper's state cache with what GL itself
    // reports and is true when they agree, when caching is off, or where the cache knows nothing.
    // Some of them select texture units while they look and restore the cached one after.
    bool ProgramBinding() const;
    bool ActiveTexture() const;
    bool CullMode() const;
    bool FramebufferBindings() const;
    bool SamplerBindings() const;
    bool BufferBindings() const;
    // True unless GL says the object is flagged for deletion.
    bool ShaderDeleteStatus(uint32_t shader) const;
    bool ProgramDeleteStatus(uint32_t program) const;
    // Whether the bound program can draw with the enabled vertex arrays: every active attribute
    // fed by an array of a matching kind, and the program validating; a failed validation logs
    // the program's info log as an error.
    bool ProgramStatus() const;

private:
    ApiGLES& m_Api;
    LastCall m_LastCall;
};
