#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tests/Support/GatedReadHandler.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr auto kBound = std::chrono::seconds(30);

class AsyncReadManagerTest : public LogCaptureTest
{
protected:
    AsyncReadManagerTest() : m_WasRunning(GetAsyncReadManager() != nullptr) { InitializeAsyncReadManager(); }
    // The read thread that the program's runtime started is back for the tests after this one.
    ~AsyncReadManagerTest() override
    {
        CleanupAsyncReadManager();
        if (m_WasRunning)
            InitializeAsyncReadManager();
    }

    static std::string Contents(int file, size_t size)
    {
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = char(file * 31 + i * 7);
        return text;
    }
    const bool m_WasRunning;
    TemporaryFolder m_Folder;
};

// The process's threads as the system lists them: a thread is listed from the moment it is made,
// before it runs (and takes its name).
std::vector<std::string> ThreadIds()
{
    std::vector<std::string> ids;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ids.push_back(entry->d_name);
        closedir(tasks);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool ReadByCommand(AsyncReadCommand& command, const std::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    command.fileName = path;
    command.buffer = buffer;
    command.offset = offset;
    command.size = size;
    AsyncReadRequest(&command);
    AsyncReadWaitDone(&command);
    return command.GetStatus() == AsyncReadCommand::kCompleted;
}
} // namespace

TEST_F(AsyncReadManagerTest, ManyThreadsReadTheRightBytesFromSixFiles)
{
    const size_t kSize = 4096;
    std::vector<std::string> paths, contents;
    for (int f = 0; f < 6; ++f)
    {
        contents.push_back(Contents(f, kSize));
        paths.push_back(m_Folder.WriteFile("f" + std::to_string(f), contents.back()));
    }
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                AsyncReadCommand command;
                char buffer[64];
                for (int i = 0; i < 20000; ++i)
                {
                    const int file = (i + t) % 6;
                    const uint64_t offset = uint64_t(i * 37 + t) % (kSize - sizeof(buffer));
                    if (!ReadByCommand(command, paths[file], buffer, offset, sizeof(buffer)) ||
                        contents[file].compare(offset, sizeof(buffer), buffer, sizeof(buffer)) != 0)
                        ++wrong[t];
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 0), wrong);
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(AsyncReadManagerTest, CachedHandleServesAnUnlinkedFileUntilEvicted)
{
    std::vector<std::string> paths;
    for (int f = 0; f < 6; ++f)
        paths.push_back(m_Folder.WriteFile("f" + std::to_string(f), Contents(f, 64)));
    AsyncReadCommand command;
    char buffer[8];
    ASSERT_TRUE(ReadByCommand(command, paths[0], buffer, 0, 8));
    ASSERT_EQ(0, unlink(paths[0].c_str()));
    EXPECT_TRUE(ReadByCommand(command, paths[0], buffer, 8, 8)); // the open handle still reads
    for (int f = 1; f < 6; ++f)
        ASSERT_TRUE(ReadByCommand(command, paths[f], buffer, 0, 8));
    EXPECT_FALSE(ReadByCommand(command, paths[0], buffer, 0, 8)); // evicted by the sixth file
    EXPECT_EQ(AsyncReadCommand::kFailed, command.GetStatus());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(0u, m_Log.Lines()[0].text.find("Could not open file " + paths[0] + " for read"));
}

TEST_F(AsyncReadManagerTest, ShortReadsFailAndNeverRequestedCommandsReturn)
{
    const std::string path = m_Folder.WriteFile("short", "abc");
    AsyncReadCommand idle;
    AsyncReadWaitDone(&idle);
    EXPECT_EQ(AsyncReadCommand::kNotRequested, idle.GetStatus());
    AsyncReadCommand command;
    char buffer[8];
    EXPECT_FALSE(ReadByCommand(command, path, buffer, 0, 8));
    EXPECT_TRUE(ReadByCommand(command, path, buffer, 0, 3));
    AsyncReadForceCloseFile(path);
    AsyncReadForceCloseFile(m_Folder.PathOf("never-opened"));
    AsyncReadForceCloseAllFiles();
    EXPECT_TRUE(ReadByCommand(command, path, buffer, 1, 2));
    EXPECT_EQ('b', buffer[0]);
}

