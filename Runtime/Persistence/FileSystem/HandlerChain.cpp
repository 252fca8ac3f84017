#include "Runtime/Persistence/FileSystem/HandlerChain.h"

#include <algorithm>

namespace
{
// Walks the links from the last appended; the first call that returns true ends the walk.
template<typename Links, typename Call>
bool AnyLink(const Links& links, Call call)
{
    for (auto it = links.rbegin(); it != links.rend(); ++it)
    {
        if (call(**it))
            return true;
    }
    return false;
}
} // namespace

void HandlerChain::PushHandler(FileSystemHandler* handler)
{
    m_Links.push_back(handler);
}

void HandlerChain::PopHandler(FileSystemHandler* handler)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), handler), m_Links.end());
}

HandlerChain* HandlerChain::First(FileSystemHandler* handler)
{
    m_Links.clear();
    m_Links.push_back(handler);
    return this;
}

HandlerChain* HandlerChain::Then(FileSystemHandler* handler)
{
    m_Links.push_back(handler);
    return this;
}

bool HandlerChain::CanHandle(const char* path) const
{
    return AnyLink(m_Links, [&](const FileSystemHandler& h) { return h.CanHandle(path); });
}

bool HandlerChain::IsAbsoluteFilePath(const char* path) const
{
    return AnyLink(m_Links, [&](const FileSystemHandler& h) { return h.IsAbsoluteFilePath(path); });
}

bool HandlerChain::Exists(const char* path)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.Exists(path); });
}

bool HandlerChain::CreateAsDir(const char* path)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.CreateAsDir(path); });
}

bool HandlerChain::CreateAsFile(const char* path)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.CreateAsFile(path); });
}

bool HandlerChain::Delete(const char* path, bool recursive)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.Delete(path, recursive); });
}

bool HandlerChain::IsLocked(const char* path)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.IsLocked(path); });
}

bool HandlerChain::SetFlags(const char* path, uint32_t mask, uint32_t values)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.SetFlags(path, mask, values); });
}

bool HandlerChain::Target(const char* path, std::string& target)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.Target(path, target); });
}

bool HandlerChain::Copy(const char* from, const char* to)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.Copy(from, to); });
}

bool HandlerChain::Lock(const char* path, intptr_t handle, FileLockMode mode)
{
    return AnyLink(m_Links, [&](FileSystemHandler& h) { return h.Lock(path, handle, mode); });
}

int HandlerChain::Rename(const char* from, const char* to)
{
    int error = kRenameNotPossibleHere;
    const bool renamed = AnyLink(m_Links, [&](FileSystemHandler& h) {
        const int result = h.Rename(from, to);
        if (result != 0 && result != kRenameNotPossibleHere && error == kRenameNotPossibleHere)
            error = result;
        return result == 0;
    });
    return renamed ? 0 : error;
}

FileSystemHandler* HandlerChain::FirstHolding(const char* path)
{
    for (auto it = m_Links.rbegin(); it != m_Links.rend(); ++it)
    {
        if ((*it)->Exists(path))
            return *it;
    }
    return nullptr;
}

bool HandlerChain::IsDir(const char* path)
{
    FileSystemHandler* link = FirstHolding(path);
    return link && link->IsDir(path);
}

bool HandlerChain::IsHidden(const char* path)
{
    FileSystemHandler* link = FirstHolding(path);
    return link && link->IsHidden(path);
}

bool HandlerChain::IsSymLink(const char* path)
{
    FileSystemHandler* link = FirstHolding(path);
    return link && link->IsSymLink(path);
}

uint64_t HandlerChain::Size(const char* path)
{
    FileSystemHandler* link = FirstHolding(path);
    return link ? link->Size(path) : 0;
}

DateTime HandlerChain::LastModified(const char* path)
{
    FileSystemHandler* link = FirstHolding(path);
    return link ? link->LastModified(path) : DateTime();
}

bool HandlerChain::Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                             FileEnumerationFlag flags)
{
    bool any = false;
    for (auto it = m_Links.rbegin(); it != m_Links.rend(); ++it)
        any = (*it)->Enumerate(path, out, recursive, flags) || any;
    return any;
}

FileIOHandler* HandlerChain::OpenFile(const char* path, FilePermission permission, intptr_t& handle)
{
    handle = -1;
    for (auto it = m_Links.rbegin(); it != m_Links.rend(); ++it)
    {
        if (FileIOHandler* served = (*it)->OpenFile(path, permission, handle))
            return served;
    }
    handle = -1;
    return nullptr;
}
