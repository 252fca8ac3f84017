/*
 * Collects shader messages in an ordered set, so that equal ones merge on insertion, and writes
 * them to the log in that order. The comparison operator settles both what counts as a duplicate
 * and the order in which the records are walked.
 */
#include "Runtime/Shaders/ShaderErrors.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

bool ShaderErrors::ShaderError::operator<(const ShaderError& other) const
{
    if (m_Warning != other.m_Warning)
        return !m_Warning;
    if (m_File != other.m_File)
        return m_File < other.m_File;
    if (m_Line != other.m_Line)
        return m_Line < other.m_Line;
    if (m_Category != other.m_Category)
        return m_Category < other.m_Category;
    return m_Message < other.m_Message;
}

void ShaderErrors::AddShaderCompileError(const std::string& message, int line, bool warning)
{
    // The last argument marks the record as not a run-time one, so ClearRuntimeErrors keeps it.
    m_Errors.insert(ShaderError(message, std::string(), std::string(), -1, line, warning, false));
}

void ShaderErrors::ClearRuntimeErrors()
{
    // erase returns the iterator after the removed record; advancing the erased one would be
    // invalid.
    for (auto it = m_Errors.begin(); it != m_Errors.end();)
        it = it->m_RuntimeError ? m_Errors.erase(it) : std::next(it);
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
        if (!error.m_Warning)
            return true;
    return false;
}

void ShaderErrors::LogErrors(const char* shaderName, const char* fileName, const Object*, int instanceID) const
{
    for (const ShaderError& error : m_Errors)
    {
        std::string text =
            Format("Shader %s in '%s': %s", error.m_Warning ? "warning" : "error", shaderName, error.m_Message.c_str());
        const bool hasLine = error.m_Line > 0;
        if (hasLine)
        {
            if (!error.m_File.empty())
                text += Format(" at %s(%i)", error.m_File.c_str(), error.m_Line);
            else
                text += Format(" at line %i", error.m_Line);
        }
        if (!error.m_MessageDetails.empty())
            text += Format("\n\n%s", error.m_MessageDetails.c_str());
        // The record's own file counts only together with a line; otherwise the caller's file name
        // is logged, or an empty string when that is null.
        const char* file = hasLine && !error.m_File.empty() ? error.m_File.c_str() : fileName;
        const uint32_t mode = (error.m_Warning ? kLogModeWarning : kLogModeError) | kLogModeDontExtractStacktrace;
        DebugStringToFile(text.c_str(), 0, file != nullptr ? file : "", error.m_Line, mode, instanceID, instanceID);
    }
}