TEST_F(AsyncReadManagerTest, CommandsQueuedAtShutdownAllReturn)
{
    // Regression: commands queued after the thread's last wake-up were never served, so WaitDone hung.
    const std::string path = m_Folder.WriteFile("f", std::string(1 << 16, 'x'));
    const int kCount = 256;
    std::vector<std::unique_ptr<AsyncReadCommand>> commands;
    std::vector<std::vector<char>> buffers(kCount, std::vector<char>(1 << 16));
    for (int i = 0; i < kCount; ++i)
    {
        commands.push_back(std::make_unique<AsyncReadCommand>());
        commands.back()->fileName = path;
        commands.back()->buffer = buffers[i].data();
        commands.back()->size = buffers[i].size();
    }
    for (auto& command : commands)
        AsyncReadRequest(command.get());
    CleanupAsyncReadManager();
    for (auto& command : commands)
    {
        AsyncReadWaitDone(command.get());
        const AsyncReadCommand::Status status = command->GetStatus();
        EXPECT_TRUE(status == AsyncReadCommand::kCompleted || status == AsyncReadCommand::kFailed) << status;
    }
}

TEST_F(AsyncReadManagerTest, TwoThreadsWaitingForOneCommandBothSeeItDone)
{
    // A second waiter must neither return while the command is still queued nor sleep on the
    // semaphore the first waiter will take the only signal of.
    const std::string path = m_Folder.WriteFile("f", std::string(1 << 16, 'y'));
    const int kCount = 512; // queued ahead, so that both waiters give up spinning and wait
    std::vector<std::unique_ptr<AsyncReadCommand>> commands;
    std::vector<std::vector<char>> buffers(kCount, std::vector<char>(1 << 16));
    for (int i = 0; i < kCount; ++i)
    {
        commands.push_back(std::make_unique<AsyncReadCommand>());
        commands.back()->fileName = path;
        commands.back()->buffer = buffers[i].data();
        commands.back()->size = buffers[i].size();
    }
    for (auto& command : commands)
        AsyncReadRequest(command.get());
    AsyncReadCommand* last = commands.back().get();
    AsyncReadCommand::Status seen[2] = {AsyncReadCommand::kQueued, AsyncReadCommand::kQueued};
    std::thread first(
        [&]
        {
            AsyncReadWaitDone(last);
            seen[0] = last->GetStatus();
        });
    std::thread second(
        [&]
        {
            AsyncReadWaitDone(last);
            seen[1] = last->GetStatus();
        });
    first.join();
    second.join();
    EXPECT_EQ(AsyncReadCommand::kCompleted, seen[0]);
    EXPECT_EQ(AsyncReadCommand::kCompleted, seen[1]);
    EXPECT_EQ('y', buffers.back().back());
    for (auto& command : commands)
        AsyncReadWaitDone(command.get());
}

