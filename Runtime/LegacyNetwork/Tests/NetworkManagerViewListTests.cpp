// The manager's three view lists: which list a view joins, what look-ups and scene numbering see,
// and the failed look-up's error.
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
namespace
{
// Installs a manager for the test's views and puts the previous one back.
struct InstalledManager
{
    explicit InstalledManager(NetworkManager& manager) : previous(GetNetworkManagerPtr())
    {
        SetNetworkManager(&manager);
    }
    ~InstalledManager() { SetNetworkManager(previous); }
    NetworkManager* previous;
};

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(NetworkManagerTest, AnEnabledViewJoinsTheListOfItsModeAndLookupsSeeSynchronisedViewsFirst)
{
    NetworkManager manager;
    InstalledManager installed(manager);
    const NetworkViewID shared{0, 12, NetworkViewID::kSceneID};

    // A view that synchronises nothing is still found, after any synchronised view of the same ID.
    NetworkView* quiet = Keep(Produce<NetworkView>());
    quiet->SetStateSynchronization(0);
    quiet->SetViewID(shared);
    quiet->AddToManager();
    EXPECT_EQ(quiet, manager.ViewIDToNetworkView(shared));
    NetworkView* loud = Keep(Produce<NetworkView>());
    loud->SetViewID(shared);
    loud->AddToManager();
    EXPECT_EQ(loud, manager.ViewIDToNetworkView(shared));

    // The list is chosen when the view is added: a later change of mode leaves it where it is, and
    // removing the synchronised one leaves the other found.
    loud->SetStateSynchronization(0);
    EXPECT_EQ(loud, manager.ViewIDToNetworkView(shared));
    loud->RemoveFromManager();
    EXPECT_EQ(quiet, manager.ViewIDToNetworkView(shared));
    quiet->RemoveFromManager();
    EXPECT_EQ(nullptr, quiet->GetAddedManager());

    EXPECT_EQ(shared, manager.NetworkViewToViewID(quiet));
    EXPECT_EQ(NetworkViewID(), manager.NetworkViewToViewID(nullptr));
}

TEST_F(NetworkManagerTest, AFailedLookupSaysSoOncePerIdentifierUntilTheSessionEnds)
{
    NetworkManager manager;
    const NetworkViewID missing{0, 40, NetworkViewID::kAllocatedID};
    const std::string text = "View ID AllocatedID: 40 not found during lookup. Strange behaviour may occur";
    LogCapture log;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nullptr, manager.ViewIDToNetworkView(missing));
    EXPECT_EQ(1u, CountOf(log.Text(), text)) << log.Text();
    // Another identifier is said once too; a new session says them again.
    manager.ViewIDToNetworkView(NetworkViewID{0, 41, NetworkViewID::kAllocatedID});
    EXPECT_EQ(2u, CountOf(log.Text(), "not found during lookup"));
    manager.Disconnect(0, true);
    manager.ViewIDToNetworkView(missing);
    EXPECT_EQ(2u, CountOf(log.Text(), text));
}

TEST_F(NetworkManagerTest, ALoadedViewThatIsNotEnabledStillCountsForSceneNumbering)
{
    NetworkManager manager;
    InstalledManager installed(manager);
    // Loaded (awake) but never enabled: on the all-views list only.
    NetworkView* loaded = Keep(Produce<NetworkView>());
    loaded->SetViewID({0, 8, NetworkViewID::kSceneID});
    loaded->AwakeFromLoad(0);
    EXPECT_EQ(&manager, loaded->GetAddedManager());
    EXPECT_EQ((NetworkViewID{0, 9, NetworkViewID::kSceneID}), manager.AllocateSceneViewID());
    // Not enabled, so not looked up.
    LogCapture log;
    EXPECT_EQ(nullptr, manager.ViewIDToNetworkView(loaded->GetViewID()));
    // Cleaned up, it leaves every list.
    loaded->MainThreadCleanup();
    EXPECT_EQ(nullptr, loaded->GetAddedManager());
    EXPECT_EQ((NetworkViewID{0, 1, NetworkViewID::kSceneID}), manager.AllocateSceneViewID());
}

TEST_F(NetworkManagerTest, DestroyingAPlayersObjectsTakesItsViewsThatSynchroniseNothingToo)
{
    EventRecordingManager server;
    StartServer(server);
    const NetworkViewID first = server.AllocateViewID();
    const NetworkViewID second = server.AllocateViewID();
    EXPECT_TRUE(server.WasViewIdAllocatedByPlayer(first, 0));
    EXPECT_FALSE(server.WasViewIdAllocatedByPlayer(first, 1));
    const int synchronised = NetworkedObject(server, first);
    const int quiet = NetworkedObject(server, second);
    NetworkView* quietView = static_cast<GameObject*>(Object::IDToPointer(quiet))->QueryComponent<NetworkView>();
    server.RemoveNetworkView(*quietView);
    server.AddNonSyncNetworkView(*quietView);
    ASSERT_EQ(quietView, server.ViewIDToNetworkView(second));

    server.DestroyPlayerObjects(0);
    EXPECT_FALSE(Exists(synchronised));
    EXPECT_FALSE(Exists(quiet));
}
} // namespace legacynettests
