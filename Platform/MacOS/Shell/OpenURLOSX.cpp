/*
 * Checks a URL's bytes and form before the platform is asked to open it, and fills the table of
 * operations that the engine's application calls go through. OpenURLOSX refuses text that fails
 * either check, so the platform sees only what passed both. The table's URL entry leads to the
 * same function, so script calls meet the same checks as direct callers.
 */
#include "Platform/MacOS/Shell/OpenURLOSX.h"

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Player/ApplicationFolders.h"

namespace
{
bool IsSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// An absolute URL as the system's URL parser takes it: a scheme and a colon, and no byte that a URL
// never holds unescaped (controls, space, delete).
bool IsWellFormedURL(const std::string& url)
{
    // The first colon ends the scheme, so later ones, such as the one before a port, are not
    // examined here. With "a1:x" the scheme "a1" passes, while "1a:x" fails on its first
    // character.
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!IsSchemeCharacter(url[i], i == 0))
            return false;
    for (char c : url)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
        // character; unsigned, it is 195 and passes.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Drops the result, so a refusal reaches a script only as the logged error.
void OpenURLOperation(const std::string& url)
{
    OpenURLOSX(url);
}
} // namespace

bool OpenURLOSX(const std::string& url)
{
    if (!IsStringValidUTF8(url.data(), int(url.size())) || !IsWellFormedURL(url))
    {
        ErrorString("OpenURL refused: not a well-formed URL");
        return false;
    }
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr || !platform->OpenURLWithSystem(url))
    {
        ErrorString("OpenURL refused: the system could not make a URL of it");
        return false;
    }
    return true;
}

void InstallMacApplicationOperations()
{
    PlatformApplicationOperations operations;
    // The engine's answers, which are the system's once Marrowyn's facts are installed.
    operations.runtimePlatform = []() { return int(systeminfo::GetRuntimePlatform()); };
    operations.systemLanguage = []() { return systeminfo::GetSystemLanguage(); };
    operations.openURL = &OpenURLOperation;
    operations.dataPath = &BundleApplicationFolders::GetAppDataPath;
    operations.persistentDataPath = &BundleApplicationFolders::GetPersistentDataPathApplicationSpecific;
    operations.temporaryCachePath = &BundleApplicationFolders::GetTemporaryCachePathApplicationSpecific;
    SetPlatformApplicationOperations(&operations);
}
