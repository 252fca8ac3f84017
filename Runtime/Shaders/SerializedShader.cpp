/*
 * Turns the names used by a pass's sub-programs into indices in one table per pass, and turns them
 * back. Both directions walk the records through VisitNamedRecords and differ only in the callback
 * they hand it. Keywords share the table, because a keyword set is stored through the names of its
 * keywords. Restoring needs the table, the stage mask and the sub-programs to be filled in first.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include <unordered_map>

namespace Lumivex
{
// Indices count up from 0 in order of first use: "_Color", "_MainTex", "_Color" on an empty table
// give 0, 1, 0. This works because entries are never removed singly. The map sorts by name, so an
// index is not a position in it.
int GetIndexForName(NameIndexMap& names, const TavloStr& name)
{
    const auto found = names.find(name);
    if (found != names.end())
        return found->second;
    // The size before insertion is the next free index.
    const int index = int(names.size());
    names.emplace(name, index);
    return index;
}

namespace
{
// Calls visit on every named record of a sub-program, in the one order that writing and reading
// share (it fixes the indices a write hands out).
template<class Visit>
void VisitNamedRecords(SerializedSubProgram& program, Visit&& visit)
{
    for (VectorParameter& param : program.m_VectorParams)
        visit(param.m_Name, param.m_NameIndex);
    for (MatrixParameter& param : program.m_MatrixParams)
        visit(param.m_Name, param.m_NameIndex);
    for (TextureParameter& param : program.m_TextureParams)
        visit(param.m_Name, param.m_NameIndex);
    for (UAVParameter& param : program.m_UAVParams)
        visit(param.m_Name, param.m_NameIndex);
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
        visit(buffer.m_Name, buffer.m_NameIndex);
    // A second walk over the buffers, so all buffer names are visited before any member. Buffers A
    // (member x) and B on an empty table give A 0, B 1, x 2.
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        for (VectorParameter& param : buffer.m_VectorParams)
            visit(param.m_Name, param.m_NameIndex);
        for (MatrixParameter& param : buffer.m_MatrixParams)
            visit(param.m_Name, param.m_NameIndex);
    }
    for (BufferBinding& binding : program.m_ConstantBufferBindings)
        visit(binding.m_Name, binding.m_NameIndex);
    for (BufferBinding& binding : program.m_BufferParams)
        visit(binding.m_Name, binding.m_NameIndex);
}
} // namespace

void SerializedPass::CreateNamesTable()
{
    // Starting empty drops names no longer used and restarts the numbering at 0.
    m_NameIndices.clear();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // Bit s stands for stage s: a mask of 0x6 handles stages 1 and 2, and the others keep the
        // indices they had.
        if ((m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& program : m_Programs[stage].m_SubPrograms)
        {
            VisitNamedRecords(program,
                              [this](TavloStr& name, int32_t& index) { index = GetIndexForName(m_NameIndices, name); });
            program.m_KeywordIndices.clear();
            // Keywords are added in rising number order, after the records of their sub-program.
            // Their indices are stored in 16 bits, so they have to stay at 65535 or below.
            for (int keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
                if (program.m_KeywordSet.IsEnabled(keyword))
                    program.m_KeywordIndices.push_back(
                        uint16_t(GetIndexForName(m_NameIndices, keywords::GetKeywordName(keyword))));
        }
    }
}

void SerializedPass::ReconstructNamesFromTable()
{
    // Of two names with one index, the first in key order wins.
    std::unordered_map<int32_t, const TavloStr*> byIndex;
    // The inverse map points at the table's own keys, so the table must not change until the loops
    // below are done.
    for (const auto& entry : m_NameIndices)
        byIndex.emplace(entry.second, &entry.first);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if ((m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& program : m_Programs[stage].m_SubPrograms)
        {
            VisitNamedRecords(program,
                              [&byIndex](TavloStr& name, int32_t& index)
                              {
                                  // -1 marks a record without a table entry; its name stays as it
                                  // is.
                                  if (index == -1)
                                      return;
                                  const auto found = byIndex.find(index);
                                  // An index missing from the table also leaves the name alone.
                                  if (found != byIndex.end())
                                      name = *found->second;
                              });
            // Keywords are registered in this order, which fixes the numbers new ones receive.
            program.m_KeywordSet.Reset();
            for (const uint16_t index : program.m_KeywordIndices)
            {
                // A keyword whose index is unknown is left out of the set.
                const auto found = byIndex.find(int32_t(index));
                if (found != byIndex.end())
                    program.m_KeywordSet.Enable(keywords::Create(found->second->c_str()));
            }
        }
    }
}
} // namespace Lumivex
