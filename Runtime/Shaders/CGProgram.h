#pragma once
// CGProgram: shader program text kept as a text asset. It is read and written exactly as a
// TextAsset (its class identifier alone tells it apart in a file) and can carry a copy of a program
// text whose last path component names its script class. Main thread.
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Mono/TextAsset.h"

class CGProgram : public TextAsset
{
    TAVLO_DECLARE_OBJECT(CGProgram, TextAsset)
public:
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CGProgram() override { ThreadedCleanup(); }

    // Keeps the text and, as the class name, the part after its last "/" (all of it without one,
    // nothing when it ends in "/").
    void SetCGProgram(const core::string& text);
    const TavloStr& GetCGProgram() const { return m_CGProgram; }
    const char* GetScriptClassName() const override { return m_CGProgramName.c_str(); }

protected:
    void ThreadedCleanup() {}

private:
    TavloStr m_CGProgram;
    TavloStr m_CGProgramName;
};
