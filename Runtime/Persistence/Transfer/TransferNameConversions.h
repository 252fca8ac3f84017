#pragma once
// Field renames: for a (type name, current field name) pair, the former names under which the field
// may be stored. The safe reader looks a field up under these names when it is not found under its
// own. The global table is made at runtime initialisation and filled by class initialisation before
// any file is read; afterwards it is read without a lock from any thread. A caller may build its own
// table (which owns copies of its strings) for one read.
#include <map>
#include <set>
#include <utility>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Strings/StringUtility.h"

// Byte-wise (unsigned) order of C strings.
struct compare_tstring
{
    bool operator()(const char* a, const char* b) const { return StrCmp(a, b) < 0; }
};

// Byte-wise order of string pairs: the first names, then the second.
struct smaller_tstring_pair
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = StrCmp(a.first, b.first);
        if (first != 0)
            return first < 0;
        return StrCmp(a.second, b.second) < 0;
    }
};

struct AllowNameConversions
{
    using NameSet = std::set<const char*, compare_tstring, stl_allocator<const char*, kMemSerialization>>;
    using Key = std::pair<const char*, const char*>;
    using Table =
        std::map<Key, NameSet, smaller_tstring_pair, stl_allocator<std::pair<const Key, NameSet>, kMemSerialization>>;

    explicit AllowNameConversions(bool ownsStrings) : m_OwnsStrings(ownsStrings) {}
    AllowNameConversions(const AllowNameConversions&) = delete;
    AllowNameConversions& operator=(const AllowNameConversions&) = delete;

    Table m_Table;
    bool m_OwnsStrings;
};

// Adds formerName to the set of (typeName, currentName). A table that owns its strings keeps copies
// of all three names, so the caller's may be temporary.
void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* formerName,
                                 const char* currentName);
// The same on the global table; the names must live as long as the process (literals).
void RegisterAllowNameConversion(const char* typeName, const char* formerName, const char* currentName);
// Registers the rename under every non-abstract class derived from the class named typeName (the
// class itself included when it is not abstract); nothing when no class has that name.
void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* formerName, const char* currentName);

// The former names of (typeName, currentName); null for a null table or no entry.
const AllowNameConversions::NameSet* GetAllowNameConversions(const AllowNameConversions* table, const char* typeName,
                                                             const char* currentName);
AllowNameConversions* GetGlobalAllowNameConversions();

AllowNameConversions* CreateAllowNameConversions();
void DestroyAllowNameConversions(AllowNameConversions* table);

void InitializeGlobalNameConversion();
void CleanupGlobalNameConversion();
