#include "Runtime/Objects/LoadedObjectLinks.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
using ObjectSet = std::unordered_set<const Object*>;

struct LinkCheck
{
    ObjectSet loaded;
    IsLoadedObjectRead isRead = nullptr;
    // Components of loaded listed by the game object of loaded that they name.
    std::unordered_set<const Object*> mutual;

    bool IsRead(const Object& object) const { return loaded.count(&object) != 0 || isRead(object); }
    // A component whose game object is not read yet is not judged.
    bool IsMutual(const Tavlo::Component& component) const
    {
        const GameObject* owner = component.m_GameObject;
        if (owner == nullptr)
            return false;
        if (loaded.count(owner) != 0)
            return mutual.count(&component) != 0;
        return !isRead(*owner) || owner->GetComponentIndex(&component) >= 0;
    }
};

struct ListFilter
{
    const LinkCheck* check;
    const GameObject* owner;
    std::unordered_set<const Tavlo::Component*> seen;
    size_t reported;
};

// An entry goes when its reference resolved to nothing (a missing object, or one that is not a
// component), when the component names another game object, or when it repeats an earlier entry.
bool IsBrokenEntry(const GameObject::ComponentPair& pair, void* context)
{
    ListFilter& filter = *static_cast<ListFilter*>(context);
    const Tavlo::Component* component = pair.GetComponentPtr();
    if (component == nullptr)
    {
        ++filter.reported;
        return true;
    }
    if (!filter.check->IsRead(*component))
        return false;
    if (component->m_GameObject != filter.owner)
    {
        // One that is dropped for it has an error of its own.
        if (filter.check->loaded.count(component) == 0 || filter.check->IsMutual(*component))
            ++filter.reported;
        return true;
    }
    if (filter.seen.insert(component).second)
        return false;
    ++filter.reported;
    return true;
}

void RemoveFromChildren(Transform& transform, const ObjectSet& dropped)
{
    Transform::TransformComList& children = transform.GetChildrenInternal();
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (dropped.count(children[i]) != 0)
            continue;
        children[kept++] = children[i];
    }
    children.erase(children.begin() + kept, children.end());
}

bool IsAnyEntry(const GameObject::ComponentPair&, void*)
{
    return true;
}

// Nothing kept may point at a dropped object once it is freed: its game object no longer lists it
// and no kept transform lists it as a child. A dropped transform lists exactly the transforms of
// loaded that name it as their parent, each once: whichever of a parent and a child is freed first,
// the other keeps no link to it (a freed transform leaves its parent's list and clears the parent
// link of each child it lists).
void UnlinkDropped(const dynamic_array<Object*>& loaded, const dynamic_array<Object*>& drops, const ObjectSet& dropped)
{
    for (Object* object : drops)
    {
        if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(object))
        {
            // Its components outside the check lose their link to it.
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Tavlo::Component* listed = gameObject->GetComponentPtrAtIndex(i);
                if (listed != nullptr && listed->m_GameObject == gameObject)
                    listed->m_GameObject = nullptr;
            }
            gameObject->RemoveComponentPairsWhere(&IsAnyEntry, nullptr);
        }
        else if (Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object))
        {
            if (component->m_GameObject != nullptr)
                GameObject::RemoveComponentFromGameObjectInternal(*component);
            if (Transform* transform = dynamic_pptr_cast<Transform>(component))
            {
                Transform* parent = transform->GetParent();
                if (parent != nullptr && dropped.count(parent) == 0)
                    RemoveFromChildren(*parent, dropped);
                transform->GetChildrenInternal().clear();
            }
        }
    }
    ObjectSet seen;
    for (Object* object : loaded)
    {
        Transform* transform = dynamic_pptr_cast<Transform>(object);
        if (transform == nullptr || !seen.insert(transform).second)
            continue;
        if (dropped.count(transform) == 0)
            RemoveFromChildren(*transform, dropped);
        Transform* parent = transform->GetParent();
        if (parent != nullptr && dropped.count(parent) != 0)
            parent->GetChildrenInternal().push_back(transform);
    }
}

std::string Quoted(const char* name)
{
    return Format("'%s'", name != nullptr ? name : "");
}

// One error for each kind of broken link (and class of component): a damaged file can break the
// links of thousands of objects at once. An error for one object names it; one for several names
// the first few.
class LinkReport
{
public:
    enum Kind
    {
        kNamesNoGameObject,
        kNotListed,
        kListEntries,
        kNoTransform,
        kParentDoesNotList
    };

