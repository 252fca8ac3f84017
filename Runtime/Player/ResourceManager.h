#pragma once
// ResourceManager (manager slot 12): every asset the game placed in its Resources folders, by path
// relative to such a folder, and what each of them needs loaded first. Filled only by reading its
// stored record ("globalgamemanagers"); it lists objects but owns none, and the unused-asset
// collection does not follow its references. Main thread.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <sparsehash/dense_hash_set>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class ResourceManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(ResourceManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // Keys as the build stored them, ordered byte for byte; equal keys keep their read order.
    // Transparent order: a path is looked up as a view, without a string made for the query.
    using Container = std::multimap<TavloStr, PPtr<Object>, std::less<>,
                                    stl_allocator<std::pair<const TavloStr, PPtr<Object>>, kMemResource, 16>>;
    using range = std::pair<Container::const_iterator, Container::const_iterator>;
    using ObjectList = std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemResource, 16>>;

    struct Dependency
    {
        PPtr<Object> m_Object;
        ObjectList m_Dependencies;

        static const char* GetTypeString() { return "ResourceManager_Dependency"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Object, "m_Object");
            transfer.Transfer(m_Dependencies, "m_Dependencies");
        }
        struct Sorter
        {
            bool operator()(const Dependency& a, const Dependency& b) const
            {
                return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
            }
        };
    };
    using DependencyList = std::vector<Dependency, stl_allocator<Dependency, kMemResource, 16>>;
    // The identifiers already in a dependency list (0 included, which the set cannot hold).
    class VisitedSet
    {
    public:
        VisitedSet();
        // True when the identifier was not in the set yet.
        bool Insert(int instanceID);
        bool Contains(int instanceID) const;

    private:
        google::dense_hash_set<int, InstanceIDHashFunctor, std::equal_to<int>, dense_hash_allocator<int, kMemTempAlloc>>
            m_Set;
        bool m_HasZero = false;
    };

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ResourceManager() override;

    // The manager's references keep nothing alive.
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    range GetAll() const { return range(m_Container.begin(), m_Container.end()); }
    // The entries stored under the path lowered (ASCII A-Z only); stored keys are compared as
    // stored, and only a whole key matches. Empty (first == end) when there is none.
    range GetPathRange(const TavloStr& path) const;

    // Appends the object, then everything it depends on, depth first in stored order, each
    // identifier once; identifiers already in the list are skipped with what they depend on.
    void FindDependencies(int instanceID, dynamic_array<int>& list) const;
    // The same, with the set of what the list holds kept by the caller across calls.
    void FindDependencies(int instanceID, dynamic_array<int>& list, VisitedSet& visited) const;
    // Loads everything the object depends on, on the calling thread: every script the graph reaches
    // first, then the rest. The object itself is not loaded.
    void PreloadDependencies(int instanceID) const;
    // Frees the dependency records; the container stays.
    void ClearDependencyInfo();

    // The record of an object, found by bisection (the first of several); null when none.
    const Dependency* FindDependencyRecord(int instanceID) const;
    // Restores the order lookups rely on; the readers call it after every read.
    void SortDependencies();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Container m_Container;
    DependencyList m_DependentAssets;

private:
    void ThreadedCleanup() {}
    void PreloadPass(int instanceID, bool scriptsOnly) const;
};

ResourceManager& GetResourceManager();
// Null while none is loaded.
ResourceManager* GetResourceManagerPtr();
