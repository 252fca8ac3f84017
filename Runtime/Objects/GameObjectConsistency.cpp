// The repair of loaded game objects: a component list that holds each loaded component once, each
// pointing back at its game object, and exactly one transform at index 0.
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformUtility.h"

namespace
{
// Answers an empty string for an index outside the table or with no type registered, so the result
// can go straight into a %s even for a pair whose component never resolved.
const char* ClassNameOfTypeIndex(uint32_t typeIndex)
{
    if (typeIndex < RTTI::ms_runtimeTypes.Count && RTTI::ms_runtimeTypes.Types[typeIndex] != nullptr)
        return RTTI::ms_runtimeTypes.Types[typeIndex]->className;
    return "";
}

// Null answers false, so callers may pass unresolved pairs. RectTransform passes as well as
// Transform, which makes the cast in EnsureUniqueTransform valid.
bool IsTransformDerived(const Tavlo::Component* component)
{
    return component != nullptr &&
           RTTI::IsDerivedFrom(component->GetCachedTypeIndex(), TypeOf<Transform>()->derivedFromInfo);
}

int InstanceIDOf(const Tavlo::Component* component)
{
    return component != nullptr ? component->GetInstanceID() : 0;
}
} // namespace

// The passes run in a fixed order: duplicates, unavailable components, type indices, back
// references, transforms. The transform pass comes last because it may remove, destroy or add
// components and should see only pairs that belong to this game object.
void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    const int self = GetInstanceID();

    // Two null entries count as duplicates of each other.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int id = InstanceIDOf(m_Component[i].component);
        // The first entry stays and later ones go. After an erase j stands still, since the next
        // pair has moved into its place: IDs 5, 7, 5, 5 lose index 2 twice and end as 5, 7.
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (InstanceIDOf(m_Component[j].component) != id)
            {
                ++j;
                continue;
            }
            ErrorStringObject(
                Format("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                       GetClassName(), GetName(), ClassNameOfTypeIndex(m_Component[i].typeIndex))
                    .c_str(),
                self);
            m_Component.erase(m_Component.begin() + j);
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        if (IsObjectAvailable(InstanceIDOf(m_Component[i].component)))
        {
            ++i;
            continue;
        }
        ErrorStringObject("Component could not be loaded when loading game object. Cleaning up!", self);
        m_Component.erase(m_Component.begin() + i);
    }

    // The stored index is replaced by that of the object actually loaded. A null pair keeps its
    // old index, which the next pass uses to name the class it reports.
    for (ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            pair.typeIndex = pair.component->GetCachedTypeIndex();

    for (size_t i = 0; i < m_Component.size();)
    {
        Tavlo::Component* component = m_Component[i].component;
        if (component == nullptr)
        {
            ErrorStringObject(
                Format("Failed to load component (%s)! Removing it!", ClassNameOfTypeIndex(m_Component[i].typeIndex))
                    .c_str(),
                self);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        GameObject* owner = component->m_GameObject;
        if (owner == this)
        {
            ++i;
            continue;
        }
        // Nobody claims the component, so this game object takes it. The index is not advanced
        // here: the next round finds the owner equal to this and steps over the pair.
        if (owner == nullptr)
        {
            component->m_GameObject = this;
            ErrorStringObject(
                Format("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()).c_str(),
                self);
            continue;
        }
        // The component names another game object as its owner. Only the pair in this list goes;
        // the component's own reference is left as it is.
        ErrorStringObject(Format("Failed to load component (%s)! Removing it!", component->GetClassName()).c_str(),
                          self);
        component->SetHideFlags(61);
        m_Component.erase(m_Component.begin() + i);
    }

    // EnsureUniqueTransform answers false both for none and for several, so count here.
    int transforms = 0;
    // Must run before EnsureUniqueTransform, which may shrink or extend the list.
    for (const ComponentPair& pair : m_Component)
        transforms += IsTransformDerived(pair.component) ? 1 : 0;
    EnsureUniqueTransform(false, false);
    if (transforms > 1)
    {
        if (IsPersistent())
            ErrorStringObject(
                "Prefab has multiple Transform components! Removing them automatically would not be safe.", self);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", self);
    }
}

// Compacts in place: kept is the next free slot and never passes i, so drop sees each pair once,
// before anything overwrites it. With A, B, C, D and B dropped, C moves to 1, D to 2, and the tail
// from 3 is erased.
size_t GameObject::RemoveComponentPairsWhere(bool (*drop)(const ComponentPair& pair, void* context), void* context)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (drop(m_Component[i], context))
            continue;
        if (kept != i)
            m_Component[kept] = m_Component[i];
        ++kept;
    }
    const size_t removed = m_Component.size() - kept;
    // With nothing removed the message version stays, so answers cached from the components remain
    // good.
    if (removed == 0)
        return 0;
    m_Component.erase(m_Component.begin() + kept, m_Component.end());
    BumpMessageVersion();
    return removed;
}

