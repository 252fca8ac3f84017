#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/TypeConversions.h"

namespace
{
// Stands in for the safe reader: a field whose stored bytes start at a chosen position.
class FieldReader
{
public:
    FieldReader(std::vector<uint8_t> bytes, size_t position, bool swap)
        : m_Bytes(std::move(bytes)), m_Block(m_Bytes.data()), m_Cacher(&m_Block, int32_t(m_Bytes.size()), 64),
          m_Position(position), m_Flags(swap ? kTransferSwapEndian : kNoTransferInstructionFlags)
    {
        m_Reader.InitRead(m_Cacher, 0, m_Bytes.size());
    }
    ~FieldReader() { m_Reader.End(); }

    CachedReader& GetCachedReader() { return m_Reader; }
    size_t GetCurrentBytePosition() const { return m_Position; }
    TransferInstructionFlags GetFlags() const { return m_Flags; }

private:
    std::vector<uint8_t> m_Bytes;
    uint8_t* m_Block;
    MemoryCacherReadBlocks m_Cacher;
    CachedReader m_Reader;
    size_t m_Position;
    TransferInstructionFlags m_Flags;
};

using TestConverter = bool (*)(void*, FieldReader&);
std::map<std::pair<std::string, std::string>, TestConverter> s_Registered;
int s_RegisterCalls = 0;

void RecordConverter(const char* storedType, const char* expectedType, TestConverter function)
{
    ++s_RegisterCalls;
    s_Registered[{storedType, expectedType}] = function;
}

const std::map<std::pair<std::string, std::string>, TestConverter>& StandardConverters()
{
    if (s_Registered.empty())
        TypeConversion::RegisterStdConverters<FieldReader>(&RecordConverter);
    return s_Registered;
}

// The stored value's bytes little-endian, or reversed for a swapped reader, after two filler bytes.
template<class T>
std::vector<uint8_t> StoredBytes(T value, bool swap)
{
    std::vector<uint8_t> bytes = {0xAA, 0xBB};
    uint8_t raw[sizeof(T)];
    memcpy(raw, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(raw[swap ? sizeof(T) - 1 - i : i]);
    bytes.push_back(0xCC);
    return bytes;
}

template<class Stored, class Expected>
Expected Convert(const char* storedName, const char* expectedName, Stored stored, bool swap)
{
    const auto found = StandardConverters().find({storedName, expectedName});
    EXPECT_NE(StandardConverters().end(), found) << storedName << " -> " << expectedName;
    Expected field{};
    if (found == StandardConverters().end())
        return field;
    FieldReader reader(StoredBytes(stored, swap), 2, swap);
    EXPECT_TRUE(found->second(&field, reader));
    EXPECT_FALSE(reader.GetCachedReader().HasOutOfBoundsError());
    return field;
}

bool DummyConverterA(void*, SafeBinaryRead&)
{
    return true;
}
bool DummyConverterB(void*, SafeBinaryRead&)
{
    return false;
}
} // namespace

TEST(TypeConversions, StandardSetCoversEachListedPairOnceAndNothingFromSInt64)
{
    const auto& converters = StandardConverters();
    const char* integers[] = {"UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    std::map<std::pair<std::string, std::string>, int> expected = {
        {{"float", "double"}, 1}, {{"double", "float"}, 1}, {{"int", "float"}, 1}};
    for (const char* from : integers)
    {
        if (std::string(from) == "SInt64")
            continue;
        for (const char* to : integers)
            if (std::string(from) != to)
                expected[{from, to}] = 1;
    }
    for (const char* from : {"SInt16", "UInt16", "int", "unsigned int"})
        expected[{from, "Type*"}] = 1;

    EXPECT_EQ(expected.size(), converters.size());
    EXPECT_EQ(int(expected.size()), s_RegisterCalls);
    for (const auto& entry : expected)
        EXPECT_EQ(1u, converters.count(entry.first)) << entry.first.first << " -> " << entry.first.second;
    for (const auto& entry : converters)
    {
        EXPECT_NE("SInt64", entry.first.first);
        EXPECT_NE("SInt32", entry.first.first);
        EXPECT_NE("UInt32", entry.first.second);
    }
}

TEST(TypeConversions, IntegersNarrowToLowBitsWidenByStoredSignednessAndTestNonZeroForBool)
{
    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        EXPECT_EQ(4294967294u, (Convert<int16_t, uint32_t>("SInt16", "unsigned int", -2, swap)));
        EXPECT_EQ(254, (Convert<int16_t, uint8_t>("SInt16", "UInt8", -2, swap)));
        EXPECT_TRUE((Convert<int16_t, bool>("SInt16", "bool", -2, swap)));
        EXPECT_FALSE((Convert<int16_t, bool>("SInt16", "bool", 0, swap)));
        EXPECT_EQ(-2, (Convert<int16_t, int64_t>("SInt16", "SInt64", -2, swap)));
        EXPECT_EQ(65534, (Convert<uint16_t, int32_t>("UInt16", "int", 0xFFFE, swap)));
        EXPECT_EQ(0, (Convert<uint64_t, int32_t>("UInt64", "int", uint64_t(1) << 32, swap)));
        EXPECT_EQ(0x89ABCDEFu, (Convert<uint64_t, uint32_t>("UInt64", "unsigned int", 0x0123456789ABCDEFull, swap)));
        EXPECT_EQ(-1, (Convert<uint8_t, int8_t>("UInt8", "SInt8", 255, swap)));
        EXPECT_EQ(0xFFFFFFFFFFFFFF80ull, (Convert<int8_t, uint64_t>("SInt8", "UInt64", -128, swap)));
        EXPECT_EQ(0x80u, (Convert<int32_t, uint16_t>("int", "UInt16", 0x10080, swap)));
        // A stored bool is its byte: a stray 2 stays 2.
        EXPECT_EQ(2, (Convert<uint8_t, int32_t>("bool", "int", 2, swap)));
    }
}

