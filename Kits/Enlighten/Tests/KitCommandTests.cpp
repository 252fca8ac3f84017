// The update manager's queued commands: small ones kept in place, large ones on the heap, each run
// and destroyed exactly once whatever moves it went through.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "Kits/Enlighten/KitCommand.h"

namespace
{
using Enlighten::KitCommand;

// Counts the copies alive of a callable of a given size.
template<size_t Size>
struct Counted
{
    Counted(int& runs, int& alive) : runs(&runs), alive(&alive) { ++alive; }
    Counted(Counted&& other) noexcept : runs(other.runs), alive(other.alive), payload(other.payload) { ++*alive; }
    ~Counted() { --*alive; }
    void operator()() { *runs += payload[Size - 1] == 7 ? 1 : 100; }
    int* runs;
    int* alive;
    std::array<unsigned char, Size> payload = MakePayload();
    static std::array<unsigned char, Size> MakePayload()
    {
        std::array<unsigned char, Size> bytes{};
        bytes[Size - 1] = 7;
        return bytes;
    }
};

template<size_t Size>
void RunThroughMovesAndAVector()
{
    int runs = 0, alive = 0;
    {
        std::vector<KitCommand> queue;
        for (int i = 0; i < 40; ++i) // the vector grows and moves what it holds
            queue.emplace_back(Counted<Size>(runs, alive));
        EXPECT_EQ(40, alive) << Size;
        std::vector<KitCommand> batch;
        batch.swap(queue);
        KitCommand moved = std::move(batch[3]);
        EXPECT_FALSE(batch[3]);
        batch[3] = std::move(moved);
        EXPECT_FALSE(moved);
        for (KitCommand& command : batch)
            if (command)
                command();
        EXPECT_EQ(40, runs) << Size << ": every command ran once, with its own bytes";
    }
    EXPECT_EQ(0, alive) << Size << ": every copy destroyed";
}

TEST(KitCommand, SmallAndLargeCommandsRunOnceWithTheirBytesAndAreDestroyedOnce)
{
    RunThroughMovesAndAVector<24>();
    RunThroughMovesAndAVector<KitCommand::kInlineSize - 16>();
    RunThroughMovesAndAVector<KitCommand::kInlineSize * 3>();
}

TEST(KitCommand, AMoveOnlyCaptureRunsAndIsFreedWithItsCommand)
{
    auto value = std::make_unique<int>(5);
    std::weak_ptr<int> watch;
    int seen = 0;
    {
        auto shared = std::make_shared<int>(9);
        watch = shared;
        KitCommand command([owned = std::move(value), shared = std::move(shared), &seen] { seen = *owned + *shared; });
        KitCommand other = std::move(command);
        other();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_EQ(14, seen);
    EXPECT_TRUE(watch.expired());
}
} // namespace
