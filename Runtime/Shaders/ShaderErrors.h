#pragma once
// The errors and warnings found while shader data is prepared: kept once each, errors before
// warnings, then by file, line, category and text, and logged together with their shader. One
// thread at a time.
#include <set>
#include <string>

class Object;

class ShaderErrors
{
public:
    struct ShaderError
    {
        std::string m_Message;
        std::string m_MessageDetails; // appended after a blank line when logged
        std::string m_File;
        int m_Category = -1; // takes part in the order only
        int m_Line = 0;      // 0 or less: no line
        bool m_Warning = false;
        bool m_RuntimeError = false;

        ShaderError(const std::string& message, const std::string& details, const std::string& file, int category,
                    int line, bool warning, bool runtimeError)
            : m_Message(message), m_MessageDetails(details), m_File(file), m_Category(category), m_Line(line),
              m_Warning(warning), m_RuntimeError(runtimeError)
        {
        }
        // Details and the run-time flag take no part: records differing only there are equal.
        bool operator<(const ShaderError& other) const;
    };

    void AddShaderCompileError(const std::string& message, int line, bool warning);
    void ClearRuntimeErrors();
    bool HasErrors() const;
    // Logs every record in order, naming the object by instanceID; the object itself is not used.
    void LogErrors(const char* shaderName, const char* fileName, const Object* object, int instanceID) const;

    const std::set<ShaderError>& GetErrors() const { return m_Errors; }

private:
    std::set<ShaderError> m_Errors;
};
