/*
 * Keeps animated float properties in parallel arrays in which one index picks a property's name
 * hash, getter, setter and value type. Register fills the next index, GenerateBinding turns a name
 * into its hash, and BindValue turns that hash into an index stored in the curve. GetFloatValue
 * and SetFloatValue then go straight to that index without searching again.
 */
#include "Runtime/Animation/GenericPropertyBinding.h"

#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

bool GenericPropertyBinding::Register(const char* name, int valueType, Getter getter, Setter setter)
{
    // The arrays are fixed: a 17th property would write past them.
    if (m_Count >= kMaxProperties)
    {
        ErrorString(Format("Can't register the animated property '%s': a generic property binding holds at most %d.",
                           name, int(kMaxProperties))
                        .c_str());
        return false;
    }
    m_AttributeHashes[m_Count] = CRC32(name, strlen(name));
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_ValueTypes[m_Count] = valueType;
    ++m_Count;
    return true;
}

int GenericPropertyBinding::FindHashIndex(uint32_t hash) const
{
    // The scan goes in registration order, so of two properties with equal hashes the earlier one
    // answers.
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_AttributeHashes[i] == hash)
            return int(i);
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    // The index is not checked here: the curve must come from a successful BindValue on this table
    // and carry a non-null targetObject.
    return m_Getters[curve.customValueIndex](*curve.targetObject);
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    m_Setters[curve.customValueIndex](*curve.targetObject, value);
}

bool GenericPropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const
{
    const uint32_t hash = CRC32(attribute.data(), attribute.size());
    if (isPPtrCurve || FindHashIndex(hash) == -1)
        return false;
    // Only the attribute is written, and only on success, so out is untouched after a refusal.
    out.attribute = hash;
    return true;
}

int GenericPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const
{
    if (m_Count == 0 || binding.isPPtrCurve)
        return -1;
    const int index = FindHashIndex(binding.attribute);
    if (index == -1)
        return -1;
    // For example, the third property registered gives index 2. The object to act on is not stored
    // here.
    out.customValueIndex = uint32_t(index);
    return m_ValueTypes[index];
}
