#pragma once
// Replies of the loopback master server of the master-server client's tests, written by its own
// table writer: host lists of a few rows (good ones, rows the client skips, an address cell of the
// wrong size), an empty table, and the master server's row identifier and text messages. The first
// byte of each seed picks the message kind of the harness.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/LegacyNetwork/Tests/TestMasterServer.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzmasterserver
{
enum ReplyKind : uint8_t
{
    kQueryReply = 0, // the rest follows identifier 78
    kRowIdentifier = 1,
    kText = 2,
    kReplyKindCount = 3
};

inline fuzz::Bytes Seed(ReplyKind kind, const std::vector<uint8_t>& message)
{
    fuzz::Bytes seed{kind};
    // The message without its identifier byte: the harness adds the kind's.
    seed.insert(seed.end(), message.begin() + 1, message.end());
    return seed;
}

inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds()
{
    using namespace mastertests;
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    seeds.emplace_back("empty-table", Seed(kQueryReply, QueryReply(MakeHostTable())));
    Table hosts = MakeHostTable();
    HostRow first;
    first.ips = {"10.0.0.1", "192.168.1.20", "172.16.4.4"};
    first.comment = "first";
    AddHostRow(hosts, 1, first);
    HostRow nat;
    nat.nat = 1;
    nat.passwordProtected = 1;
    nat.gameName = "nat game";
    AddHostRow(hosts, 2, nat);
    seeds.emplace_back("two-hosts", Seed(kQueryReply, QueryReply(hosts)));
    HostRow unnamed;
    unnamed.gameName = "";
    AddHostRow(hosts, 3, unnamed);
    HostRow odd;
    AddHostRow(hosts, 4, odd);
    hosts.GetRows().back().cells[9].Set("0123456789abcdefghij", 20);
    seeds.emplace_back("skipped-rows", Seed(kQueryReply, QueryReply(hosts)));
    seeds.emplace_back("row-identifier", fuzz::Bytes{kRowIdentifier, 0, 0, 0, 7});
    seeds.emplace_back("text", fuzz::Bytes{kText, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'});
    return seeds;
}
} // namespace fuzzmasterserver