TEST_F(AsyncReadManagerTest, AWaiterReadsItsQueuedReadItselfWhileTheThreadIsBusyAndNothingIsReadTwice)
{
    // The streaming upload waits for its reads oldest first. Waiting for the thread to come to a read
    // meant paying its wake-up on every texture, or waiting through other clients' reads; and a
    // thread that took the whole queue at once kept the reads behind its current one from their
    // waiters as well.
    const std::string heldPath = m_Folder.WriteFile("held", "abc");
    const std::string minePath = m_Folder.WriteFile("mine", Contents(1, 4096));
    GatedReadHandler gate(m_Folder.Path());
    ASSERT_TRUE(gate.IsMounted());
    AsyncReadCommand first, second;
    char firstBytes[GatedReadHandler::kHeldSize] = {}, secondBytes[GatedReadHandler::kHeldSize] = {};
    for (auto [command, bytes] : {std::make_pair(&first, firstBytes), std::make_pair(&second, secondBytes)})
    {
        command->fileName = heldPath;
        command->buffer = bytes;
        command->size = GatedReadHandler::kHeldSize;
    }
    AsyncReadRequest(&first);
    ASSERT_TRUE(gate.WaitUntilHeld(1, kBound));

    std::string mineBytes(4096, '\0');
    AsyncReadCommand mine, missing, never;
    mine.fileName = minePath;
    mine.buffer = &mineBytes[0];
    mine.size = mineBytes.size();
    char missingBytes[8];
    missing.fileName = m_Folder.PathOf("not-there");
    missing.buffer = missingBytes;
    missing.size = sizeof(missingBytes);
    AsyncReadRequest(&second);
    AsyncReadRequest(&mine);
    AsyncReadRequest(&missing);
    // The thread goes on to the second held read; the two behind it stay queued.
    gate.ReleaseOne();
    ASSERT_TRUE(gate.WaitUntilHeld(2, kBound));
    GateWatchdog watchdog(gate, kBound);
    AsyncReadServeOrWaitDone(&never); // never requested: returns at once
    AsyncReadServeOrWaitDone(&missing);
    AsyncReadServeOrWaitDone(&mine);
    ASSERT_TRUE(watchdog.Finish()) << "the waiter waited for the held read";
    EXPECT_EQ(AsyncReadCommand::kNotRequested, never.GetStatus());
    EXPECT_EQ(AsyncReadCommand::kFailed, missing.GetStatus());
    EXPECT_EQ(AsyncReadCommand::kCompleted, mine.GetStatus());
    EXPECT_EQ(Contents(1, 4096), mineBytes);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(0u, m_Log.Lines()[0].text.find("Could not open file " + missing.fileName + " for read"));

    // The held reads are the thread's: their waiters wait and read nothing.
    AsyncReadServeOrWaitDone(&second);
    AsyncReadServeOrWaitDone(&first);
    EXPECT_EQ(AsyncReadCommand::kCompleted, first.GetStatus());
    EXPECT_EQ(AsyncReadCommand::kCompleted, second.GetStatus());
    EXPECT_EQ("abc", std::string(secondBytes, sizeof(secondBytes)));
    const std::vector<std::thread::id> readers = gate.Readers();
    ASSERT_EQ(3u, readers.size()) << "each read once, the missing file never";
    EXPECT_NE(std::this_thread::get_id(), readers[0]);
    EXPECT_EQ(readers[0], readers[1]);
    EXPECT_EQ(std::this_thread::get_id(), readers[2]);

    // The thread serves what is queued after the reads taken back from it.
    AsyncReadCommand after;
    std::string afterBytes(16, '\0');
    EXPECT_TRUE(ReadByCommand(after, minePath, &afterBytes[0], 0, afterBytes.size()));
    EXPECT_EQ(Contents(1, 16), afterBytes);
}

TEST_F(AsyncReadManagerTest, RequestsThatMeetTheThreadFallingAsleepWakeIt)
{
    // Only a thread that announced its sleep is signalled: a request made while it announces must
    // still be served, whichever of the two looks first.
    const std::string path = m_Folder.WriteFile("f", Contents(2, 4096));
    AsyncReadManagerThreaded* manager = GetAsyncReadManager();
    ASSERT_NE(nullptr, manager);
    const int kThreads = 4;
    const int kRounds = 200;
    int unserved = 0, wrong = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        // Odd rounds request the moment the thread announces its sleep, even rounds a little
        // before or after, while it spins or is on its way to the semaphore.
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        if (round % 2 == 1)
            while (!manager->IsAsleep() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        std::atomic<bool> go{false};
        AsyncReadCommand commands[kThreads];
        char buffers[kThreads][64];
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    while (!go.load())
                        std::this_thread::yield();
                    commands[t].fileName = path;
                    commands[t].buffer = buffers[t];
                    commands[t].offset = uint64_t(round * 8 + t);
                    commands[t].size = sizeof(buffers[t]);
                    AsyncReadRequest(&commands[t]);
                    // Watch the status rather than wait on it, so that a lost wake-up fails the
                    // test instead of hanging it.
                    while (commands[t].GetStatus() == AsyncReadCommand::kQueued &&
                           std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                });
        }
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
        {
            if (commands[t].GetStatus() != AsyncReadCommand::kCompleted)
                ++unserved;
            else if (Contents(2, 4096).compare(size_t(round * 8 + t), 64, buffers[t], 64) != 0)
                ++wrong;
        }
        if (unserved != 0)
        {
            CleanupAsyncReadManager(); // fails what is still queued
            break;
        }
    }
    EXPECT_EQ(0, unserved);
    EXPECT_EQ(0, wrong);
}

