/*
 * Stores a program text and derives from it the name that GetScriptClassName() reports.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/ClassRegistration.h"

TAVLO_IMPLEMENT_CLASS(CGProgram, "CGProgram", "", 109, kClassNone);

CGProgram::CGProgram(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode)
{
}

void CGProgram::SetCGProgram(const core::string& text)
{
    m_CGProgram.assign(text.data(), text.size());
    // Given "Shaders/Blur" this yields "Blur"; each call replaces both text and name.
    const std::string name = GetLastPathNameComponent(std::string_view(text.data(), text.size()));
    m_CGProgramName.assign(name.data(), name.size());
}
