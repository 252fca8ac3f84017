#pragma once
// The player's persistent manager: paths matched without regard to ASCII letter case, each kept
// with the spelling of its first registration. Indices are dense from 0 and never reused.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Persistence/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager(int unused, int cacheBlockCount) : PersistentManager(unused, cacheBlockCount) {}
    ~PathNamePersistentManager() override;

    int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) override;
    int InsertPathNameInternal(const std::string& path, bool create) override;
    std::string PathIDToPathNameInternal(int index) override;
    FileIdentifier PathIDToFileIdentifierInternal(int index) override;

private:
    std::map<std::string, int> m_PathToIndex; // keys folded to lower case (A-Z only)
    std::vector<std::string> m_Paths;
};