TEST_F(AsyncReadManagerTest, AClientServingInPlaceIsTheOnlyServerAndHandsOnWhatWasQueuedMeanwhile)
{
    // A read requested in place is made on the calling thread while the read thread is idle. Until
    // that client is done, what others request stays queued (the thread must not read beside it);
    // once it is done, a thread that fell asleep meanwhile is woken for those commands.
    const std::string heldPath = m_Folder.WriteFile("held", "abc");
    const std::string path = m_Folder.WriteFile("f", Contents(3, 4096));
    GatedReadHandler gate(m_Folder.Path());
    ASSERT_TRUE(gate.IsMounted());
    AsyncReadManagerThreaded* manager = GetAsyncReadManager();
    ASSERT_NE(nullptr, manager);

    AsyncReadCommand alone, held, a, b, missing;
    std::string aloneBytes(64, '\0'), aBytes(64, '\0'), bBytes(64, '\0');
    char heldBytes[GatedReadHandler::kHeldSize] = {}, missingBytes[8];
    const auto fill = [&path](AsyncReadCommand& command, std::string& bytes, uint64_t offset)
    {
        command.fileName = path;
        command.buffer = &bytes[0];
        command.size = bytes.size();
        command.offset = offset;
    };
    fill(alone, aloneBytes, 100);
    fill(a, aBytes, 200);
    fill(b, bBytes, 300);
    held.fileName = heldPath;
    held.buffer = heldBytes;
    held.size = GatedReadHandler::kHeldSize;
    missing.fileName = m_Folder.PathOf("not-there");
    missing.buffer = missingBytes;
    missing.size = sizeof(missingBytes);

    AsyncReadRequestAndWaitInPlace(&alone);
    EXPECT_EQ(AsyncReadCommand::kCompleted, alone.GetStatus());
    EXPECT_EQ(Contents(3, 4096).substr(100, 64), aloneBytes);
    AsyncReadRequestAndWaitInPlace(&missing);
    EXPECT_EQ(AsyncReadCommand::kFailed, missing.GetStatus());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(0u, m_Log.Lines()[0].text.find("Could not open file " + missing.fileName + " for read"));

    std::thread::id clientId;
    std::thread client(
        [&]
        {
            clientId = std::this_thread::get_id();
            AsyncReadRequestAndWaitInPlace(&held);
        });
    ASSERT_TRUE(gate.WaitUntilHeld(1, kBound));
    AsyncReadRequest(&a);
    AsyncReadRequest(&b);
    // The thread was woken by the requests; it looks, finds the client serving and goes back to
    // sleep without having read them.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!manager->IsAsleep() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(manager->IsAsleep());
    EXPECT_EQ(AsyncReadCommand::kQueued, a.GetStatus());
    EXPECT_EQ(AsyncReadCommand::kQueued, b.GetStatus());

    gate.Release();
    client.join();
    // Watch rather than wait, so that a lost wake-up fails the test instead of hanging it.
    while ((a.GetStatus() == AsyncReadCommand::kQueued || b.GetStatus() == AsyncReadCommand::kQueued) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool served = a.GetStatus() != AsyncReadCommand::kQueued && b.GetStatus() != AsyncReadCommand::kQueued;
    if (!served)
        CleanupAsyncReadManager(); // fails what is still queued
    ASSERT_TRUE(served) << "commands queued while a client served were never served";
    EXPECT_EQ(AsyncReadCommand::kCompleted, held.GetStatus());
    EXPECT_EQ("abc", std::string(heldBytes, sizeof(heldBytes)));
    EXPECT_EQ(AsyncReadCommand::kCompleted, a.GetStatus());
    EXPECT_EQ(AsyncReadCommand::kCompleted, b.GetStatus());
    EXPECT_EQ(Contents(3, 4096).substr(200, 64), aBytes);
    EXPECT_EQ(Contents(3, 4096).substr(300, 64), bBytes);
    const std::vector<std::thread::id> readers = gate.Readers();
    ASSERT_EQ(4u, readers.size());
    EXPECT_EQ(std::this_thread::get_id(), readers[0]);
    EXPECT_EQ(clientId, readers[1]);
    EXPECT_NE(clientId, readers[2]);
    EXPECT_NE(std::this_thread::get_id(), readers[2]);
    EXPECT_EQ(readers[2], readers[3]);
    EXPECT_EQ(1, gate.MostInsideAtOnce());
}

TEST_F(AsyncReadManagerTest, ClientsServingInPlaceBesideTheThreadReadEverythingOnceAndNeverTwoAtATime)
{
    // Requests in place, waits in place and plain requests from several threads at once: every
    // read lands whole, and the thread and the clients take turns as the one server.
    const std::string path = m_Folder.WriteFile("f", Contents(4, 8192));
    GatedReadHandler gate(m_Folder.Path());
    ASSERT_TRUE(gate.IsMounted());
    gate.Release();
    const int kThreads = 4;
    const int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                AsyncReadCommand commands[2];
                char buffers[2][40];
                for (int round = 0; round < kRounds; ++round)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        commands[c].fileName = path;
                        commands[c].buffer = buffers[c];
                        commands[c].size = sizeof(buffers[c]);
                        commands[c].offset = uint64_t((round * 13 + t * 7 + c * 5) % 8000);
                    }
                    switch ((round + t) % 3)
                    {
                    case 0:
                        AsyncReadRequestAndWaitInPlace(&commands[0]);
                        AsyncReadRequest(&commands[1]);
                        AsyncReadWaitDone(&commands[1]);
                        break;
                    case 1:
                        AsyncReadRequest(&commands[0]);
                        AsyncReadRequest(&commands[1]);
                        AsyncReadWaitDoneInPlace(&commands[1]);
                        AsyncReadWaitDoneInPlace(&commands[0]);
                        break;
                    default:
                        AsyncReadRequest(&commands[0]);
                        AsyncReadRequestAndWaitInPlace(&commands[1]);
                        AsyncReadWaitDone(&commands[0]);
                        break;
                    }
                    for (int c = 0; c < 2; ++c)
                        if (commands[c].GetStatus() != AsyncReadCommand::kCompleted ||
                            Contents(4, 8192).compare(size_t(commands[c].offset), 40, buffers[c], 40) != 0)
                            ++wrong;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(size_t(kThreads * kRounds * 2), gate.Readers().size());
    EXPECT_EQ(1, gate.MostInsideAtOnce());
}

