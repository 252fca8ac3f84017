/*
 * Interns the type-tree names of references and turns instance identifiers into objects, loading
 * an object when the table lookup finds none.
 */
#include "Runtime/Objects/PPtr.h"

#include <mutex>
#include <set>
#include <string>

#include "Runtime/Objects/CommonStringTable.h"

namespace PPtrDetail
{
const char* InternPPtrTypeName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    std::string name = std::string("PPtr<") + className + ">";
    if (const char* common = GetCommonStringTable().FindCommonString(name.c_str()))
        return common;
    // Node-based: the strings never move, so their characters outlive every type tree.
    static std::mutex s_Mutex;
    static std::set<std::string> s_Names;
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Inserting a name that is already present returns the existing element, so equal names share
    // one pointer even when two threads ask at once.
    return s_Names.insert(std::move(name)).first->c_str();
}

Object* InstanceIDToObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}
} // namespace PPtrDetail
