#pragma once
// TextAsset: a block of text or bytes shipped with the game, and the base of the script asset,
// which keeps its program text in the same field. Main thread.
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/NamedObject.h"

class TextAsset : public NamedObject
{
    TAVLO_DECLARE_OBJECT(TextAsset, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextAsset() override { ThreadedCleanup(); }

    // Stores the text. Unless noConversion is set, text that scripts could not read as a string
    // (not valid UTF-8) while the scripting runtime runs keeps only its bytes 0-126. True.
    virtual bool SetScript(const core::string& text, bool noConversion);
    virtual bool SetScript(const core::string& text) { return SetScript(text, false); }
    // Empty; the script asset answers its class name.
    virtual const char* GetScriptClassName() const { return ""; }

    void SetScriptDontDirty(const core::string& text) { m_Script = text; }
    const core::string& GetScript() const { return m_Script; }
    const core::string& GetPathName() const { return m_PathName; }

    // Stored form: the NamedObject part, then "m_Script" and "m_PathName" (strings, aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}
    core::string m_Script;
    core::string m_PathName;
};
