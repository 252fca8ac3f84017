/*
 * Gives each distinct path a stable index by looking up its ASCII-folded form, and turns an index
 * back into the first spelling seen. File identifiers go through the same table by their path name
 * alone.
 */
#include "Runtime/Persistence/PathNamePersistentManager.h"

#include "Runtime/Persistence/FileIdentifier.h"

namespace
{
// Only A-Z: paths of other scripts keep their exact bytes.
std::string FoldASCII(const std::string& path)
{
    std::string folded = path;
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}
} // namespace

PathNamePersistentManager::~PathNamePersistentManager()
{
    m_PathToIndex.clear();
    m_Paths.clear();
}

int PathNamePersistentManager::InsertPathNameInternal(const std::string& path, bool create)
{
    std::string folded = FoldASCII(path);
    const auto found = m_PathToIndex.find(folded);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    // The new index is the position in m_Paths and also in the base class's stream tables, so each
    // insert needs its AddStream call to keep them in step.
    const int index = int(m_Paths.size());
    m_PathToIndex.emplace(std::move(folded), index);
    m_Paths.push_back(path);
    AddStream();
    return index;
}

int PathNamePersistentManager::InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create)
{
    return InsertPathNameInternal(std::string(identifier.pathName.c_str()), create);
}

std::string PathNamePersistentManager::PathIDToPathNameInternal(int index)
{
    // An unknown index gives an empty path, which PersistentManager treats as nothing to open.
    if (index < 0 || size_t(index) >= m_Paths.size())
        return std::string();
    return m_Paths[size_t(index)];
}

FileIdentifier PathNamePersistentManager::PathIDToFileIdentifierInternal(int index)
{
    FileIdentifier identifier;
    identifier.pathName = PathIDToPathNameInternal(index).c_str();
    return identifier;
}
