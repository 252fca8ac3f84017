#include "Runtime/Player/LoadResourceOperation.h"

#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/ResourceManager.h"

LoadResourceOperation* LoadResourceOperation::LoadResource(const TavloStr& path)
{
    const ResourceManager* resources = GetResourceManagerPtr();
    ResourceManager::range range;
    if (resources != nullptr)
        range = path.empty() ? resources->GetAll() : resources->GetPathRange(path);
    LoadResourceOperation* operation = new LoadResourceOperation();
    operation->SetName(std::string(path.data(), path.size()));
    if (resources == nullptr || range.first == range.second)
    {
        operation->SetNoWorkToDo();
        return operation;
    }
    // One set across the entries: shared dependencies are listed once and looked for in constant
    // time however long the list grows.
    ResourceManager::VisitedSet visited;
    dynamic_array<int>& list = operation->GetInstanceIDsToLoad();
    for (auto entry = range.first; entry != range.second; ++entry)
        resources->FindDependencies(entry->second.GetInstanceID(), list, visited);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
