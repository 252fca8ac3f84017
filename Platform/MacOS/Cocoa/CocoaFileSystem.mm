// The local file system's system calls: the home folder, BSD file flags and symbolic links.
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

std::string CocoaPlatform::GetHomeDirectory()
{
    @autoreleasepool
    {
        return CocoaUTF8FromString(NSHomeDirectory());
    }
}

bool CocoaPlatform::GetFileFlags(const std::string& path, uint32_t& flags)
{
    struct stat status;
    // Through links, as chflags changes what a link points to.
    if (stat(path.c_str(), &status) != 0)
        return false; // errno stays the caller's to read
    flags = status.st_flags;
    return true;
}

bool CocoaPlatform::SetFileFlags(const std::string& path, uint32_t flags)
{
    return chflags(path.c_str(), flags) == 0;
}

std::string CocoaPlatform::ResolveSymlinksInPath(const std::string& path)
{
    @autoreleasepool
    {
        NSString* text = CocoaStringFromUTF8(path);
        // The file manager's representation rejects what the file system cannot hold; the path as
        // given stands then. A loop of links is left as it is by the resolver.
        NSString* resolved = [text stringByResolvingSymlinksInPath];
        if (resolved == nil || [resolved length] == 0)
            return path;
        return CocoaUTF8FromString(resolved);
    }
}
