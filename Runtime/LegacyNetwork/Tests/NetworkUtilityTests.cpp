// The machine's addresses and host resolution: which address decides the public check, the exact
// private ranges, the bounds of the address list, and that an address set by number is never
// looked up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The two fakes below share these variables. SetUp resets them before each test, so a test
// describes its machine by filling s_Entries and reads s_Lookups to learn whether a name was
// looked up.
std::vector<InterfaceAddressEntry> s_Entries;
bool s_EnumerationFails = false;
int s_Lookups = 0;

bool ListedInterfaces(std::vector<InterfaceAddressEntry>& entries)
{
    // The entries are handed over even when the enumeration reports failure, so a caller that
    // ignored the result would still list them.
    entries = s_Entries;
    return !s_EnumerationFails;
}

bool CountingLookup(const char* name, std::string& dotted)
{
    // Counted before the name is compared, so a lookup that fails is counted as well.
    ++s_Lookups;
    if (strcmp(name, "tester.local.test") != 0)
        return false;
    dotted = "127.0.0.1";
    return true;
}

InterfaceAddressEntry Entry(const char* dotted, bool up = true, int family = AF_INET)
{
    InterfaceAddressEntry entry;
    entry.name = "eth0";
    entry.up = up;
    entry.family = family;
    // inet_addr returns network byte order, the same form the tests pass to CompareToPrivateRange
    // and SystemAddress.
    entry.address = inet_addr(dotted);
    return entry;
}

class NetworkUtilityTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        s_Entries.clear();
        s_EnumerationFails = false;
        s_Lookups = 0;
        SetInterfaceAddressSourceForTests(&ListedInterfaces);
        SetHostNameLookupForTests(&CountingLookup);
    }
    void TearDown() override
    {
        // The fakes are installed through free functions, not held by the fixture, so one left in
        // place would still answer later tests in the same process.
        SetInterfaceAddressSourceForTests(nullptr);
        SetHostNameLookupForTests(nullptr);
    }
    void SetAddresses(const std::vector<const char*>& dotted)
    {
        s_Entries.clear();
        for (const char* text : dotted)
            s_Entries.push_back(Entry(text));
    }
};
} // namespace

TEST_F(NetworkUtilityTest, OnlyTheLastAddressDecidesWhetherTheMachineIsPublic)
{
    const struct
    {
        std::vector<const char*> addresses;
        bool expected;
    } cases[] = {
        {{"192.168.1.5", "8.8.8.8"}, true},
        {{"8.8.8.8", "192.168.1.5"}, false},
        {{"127.0.0.1"}, false},
        {{}, false},
        {{"10.0.0.0"}, true},
        {{"8.8.8.8", "127.0.0.1"}, true}, // the loopback entry is not listed at all
    };
    for (const auto& c : cases)
    {
        SetAddresses(c.addresses);
        EXPECT_EQ(c.expected, CheckForPublicAddress()) << c.addresses.size() << " addresses";
    }
}

