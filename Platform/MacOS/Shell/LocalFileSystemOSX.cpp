/*
 * Gives the file system its macOS handler: flags, links and base folders come from the platform
 * seam, while creating and copying files rest on POSIX calls and the base class. A static object
 * registers the factory, the file system makes the handler through it, and the publish function
 * later copies the handler's folders into the file system. The application folders all derive from
 * one cached bundle path. Operations that can fail return through Fail, which records the error
 * code for the caller to look up.
 */
#include "Platform/MacOS/Shell/LocalFileSystemOSX.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

namespace
{
// The longest file name the catalogue takes, in UTF-16 units, and one more.
constexpr size_t kMaxFileNameUnits = 255;

bool Fail(int error)
{
    FileSystem::SetLastError(error);
    return false;
}

// The UTF-16 length of UTF-8 text; false when it is not UTF-8 (no platform string).
bool CountUTF16Units(const std::string& text, size_t& units)
{
    // Validation comes first because the count below looks only at lead bytes and would give a
    // meaningless number for broken text. The size test keeps the cast to int exact.
    if (text.size() > size_t(INT_MAX) || !IsStringValidUTF8(text.data(), int(text.size())))
        return false;
    units = 0;
    for (const char c : text)
    {
        // Continuation bytes (10xxxxxx) add nothing. The two bytes C3 A9 count as 1 unit, and the
        // four bytes F0 9F 98 80 count as 2.
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return true;
}

MacPlatform* Platform()
{
    return GetMacPlatform();
}

LocalFileSystemPosix* CreateLocalFileSystemOSX()
{
    return TAVLO_NEW(LocalFileSystemOSX, kMemFile)();
}

// Registered before main, so the file system that the runtime starts uses it.
struct LocalFileSystemOSXRegistration
{
    LocalFileSystemOSXRegistration() { RegisterLocalFileSystemOSX(); }
} s_Registration;
} // namespace

bool LocalFileSystemOSX::IsHidden(const char* path)
{
    uint32_t flags = 0;
    return Platform() != nullptr && Platform()->GetFileFlags(path, flags) && (flags & kMacHiddenFileFlag) != 0;
}

bool LocalFileSystemOSX::SetFlags(const char* path, uint32_t mask, uint32_t values)
{
    // SetFileFlags takes the whole flag word, so the present flags are read first and carried
    // over. ENOENT is reported when there is no platform or when the failed read left errno at 0.
    uint32_t flags = 0;
    if (Platform() == nullptr || !Platform()->GetFileFlags(path, flags))
        return Fail(errno != 0 ? errno : ENOENT);
    // Clearing goes by the mask and setting by the values. The hidden bit in the mask alone
    // unhides the file; in the values it hides the file, whether or not the mask has it too.
    if (mask & kFileFlagHidden)
        flags &= ~kMacHiddenFileFlag;
    if (values & kFileFlagHidden)
        flags |= kMacHiddenFileFlag;
    if (!Platform()->SetFileFlags(path, flags))
        return Fail(errno);
    return true;
}

bool LocalFileSystemOSX::Target(const char* path, std::string& target)
{
    target = Platform() != nullptr ? Platform()->ResolveSymlinksInPath(path) : std::string(path);
    return true;
}

bool LocalFileSystemOSX::CreateAsFile(const char* path)
{
    const std::string entry = path;
    const std::string parent = PathToAbsolutePath(DeleteLastPathNameComponent(entry));
    struct stat st;
    // stat follows links, so a link to a folder serves as the parent.
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(ENOENT);
    const std::string name = GetLastPathNameComponent(entry);
    size_t units = 0;
    if (!CountUTF16Units(name, units))
        return Fail(EILSEQ);
    // The limit itself is refused: a name of 254 units passes and one of 255 fails. Units are
    // counted rather than bytes, so 200 two-byte letters (400 bytes) pass this test.
    if (units >= kMaxFileNameUnits)
    {
        ErrorString("str.length >= 255");
        return Fail(ENAMETOOLONG);
    }
    // The name is made inside the folder named; "." and ".." name no new file there.
    if (name.empty() || name == "." || name == "..")
        return Fail(EEXIST);
    // O_EXCL makes the check and the creation one step, so an existing file or link gives EEXIST
    // and its contents are never touched. The mode is further reduced by the process's umask.
    const int fd = open(AppendPathName(parent, name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(errno);
    close(fd);
    return true;
}

bool LocalFileSystemOSX::Copy(const char* from, const char* to)
{
    FileSystem& fileSystem = GetFileSystem();
    std::string source = fileSystem.ToAbsolute(from);
    if (Platform() != nullptr)
        source = Platform()->ResolveSymlinksInPath(Platform()->ResolveSymlinksInPath(source));
    const std::string destination = fileSystem.ToAbsolute(to);
    struct stat st;
    // lstat does not follow links, so even a dangling link at the destination counts as existing
    // and stops the copy.
    if (lstat(destination.c_str(), &st) == 0)
        return Fail(EEXIST);
    return LocalFileSystemPosix::Copy(source.c_str(), destination.c_str());
}

std::string LocalFileSystemOSX::GetApplicationPath() const
{
    // An empty path is not kept as an answer, so the platform is asked again at the next call. The
    // cache is filled without a lock, inside a const method, which is why the folder queries
    // belong on the main thread.
    if (m_ApplicationPath.empty() && Platform() != nullptr)
        m_ApplicationPath = Platform()->GetBundlePath();
    return m_ApplicationPath;
}

// For a bundle at "/Applications/Game.app" this gives "/Applications".
std::string LocalFileSystemOSX::GetApplicationFolder() const
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

std::string LocalFileSystemOSX::GetApplicationContentsPath() const
{
    return AppendPathName(GetApplicationPath(), "Contents");
}

std::string LocalFileSystemOSX::GetApplicationManagedPath() const
{
    return AppendPathName(GetApplicationContentsPath(), "Managed");
}

std::string LocalFileSystemOSX::GetUserAppDataFolder() const
{
    return AppendPathName(Platform() != nullptr ? Platform()->GetHomeDirectory() : std::string(), "Library/Tavlo");
}

std::string LocalFileSystemOSX::GetUserAppCacheFolder() const
{
    return AppendPathName(Platform() != nullptr ? Platform()->GetHomeDirectory() : std::string(),
                          "Library/Caches/com.tavlo3d.TavloEditor");
}

void RegisterLocalFileSystemOSX()
{
    SetLocalFileSystemFactory(&CreateLocalFileSystemOSX);
}

void PublishLocalFileSystemFoldersOSX()
{
    FileSystem& fileSystem = GetFileSystem();
    // If some other handler is in place, the cast gives null and the file system keeps the folders
    // it has.
    const auto* local = dynamic_cast<const LocalFileSystemOSX*>(&fileSystem.LocalFileSystem());
    if (local == nullptr)
        return;
    fileSystem.SetApplicationPath(local->GetApplicationPath());
    fileSystem.SetApplicationContentsPath(local->GetApplicationContentsPath());
    fileSystem.SetApplicationManagedPath(local->GetApplicationManagedPath());
    fileSystem.SetUserAppDataFolder(local->GetUserAppDataFolder());
    fileSystem.SetUserAppCacheFolder(local->GetUserAppCacheFolder());
}
