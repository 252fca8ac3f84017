/*
 * Looks up conversion functions by the pair of stored and expected type names, in one process-wide
 * map ordered by the text of the names. Registering a pair again replaces its function. Lookup,
 * counting and clearing fetch the map through Get and treat a null result as an empty table.
 */
#include "Runtime/Persistence/Transfer/TypeConversions.h"

#include <map>
#include <utility>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

namespace
{
using TypeNamePair = std::pair<const char*, const char*>;
using ConverterMap = std::map<TypeNamePair, ConversionFunction, smaller_tstring_pair,
                              stl_allocator<std::pair<const TypeNamePair, ConversionFunction>, kMemSerialization, 16>>;

RuntimeStatic<ConverterMap> gConverterFunctions(kMemSerialization, 16, "Serialization", "ConverterFunctions");
} // namespace

void RegisterConverter(const char* storedType, const char* expectedType, ConversionFunction function)
{
    (*gConverterFunctions)[TypeNamePair(storedType, expectedType)] = function;
}

ConversionFunction FindConverter(const char* storedType, const char* expectedType)
{
    const ConverterMap* table = gConverterFunctions.Get();
    if (table == nullptr || storedType == nullptr || expectedType == nullptr)
        return nullptr;
    // The order of the pair matters: a converter from int to float is not found when float to int
    // is asked for.
    const ConverterMap::const_iterator found = table->find(TypeNamePair(storedType, expectedType));
    return found != table->end() ? found->second : nullptr;
}

void CleanupConverterTable()
{
    if (ConverterMap* table = gConverterFunctions.Get())
        table->clear();
}

size_t GetConverterCount()
{
    const ConverterMap* table = gConverterFunctions.Get();
    return table != nullptr ? table->size() : 0;
}

void CleanupStdConverters()
{
    CleanupConverterTable();
}