// A read thread the system refused was asked for again by every request, each refusal logged, and
// the reads made meanwhile failed: what was streamed never arrived.
TEST_F(AsyncReadManagerTest, WithoutItsThreadEveryRequestIsReadByTheThreadThatMakesIt)
{
    constexpr const char* kName = "AsyncReadManage"; // as the system cuts the thread's name
    const std::string path = m_Folder.WriteFile("f", Contents(3, 4096));
    {
        AsyncReadManagerThreaded manager;
        RefuseNextThreadStartsForTests(1);
        const int kClients = 4, kReads = 16;
        std::atomic<int> wrong{0};
        std::vector<std::thread> clients;
        for (int t = 0; t < kClients; ++t)
            clients.emplace_back(
                [&, t]
                {
                    for (int r = 0; r < kReads; ++r)
                    {
                        AsyncReadCommand command;
                        std::string bytes(64, '\0');
                        command.fileName = path;
                        command.buffer = &bytes[0];
                        command.size = bytes.size();
                        command.offset = uint64_t((t * kReads + r) * 64);
                        if (r % 2 == 0)
                            manager.Request(&command);
                        else
                            manager.RequestAndWaitInPlace(&command);
                        // Made before the request returned.
                        if (command.GetStatus() != AsyncReadCommand::kCompleted)
                            ++wrong;
                        manager.WaitDone(&command);
                        if (bytes != Contents(3, 4096).substr(size_t(command.offset), 64))
                            ++wrong;
                    }
                });
        for (std::thread& client : clients)
            client.join();
        EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
        RefuseNextThreadStartsForTests(0);
        EXPECT_EQ(0, wrong.load());
        EXPECT_EQ(0, CountThreadsNamed(kName));
        manager.ForceCloseAllFiles();
    }
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    EXPECT_EQ(0u,
              lines[0].text.find("Could not create thread 'AsyncReadManager': Resource temporarily unavailable (11)\n"))
        << lines[0].text;
    EXPECT_EQ(0u, lines[1].text.find("AsyncReadManager: the read thread could not start; reads are made by the "
                                     "threads that ask for them\n"))
        << lines[1].text;
}