TEST(TypeConversions, FloatingValuesGoToTheNearestRepresentable)
{
    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        EXPECT_EQ(0.1f, (Convert<double, float>("double", "float", 0.1, swap)));
        EXPECT_EQ(double(0.1f), (Convert<float, double>("float", "double", 0.1f, swap)));
        EXPECT_EQ(16777216.0f, (Convert<int32_t, float>("int", "float", 16777217, swap)));
        EXPECT_EQ(-3.0f, (Convert<int32_t, float>("int", "float", -3, swap)));
        EXPECT_TRUE(std::isinf(Convert<double, float>("double", "float", -1e300, swap)));
        EXPECT_LT((Convert<double, float>("double", "float", -1e300, swap)), 0.0f);
    }
}

TEST(TypeConversions, TypeIdentifiersBecomeTypesStubsOrNull)
{
    const Tavlo::Type* known = TypeOf<Object>();
    ASSERT_EQ(known, Tavlo::Type::FindTypeByPersistentTypeID(known->GetPersistentTypeID()));
    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        EXPECT_EQ(nullptr, (Convert<int32_t, const Tavlo::Type*>("int", "Type*", -1, swap)));
        EXPECT_EQ(nullptr, (Convert<uint16_t, const Tavlo::Type*>("UInt16", "Type*", 0xFFFF, swap)));
        EXPECT_EQ(nullptr, (Convert<int16_t, const Tavlo::Type*>("SInt16", "Type*", -1, swap)));
        EXPECT_EQ(known, (Convert<uint32_t, const Tavlo::Type*>("unsigned int", "Type*",
                                                                uint32_t(known->GetPersistentTypeID()), swap)));

        const Tavlo::Type* stub = Convert<int32_t, const Tavlo::Type*>("int", "Type*", 987654, swap);
        ASSERT_NE(nullptr, stub);
        EXPECT_EQ(987654, stub->GetPersistentTypeID());
        EXPECT_EQ(stub, Tavlo::Type::GetDeserializationStubForPersistentTypeID(987654));
        EXPECT_EQ(nullptr, stub->GetFactory());
    }
}

TEST(TypeConversions, StandardConvertersAreInTheTableFromStartUp)
{
    EXPECT_EQ(StandardConverters().size(), GetConverterCount());
    EXPECT_NE(nullptr, FindConverter("SInt16", "unsigned int"));
    EXPECT_NE(nullptr, FindConverter("unsigned int", "Type*"));
    EXPECT_EQ(nullptr, FindConverter("SInt64", "int"));
    EXPECT_EQ(nullptr, FindConverter("float", "int"));
}

TEST(TypeConversions, TableLooksUpByTextReplacesAndClears)
{
    CleanupConverterTable();
    const std::string stored = "int", expected = "float";
    RegisterConverter("int", "float", &DummyConverterA);
    RegisterConverter("float", "int", &DummyConverterB);
    EXPECT_EQ(&DummyConverterA, FindConverter(stored.c_str(), expected.c_str()));
    EXPECT_EQ(&DummyConverterB, FindConverter("float", "int"));
    EXPECT_EQ(nullptr, FindConverter("SInt64", "int"));
    EXPECT_EQ(nullptr, FindConverter("string", "int"));
    EXPECT_EQ(nullptr, FindConverter(nullptr, "int"));

    RegisterConverter("int", "float", &DummyConverterB);
    EXPECT_EQ(&DummyConverterB, FindConverter("int", "float"));
    EXPECT_EQ(2u, GetConverterCount());

    CleanupStdConverters();
    EXPECT_EQ(0u, GetConverterCount());
    EXPECT_EQ(nullptr, FindConverter("int", "float"));

    // Later tests in this process read with the standard set again.
    InitializeStdConverters<SafeBinaryRead>();
    EXPECT_EQ(StandardConverters().size(), GetConverterCount());
}
