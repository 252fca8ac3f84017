#pragma once
// The variant a program chose for each keyword set already asked for. Every draw of every thread
// asks, so the choices live in an insert-only table whose read path takes no lock and writes
// nothing; a first request for a set (rare) stores its choice under the table's write lock.
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/InsertOnlyHashTable.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Lumivex
{
class SubProgram;

class VariantMatchCache
{
public:
    // True with the stored choice (which may be null: no variant matched) when the set was stored.
    bool Find(const ShaderKeywordSet& set, uint32_t hash, const SubProgram*& value) const
    {
        return m_Table.Find(set, hash, value);
    }
    // Stores the choice unless the set is stored already (two threads may choose at once).
    void Insert(const ShaderKeywordSet& set, uint32_t hash, const SubProgram* value)
    {
        m_Table.FindOrInsert(set, hash, [&] { return std::make_pair(set, value); });
    }
    // Forgets every choice; readers still probing the old table finish there.
    void Reset() { m_Table.Reset(); }
    uint32_t GetCount() const { return m_Table.GetCount(); }

private:
    InsertOnlyHashTable<ShaderKeywordSet, const SubProgram*> m_Table{kMemShader};
};
} // namespace Lumivex