TEST_F(AsyncReadManagerTest, TheThreadStartsOnceWithTheFirstRequestThatHandsItWork)
{
    // Every program that starts the runtime has a manager, and most never read through it.
    constexpr const char* kName = "AsyncReadManage"; // as the system cuts the thread's name
    CleanupAsyncReadManager();
    ASSERT_EQ(0, CountThreadsNamedWhenSettled(kName, 0));
    const std::string path = m_Folder.WriteFile("f", Contents(5, 256));
    const std::vector<std::string> before = ThreadIds();
    ASSERT_FALSE(before.empty());
    {
        // Reads in place and closes: the caller serves them all, and the destructor has no
        // thread to stop.
        AsyncReadManagerThreaded manager;
        const std::string gone = m_Folder.WriteFile("gone", Contents(6, 64));
        AsyncReadCommand command, never;
        std::string bytes(16, '\0');
        command.fileName = gone;
        command.buffer = &bytes[0];
        command.size = bytes.size();
        manager.RequestAndWaitInPlace(&command);
        manager.WaitDone(&never);
        EXPECT_EQ(AsyncReadCommand::kCompleted, command.GetStatus());
        EXPECT_EQ(Contents(6, 16), bytes);
        // The file stays open for the next read until it is closed.
        ASSERT_EQ(0, unlink(gone.c_str()));
        manager.ForceCloseAllFiles();
        manager.ForceCloseFile(gone);
        manager.RequestAndWaitInPlace(&command);
        EXPECT_EQ(AsyncReadCommand::kFailed, command.GetStatus());
        EXPECT_EQ(1u, m_Log.Count());
        // Threads of earlier tests may still be leaving, but none is new.
        const std::vector<std::string> now = ThreadIds();
        EXPECT_TRUE(std::includes(before.begin(), before.end(), now.begin(), now.end()));
    }
    {
        // Several first requests at once start one thread, which serves them all.
        AsyncReadManagerThreaded manager;
        const int kThreads = 4;
        AsyncReadCommand commands[kThreads];
        std::string bytes[kThreads];
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            bytes[t].assign(32, '\0');
            commands[t].fileName = path;
            commands[t].buffer = &bytes[t][0];
            commands[t].size = bytes[t].size();
            commands[t].offset = uint64_t(t * 32);
            threads.emplace_back(
                [&, t]
                {
                    while (!go.load())
                        std::this_thread::yield();
                    manager.Request(&commands[t]);
                    manager.WaitDone(&commands[t]);
                });
        }
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
        {
            EXPECT_EQ(AsyncReadCommand::kCompleted, commands[t].GetStatus()) << t;
            EXPECT_EQ(Contents(5, 256).substr(size_t(t * 32), 32), bytes[t]) << t;
        }
        EXPECT_EQ(1, CountThreadsNamed(kName));
    }
    EXPECT_EQ(0, CountThreadsNamedWhenSettled(kName, 0));
    // Once the manager is gone requests fail, and no thread starts for them.
    AsyncReadCommand late, lateInPlace;
    char buffer[8];
    for (AsyncReadCommand* command : {&late, &lateInPlace})
    {
        command->fileName = path;
        command->buffer = buffer;
        command->size = sizeof(buffer);
    }
    AsyncReadRequest(&late);
    AsyncReadRequestAndWaitInPlace(&lateInPlace);
    EXPECT_EQ(AsyncReadCommand::kFailed, late.GetStatus());
    EXPECT_EQ(AsyncReadCommand::kFailed, lateInPlace.GetStatus());
    EXPECT_EQ(0, CountThreadsNamed(kName));
}