// Walks the list once, folding each further transform into the one kept so far. laterWins matters
// only between different types; of two with the same type the earlier stays.
bool GameObject::EnsureUniqueTransform(bool laterWins, bool alsoPersistent)
{
    Transform* kept = nullptr;
    size_t keptIndex = 0;
    int count = 0;
    // Set once two different types have been merged. From then on the survivor is settled and
    // every further transform folds into it: Transform, RectTransform, Transform leaves the
    // RectTransform even though the last type differs from it.
    bool crossMerged = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        Tavlo::Component* component = m_Component[i].component;
        if (!IsTransformDerived(component))
        {
            ++i;
            continue;
        }
        Transform* candidate = static_cast<Transform*>(component);
        ++count;
        if (kept == nullptr)
        {
            kept = candidate;
            keptIndex = i++;
            continue;
        }
        // Reached at the second transform, before any merge, so the list is still untouched.
        if (!alsoPersistent && IsPersistent())
            return false;
        if (crossMerged || kept->GetType() == candidate->GetType())
        {
            // Merge first, while both are alive, then unlink, then destroy. i stays, as the next
            // pair has moved into it.
            MergeTransformComponents(*candidate, *kept, false);
            RemoveComponentAtIndex(int(i));
            DestroySingleObject(candidate);
        }
        else if (IsExactlyRectTransform(*kept) && !laterWins)
        {
            MergeTransformComponents(*candidate, *kept, true);
            RemoveComponentAtIndex(int(i));
            DestroySingleObject(candidate);
            crossMerged = true;
        }
        else
        {
            // Here the later one survives: either the kept one is not exactly a RectTransform, or
            // laterWins is set. With kept at 1 and candidate at 3, removing index 1 puts the
            // candidate at 2 and the next pair at 3.
            MergeTransformComponents(*kept, *candidate, true);
            RemoveComponentAtIndex(int(keptIndex));
            DestroySingleObject(kept);
            crossMerged = true;
            kept = candidate;
            // The candidate moved down one; the pair after it is now at i.
            keptIndex = i - 1;
        }
    }

    if (kept == nullptr)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        if (AddTransformComponentUnchecked(*this, 4) == nullptr)
            return false;
        // Relies on the new transform having been appended at the end of the list.
        keptIndex = m_Component.size() - 1;
    }
    if (keptIndex != 0)
    {
        // Copied before the erase, which overwrites or drops that element. Erase and insert,
        // unlike a swap, keep the order of the others: A, B, T, C becomes T, A, B, C.
        const ComponentPair pair = m_Component[keptIndex];
        m_Component.erase(m_Component.begin() + keptIndex);
        m_Component.insert(m_Component.begin(), pair);
    }
    // count holds what was found, not what is left, so a merged or newly added transform still
    // answers false.
    return count == 1;
}

// The same link checked from the component's side: it names a game object whose list lacks it, and
// is appended there. A component without a game object is left alone.
void Tavlo::Component::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    GameObject* go = m_GameObject;
    if (go == nullptr || go->GetComponentIndex(this) >= 0)
        return;
    ErrorStringObject(
        Format("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName()).c_str(),
        go->GetInstanceID());
    go->AddComponentInternal(this);
}