TEST_F(NetworkUtilityTest, PrivateRangesAreExactlyTheInclusiveHostRanges)
{
    const struct
    {
        const char* address;
        bool isPublic;
    } cases[] = {
        {"10.0.0.0", true},         {"10.0.0.1", false},       {"10.255.255.254", false}, {"10.255.255.255", true},
        {"172.15.255.255", true},   {"172.16.0.0", true},      {"172.16.0.1", false},     {"172.31.255.254", false},
        {"172.31.255.255", true},   {"172.32.0.1", true},      {"192.168.0.0", true},     {"192.168.0.1", false},
        {"192.168.255.254", false}, {"192.168.255.255", true}, {"169.254.0.1", false},    {"169.254.255.254", false},
        {"169.254.0.0", true},      {"127.0.0.1", false},      {"127.0.0.2", true},       {"8.8.8.8", true},
        {"11.0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.isPublic, CompareToPrivateRange(inet_addr(c.address))) << c.address;
}

TEST_F(NetworkUtilityTest, TheListHoldsAtMostTenAddressesNeverLoopbackAndIsZeroPadded)
{
    s_Entries.push_back(Entry("127.0.0.1"));
    s_Entries.push_back(Entry("10.1.1.1", false));          // down
    s_Entries.push_back(Entry("10.1.1.2", true, AF_INET6)); // not IPv4
    InterfaceAddressEntry noAddress = Entry("10.1.1.3");
    noAddress.hasAddress = false;
    s_Entries.push_back(noAddress);
    for (int i = 0; i < 14; ++i)
    {
        s_Entries.push_back(Entry(("192.168.7." + std::to_string(i + 1)).c_str()));
        if (i == 3)
            s_Entries.push_back(Entry("127.0.0.1"));
    }
    LocalIPList list;
    // The nonzero fill makes any byte that GetIPs leaves unwritten show up in the padding checks.
    memset(list, 0x55, sizeof(list));
    ASSERT_EQ(10, GetIPs(list));
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ("192.168.7." + std::to_string(i + 1), std::string(list[i]));
        for (size_t b = strlen(list[i]); b < size_t(kLocalIPSlotSize); ++b)
            EXPECT_EQ(0, list[i][b]) << "slot " << i << " byte " << b;
    }

    // With only loopback present the count is 0, yet the whole array must still be cleared.
    SetAddresses({"127.0.0.1"});
    memset(list, 0x55, sizeof(list));
    EXPECT_EQ(0, GetIPs(list));
    for (size_t b = 0; b < sizeof(list); ++b)
        ASSERT_EQ(0, reinterpret_cast<const char*>(list)[b]) << b;
    EXPECT_FALSE(CheckForPublicAddress());
}

TEST_F(NetworkUtilityTest, AFailedEnumerationListsNothing)
{
    SetAddresses({"8.8.8.8"});
    s_EnumerationFails = true;
    LocalIPList list;
    EXPECT_EQ(0, GetIPs(list));
    EXPECT_FALSE(CheckForPublicAddress());
}

TEST_F(NetworkUtilityTest, ResolveLooksUpOnlyUnsetAddressesAndOnlyTheAlternateName)
{
    const char* const kError = "Cannot resolve connection tester address, you must be connected to the internet "
                               "before performing this or set the address to something accessible to you.";
    SystemAddress set(inet_addr("10.1.2.3"), 10737);
    ResolveAddress(set, "tester.local.test", "tester.local.test", kError);
    EXPECT_EQ(0, s_Lookups);
    EXPECT_EQ(SystemAddress(inet_addr("10.1.2.3"), 10737), set);

    SystemAddress unset(0, 10737);
    // The fake would refuse the first name and still count it, so one lookup with a resolved
    // address means only the second name was asked for. The port stays 10737.
    ResolveAddress(unset, "unknown.local.test", "tester.local.test", kError);
    EXPECT_EQ(1, s_Lookups);
    EXPECT_EQ(SystemAddress(inet_addr("127.0.0.1"), 10737), unset);
    EXPECT_EQ(0u, m_Log.Count());

    // The shipped default names are empty: nothing is looked up and the caller's error is logged.
    SystemAddress defaulted(0, 10737);
    ResolveAddress(defaulted, kDefaultConnectionTesterHost, kDefaultConnectionTesterHost, kError);
    // Still 1 from the step before, so this call added no lookup. The address remains 0, which
    // leaves it recognisable as unresolved.
    EXPECT_EQ(1, s_Lookups);
    EXPECT_EQ(SystemAddress(0, 10737), defaulted);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(LogType::kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos, m_Log.Text().find(kError));
}

// Lookups used to hand out text from a static buffer that the next lookup overwrote: each result
// must stay what it was after later lookups.
TEST_F(NetworkUtilityTest, SystemLookupResultsAreTheCallersOwnText)
{
    // Without the fake, DNSLookup uses the system's own lookup. Both results are taken before
    // either is compared, since checking the first at once would hide a shared buffer.
    SetHostNameLookupForTests(nullptr);
    const std::string first = DNSLookup("127.0.0.1");
    const std::string second = DNSLookup("127.0.0.2");
    EXPECT_EQ("127.0.0.1", first);
    EXPECT_EQ("127.0.0.2", second);
    // An empty name and a null one both give empty text.
    EXPECT_EQ("", DNSLookup(""));
    EXPECT_EQ("", DNSLookup(nullptr));
}

TEST_F(NetworkUtilityTest, TheMachineItselfListsNoLoopbackAndALocalAddress)
{
    SetInterfaceAddressSourceForTests(nullptr);
    LocalIPList list;
    const int count = GetIPs(list);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, kMaxLocalIPs);
    for (int i = 0; i < count; ++i)
        EXPECT_STRNE("127.0.0.1", list[i]);
    in_addr parsed{};
    // inet_pton returns 1 only for a well-formed address, so GetLocalIP must give one even when
    // the list is empty.
    EXPECT_EQ(1, inet_pton(AF_INET, GetLocalIP().c_str(), &parsed)) << GetLocalIP();
    EXPECT_FALSE(GetHostName().empty());
}