    // gameObject: the name of the object's game object; number: the entries removed from its list or
    // the components dropped with it.
    void Add(Kind kind, const char* className, const Object& object, const char* gameObject, size_t number = 0)
    {
        const std::string key = std::to_string(int(kind)) + className;
        auto found = m_Index.find(key);
        if (found == m_Index.end())
        {
            found = m_Index.emplace(key, m_Findings.size()).first;
            m_Findings.push_back({kind, className, object.GetInstanceID(), Quoted(gameObject), number, {}, 0});
        }
        Finding& finding = m_Findings[found->second];
        if (finding.details.size() < kNamed)
            finding.details.push_back(kind == kNotListed || kind == kNamesNoGameObject || kind == kParentDoesNotList
                                          ? Quoted(gameObject)
                                          : Format("%s (%zu)", Quoted(gameObject).c_str(), number));
        ++finding.count;
    }

    void Log() const
    {
        for (const Finding& finding : m_Findings)
            ErrorStringObject(Describe(finding).c_str(), finding.firstInstanceID);
    }

private:
    static constexpr size_t kNamed = 8;
    struct Finding
    {
        Kind kind;
        std::string className;
        int firstInstanceID;
        std::string firstName;
        size_t firstNumber;
        std::vector<std::string> details;
        size_t count;
    };

    static std::string Named(const Finding& finding)
    {
        std::string text;
        for (const std::string& detail : finding.details)
            text += (text.empty() ? "" : ", ") + detail;
        if (finding.count > finding.details.size())
            text += Format(" and %zu more", finding.count - finding.details.size());
        return text;
    }

    static std::string Describe(const Finding& finding)
    {
        const char* name = finding.className.c_str();
        const bool one = finding.count == 1;
        const char* first = finding.firstName.c_str();
        switch (finding.kind)
        {
        case kNamesNoGameObject:
            return one ? Format("A loaded %s component names no game object; it was dropped.", name)
                       : Format("%zu loaded %s components name no game object; they were dropped.", finding.count,
                                name);
        case kNotListed:
            return one ? Format("A loaded %s component names the game object %s, which does not list it; it was "
                                "dropped.",
                                name, first)
                       : Format("%zu loaded %s components name game objects that do not list them (%s); they were "
                                "dropped.",
                                finding.count, name, Named(finding).c_str());
        case kListEntries:
            return one ? Format(
                             "The game object %s listed %zu component(s) that could not be loaded, that were "
                             "listed already or that belong to another game object; they were removed from its list.",
                             first, finding.firstNumber)
                       : Format("%zu game objects listed components that could not be loaded, that were listed "
                                "already or that belong to another game object (%s); they were removed from their "
                                "lists.",
                                finding.count, Named(finding).c_str());
        case kParentDoesNotList:
            return one ? Format("A loaded Transform of the game object %s names a parent that does not list it; it "
                                "was added to the parent's children.",
                                first)
                       : Format("%zu loaded Transforms name parents that do not list them (%s); they were added to "
                                "their parents' children.",
                                finding.count, Named(finding).c_str());
        case kNoTransform:
            return one ? Format("The game object %s has no Transform; it was dropped with its %zu component(s).", first,
                                finding.firstNumber)
                       : Format("%zu game objects have no Transform (%s); they were dropped with their components.",
                                finding.count, Named(finding).c_str());
        }
        return std::string();
    }

    std::vector<Finding> m_Findings;
    std::map<std::string, size_t> m_Index;
};

// A child that its parent does not list would be left out of the parent's block when the parent
// awakes, and then find no block of its own: the parent lists it, as the consistency check of a
// transform does. Only a parent of the same load, not awoken yet, takes it in.
void ListUnlistedChildren(const dynamic_array<Object*>& loaded, const ObjectSet& dropped, const LinkCheck& check,
                          LinkReport& report)
{
    ObjectSet listedByParent;
    for (Object* object : loaded)
        if (Transform* transform = dynamic_pptr_cast<Transform>(object))
            for (Transform* child : transform->GetChildrenInternal())
                if (child != nullptr && child->GetParent() == transform)
                    listedByParent.insert(child);
    ObjectSet seen;
    for (Object* object : loaded)
    {
        Transform* transform = dynamic_pptr_cast<Transform>(object);
        if (transform == nullptr || dropped.count(transform) != 0 || !seen.insert(transform).second)
            continue;
        Transform* parent = transform->GetParent();
        if (parent == nullptr || listedByParent.count(transform) != 0 || check.loaded.count(parent) == 0 ||
            dropped.count(parent) != 0)
            continue;
        parent->GetChildrenInternal().push_back(transform);
        listedByParent.insert(transform);
        const GameObject* gameObject = transform->GetGameObjectPtr();
        report.Add(LinkReport::kParentDoesNotList, "", *transform, gameObject != nullptr ? gameObject->GetName() : "");
    }
}
} // namespace

void DropLoadedObjectsWithBrokenLinks(const dynamic_array<Object*>& loaded, IsLoadedObjectRead isRead,
                                      const Tavlo::Type* withoutGameObject, dynamic_array<int>& dropped)
{
    LinkCheck check;
    check.isRead = isRead;
    // Each object once, in the order given.
    dynamic_array<GameObject*> gameObjects(kMemTempAlloc);
    dynamic_array<Tavlo::Component*> components(kMemTempAlloc);
    for (Object* object : loaded)
    {
        GameObject* gameObject = dynamic_pptr_cast<GameObject>(object);
        Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object);
        if ((gameObject == nullptr && component == nullptr) || !check.loaded.insert(object).second)
            continue;
        if (gameObject != nullptr)
            gameObjects.push_back(gameObject);
        else
            components.push_back(component);
    }
    if (gameObjects.empty() && components.empty())
        return;
    // Listed by the game object that it names.
    for (GameObject* gameObject : gameObjects)
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const Tavlo::Component* listed = gameObject->GetComponentPtrAtIndex(i);
            if (listed != nullptr && listed->m_GameObject == gameObject)
                check.mutual.insert(listed);
        }

    dynamic_array<Object*> drops(kMemTempAlloc);
    ObjectSet droppedSet;
    auto drop = [&](Object& object)
    {
        if (droppedSet.insert(&object).second)
            drops.push_back(&object);
    };
    LinkReport report;
    for (Tavlo::Component* component : components)
    {
        const GameObject* owner = component->m_GameObject;
        if (owner == nullptr && withoutGameObject != nullptr && component->Is(withoutGameObject))
            continue;
        if (owner == nullptr)
            report.Add(LinkReport::kNamesNoGameObject, component->GetClassName(), *component, "");
        else if (!check.IsMutual(*component))
            report.Add(LinkReport::kNotListed, component->GetClassName(), *component, owner->GetName());
        else
            continue;
        drop(*component);
    }

    // Afterwards every entry of a checked list names a component that names the list's owner back
    // (or one not read yet). An entry of a component dropped above goes without an error of its own.
    for (GameObject* gameObject : gameObjects)
    {
        ListFilter filter{&check, gameObject, {}, 0};
        gameObject->RemoveComponentPairsWhere(&IsBrokenEntry, &filter);
        if (filter.reported != 0)
            report.Add(LinkReport::kListEntries, "", *gameObject, gameObject->GetName(), filter.reported);
        if (gameObject->QueryComponentTransform() != nullptr)
            continue;
        report.Add(LinkReport::kNoTransform, "", *gameObject, gameObject->GetName(),
                   size_t(gameObject->GetComponentCount()));
        drop(*gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Tavlo::Component* listed = gameObject->GetComponentPtrAtIndex(i);
            if (check.loaded.count(listed) != 0)
                drop(*listed);
        }
    }
    if (!drops.empty())
        UnlinkDropped(loaded, drops, droppedSet);
    ListUnlistedChildren(loaded, droppedSet, check, report);
    report.Log();
    if (drops.empty())
        return;

    // Components before game objects, as an unload frees them; nothing freed is looked at again.
    dynamic_array<Object*> gameObjectsLast(kMemTempAlloc);
    for (Object* object : drops)
    {
        if (object->Is<GameObject>())
        {
            gameObjectsLast.push_back(object);
            continue;
        }
        dropped.push_back(object->GetInstanceID());
        DestroySingleObject(object);
    }
    for (Object* object : gameObjectsLast)
    {
        dropped.push_back(object->GetInstanceID());
        DestroySingleObject(object);
    }
}

void ClearComponentLinksToDropped(const dynamic_array<Object*>& objects, const dynamic_array<int>& sortedDropped)
{
    if (sortedDropped.empty())
        return;
    for (Object* object : objects)
    {
        Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object);
        if (component == nullptr || component->m_GameObject == nullptr)
            continue;
        const int linked = component->m_GameObject.GetLinkedInstanceID();
        if (std::binary_search(sortedDropped.begin(), sortedDropped.end(), linked))
            component->m_GameObject = nullptr;
    }
}
