// Network views between managers: view ID batches, observed state in reliable and unreliable modes,
// scope, destruction, instantiation, copies, scene view IDs and lying engine messages.
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
// Ownership is asked of the server and allocation of the client, so the test shows both ends agree
// on who holds a batch. The client's stock is used up without pumping, then refilled by pumping.
TEST_F(NetworkManagerTest, ViewIDsComeFromEachPlayersBatchesAndARunDryClientGetsNoneUntilMoreArrive)
{
    LogCapture log;
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);

    // Numbering starts at 1, which leaves 0 free to mean "no identifier"; the loop below relies on
    // that when it checks for a non-zero m_ID. The server counts as player 0, the first client to
    // join as player 1.
    const NetworkViewID first = server.AllocateViewID();
    EXPECT_EQ(1u, first.m_ID);
    EXPECT_EQ(0, server.GetNetworkViewIDOwner(first));

    // The client's initialisation brought two batches of 50: a hundred identifiers it owns.
    std::vector<NetworkViewID> ids;
    for (int i = 0; i < 100; ++i)
        ids.push_back(client.AllocateViewID());
    for (const NetworkViewID& id : ids)
    {
        ASSERT_NE(0u, id.m_ID);
        EXPECT_TRUE(client.WasViewIdAllocatedByMe(id));
        EXPECT_EQ(1, server.GetNetworkViewIDOwner(id));
        EXPECT_FALSE(server.WasViewIdAllocatedByMe(id));
    }
    EXPECT_EQ(ids.size(), size_t(std::unique(ids.begin(), ids.end()) - ids.begin()));
    // Their batches were asked for but have not arrived: the client has none left.
    log.Clear();
    // No peer is pumped between the allocations and this call, so a reply to a batch request
    // cannot have been handled yet. Running dry is not fatal: the caller gets the unassigned
    // identifier and a log line, and must check for it.
    EXPECT_EQ(NetworkViewID::GetUnassignedViewID(), client.AllocateViewID());
    EXPECT_NE(std::string::npos, log.Text().find("Failed to allocate view id because no NetworkView's were available"));
    // The pending count falls to zero once the requested batches have been received, and
    // allocation then works again without the client rejoining. The server must be pumped too,
    // because it is the one that answers.
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.m_ViewIDAllocator.GetPendingBatchRequests() == 0; }));
    const NetworkViewID more = client.AllocateViewID();
    ASSERT_NE(0u, more.m_ID);
    EXPECT_EQ(1, server.GetNetworkViewIDOwner(more));
}

// Three peers each hold their own transform under the same identifier, and the owner's value must
// win on all of them. One view belongs to the server and one to a client, so state is tested in
// both directions.
TEST_F(NetworkManagerTest, AnObservedTransformFollowsItsOwnerAndNobodyElse)
{
    EventRecordingManager server, owner, other;
    StartServer(server);
    Join(owner, server);
    Join(other, server);
    server.m_Sendrate = 1000;
    owner.m_Sendrate = 1000;
    other.m_Sendrate = 1000;

    // A view the server owns (a scene view) and one the first client allocated.
    const NetworkViewID sceneID{0, 3, NetworkViewID::kSceneID};
    const NetworkViewID ownedID = owner.AllocateViewID();
    Transform* sceneOnServer = NewTransform();
    Transform* sceneOnOwner = NewTransform();
    Transform* ownedOnOwner = NewTransform();
    Transform* ownedOnServer = NewTransform();
    Transform* ownedOnOther = NewTransform();
    // The shared identifier is all that ties the copies together: each view is registered with a
    // different manager and observes a different Transform, so a value can move between them only
    // through messages.
    Keep(MakeView(server, sceneID, sceneOnServer));
    Keep(MakeView(owner, sceneID, sceneOnOwner));
    Keep(MakeView(owner, ownedID, ownedOnOwner));
    Keep(MakeView(server, ownedID, ownedOnServer));
    Keep(MakeView(other, ownedID, ownedOnOther));
    Transform* sceneOnOther = NewTransform();
    Keep(MakeView(other, sceneID, sceneOnOther));

    sceneOnServer->SetLocalPosition(Vector3f(1, 2, 3));
    ownedOnOwner->SetLocalPosition(Vector3f(-4, 5, 6));
    ownedOnOwner->SetLocalScale(Vector3f(2, 2, 2));
    const std::vector<NetworkManager*> all = {&server, &owner, &other};
    // Both clients are joined to the server and not to each other, so the owned view's position
    // reaches the other client by way of the server. The wait covers both views because their
    // arrival order is not fixed.
    ASSERT_TRUE(PumpUntil(all,
                          [&]
                          {
                              return sceneOnOwner->GetLocalPosition() == Vector3f(1, 2, 3) &&
                                     sceneOnOther->GetLocalPosition() == Vector3f(1, 2, 3) &&
                                     ownedOnServer->GetLocalPosition() == Vector3f(-4, 5, 6) &&
                                     ownedOnOther->GetLocalPosition() == Vector3f(-4, 5, 6);
                          }));
    // Scale needs no wait of its own: position, rotation and scale travel in one state message, so
    // it has arrived with the position seen above.
    EXPECT_EQ(Vector3f(2, 2, 2), ownedOnOther->GetLocalScale());

    // Moving the copy on a peer that does not own the view changes nothing elsewhere.
    ownedOnOther->SetLocalPosition(Vector3f(100, 0, 0));
    // The owner moves after the stray edit, which gives the wait something definite to end on. The
    // other client's 100,0,0 is overwritten by 7,7,7, and the server's copy shows the same value,
    // not the stray one.
    ownedOnOwner->SetLocalPosition(Vector3f(7, 7, 7));
    ASSERT_TRUE(PumpUntil(all, [&] { return ownedOnOther->GetLocalPosition() == Vector3f(7, 7, 7); }));
    EXPECT_EQ(Vector3f(7, 7, 7), ownedOnServer->GetLocalPosition());
}

// Packing and unpacking are called directly, with no peers connected, so exact message sizes can
// be checked. Mode 1 writes a marker bit per value and the value itself only where needed; mode 2
// writes plain values.
TEST_F(NetworkManagerTest, AReliableViewSendsOnlyWhatChangedAfterItsInitialStateAndAnUnreliableOneSendsItWhole)
{
    const NetworkViewID id{0, 1, NetworkViewID::kSceneID}; // compact: 2 bytes
    Transform* moved = NewTransform();
    moved->SetLocalPosition(Vector3f(1, 2, 3));
    NetworkView* view = Keep(MakeView(GetNetworkManager(), id, moved));
    std::vector<uint8_t> message;

    // Mode 1: the initial state sends the values that are not zero; an update only the changes.
    view->SetStateSynchronization(1);
    view->PackStateMessage(kInitialState, message);
    // Committing makes the packed state the baseline that later updates are compared with. The
    // next pack finds no difference and returns false only because this call came first.
    view->CommitSentState();
    // Three position values and the rotation's w and three scale values: 7 × 33 bits and 3 markers.
    EXPECT_EQ(kStateHeader + (7 * 33 + 3 + 7) / 8, message.size());
    EXPECT_EQ(kInitialState, message[kStateTimestampHeaderSize]);
    // A false result means nothing changed, yet the buffer is still filled: ten markers, 10 bits,
    // round up to 2 bytes. Callers must go by the return value and not by whether the message is
    // empty.
    EXPECT_FALSE(view->PackStateMessage(kViewStateUpdate, message));
    EXPECT_EQ(kStateHeader + 2, message.size()); // ten markers
    moved->SetLocalPosition(Vector3f(1, 2.5f, 3));
    EXPECT_TRUE(view->PackStateMessage(kViewStateUpdate, message));
    // Only y differs from the baseline, so one value of 33 bits and nine lone markers make 42
    // bits, or 6 bytes.
    EXPECT_EQ(kStateHeader + (33 + 9 + 7) / 8, message.size());
    // The bytes are kept because later packs overwrite the buffer. The same update is applied
    // twice below, first refused and then accepted, so the difference lies in the receiver's state
    // and not in the data.
    const std::vector<uint8_t> update = message;

    // A copy decodes it against its own last state, but only after an initial state.
    Transform* copy = NewTransform();
    NetworkView* copyView = Keep(MakeView(GetNetworkManager(), id, copy));
    NetworkMessageInfo info;
    {
        LogCapture log;
        // The unpacker takes the body alone, hence the offset past the header and the matching cut
        // in length. Without an initial state there is no baseline to fill in the unsent values
        // from, so the update is dropped and the transform stays at zero.
        copyView->UnpackStateMessage(kViewStateUpdate, update.data() + kStateHeader, update.size() - kStateHeader,
                                     info);
        EXPECT_NE(std::string::npos, log.Text().find("but no initial state has ever been sent"));
        EXPECT_EQ(Vector3f(0, 0, 0), copy->GetLocalPosition());
    }
    // The source goes back to 1,2,3 so that the copy's first state equals the baseline the saved
    // update was made against. An update applied over any other baseline would mix values from two
    // states.
    moved->SetLocalPosition(Vector3f(1, 2, 3));
    view->PackStateMessage(kInitialState, message);
    copyView->UnpackStateMessage(kInitialState, message.data() + kStateHeader, message.size() - kStateHeader, info);
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetLocalPosition());
    // The update carries y alone. With x and z taken from the copy's last state the result is 1,
    // 2.5, 3, and the scale of 1,1,1 is likewise kept from the initial state.
    copyView->UnpackStateMessage(kViewStateUpdate, update.data() + kStateHeader, update.size() - kStateHeader, info);
    EXPECT_EQ(Vector3f(1, 2.5f, 3), copy->GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 1, 1), copy->GetLocalScale());

    // Mode 2: every update is the whole state, and is taken without an initial state.
    view->SetStateSynchronization(2);
    // The transform equals the committed state here, yet the result is true: in mode 2 a lack of
    // change does not hold an update back, since a lost one has to be made good by the next.
    EXPECT_TRUE(view->PackStateMessage(kViewStateUpdate, message));
    // Ten floats of 4 bytes, three for position, four for rotation and three for scale, with no
    // markers between them.
    EXPECT_EQ(kStateHeader + 40, message.size());
    Transform* other = NewTransform();
    NetworkView* otherView = Keep(MakeView(GetNetworkManager(), id, other));
    // The mode is not told by the body, so the receiving view has to be set to the same one. A
    // mode 1 reader would take the first bits of these plain floats for markers.
    otherView->SetStateSynchronization(2);
    otherView->UnpackStateMessage(kViewStateUpdate, message.data() + kStateHeader, message.size() - kStateHeader, info);
    EXPECT_EQ(Vector3f(1, 2, 3), other->GetLocalPosition());
}

// The server's outgoing datagrams are taken apart as they leave, which shows how each state
// message was sent and not merely that it arrived.
TEST_F(NetworkManagerTest, UnreliableViewsUpdatesTravelUnreliablyAndTheirInitialStateReliably)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    server.m_Sendrate = 1000;
    const NetworkViewID id{0, 2, NetworkViewID::kSceneID};
    Transform* onServer = NewTransform();
    Transform* onClient = NewTransform();
    NetworkView* sent = Keep(MakeView(server, id, onServer));
    NetworkView* received = Keep(MakeView(client, id, onClient));
    sent->SetStateSynchronization(2);
    received->SetStateSynchronization(2);
    // Which record type (reliable or unreliable) carried each state message.
    std::vector<std::pair<int, int>> kinds;
    // The filter is an observer: it leaves the datagram's bytes alone, and the waits below still
    // depend on them arriving. It is installed after joining, so the traffic of the handshake is
    // not looked at.
    server.GetPeer().SetSendFilter(
        [&kinds](std::vector<uint8_t>& datagram)
        {
            std::vector<RakPeer::MessageRecord> records;
            // One datagram can hold several message records, so each is examined separately;
            // looking at the start of the datagram would miss the later ones.
            RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records);
            // A state message begins with the sender's time stamp.
            for (const RakPeer::MessageRecord& record : records)
            {
                const size_t at = kStateTimestampHeaderSize;
                // The length test has to come first, since it is what makes reading the message
                // type behind the time stamp valid. A record with exactly that many bytes has no
                // type and is passed over.
                if (record.length > at && record.message[0] == ID_TIMESTAMP &&
                    (record.message[at] == kInitialState || record.message[at] == kViewStateUpdate))
                    kinds.emplace_back(record.type, record.message[at]);
            }
            return 1;
        });
    onServer->SetLocalPosition(Vector3f(4, 4, 4));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return onClient->GetLocalPosition() == Vector3f(4, 4, 4); }));
    // A second movement is needed because the first may be delivered by the initial state alone.
    // After that state has been taken, the new position has to come in an update.
    onServer->SetLocalPosition(Vector3f(5, 5, 5));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return onClient->GetLocalPosition() == Vector3f(5, 5, 5); }));
    ASSERT_FALSE(kinds.empty());
    const int reliable = RakPeer::MessageRecord::kReliable, unreliable = RakPeer::MessageRecord::kUnreliable;
    EXPECT_EQ((std::pair<int, int>(reliable, kInitialState)), kinds.front());
    int updates = 0;
    for (const auto& [kind, message] : kinds)
    {
        // (A resent initial state is reliable too.)
        EXPECT_EQ(message == kInitialState ? reliable : unreliable, kind) << message;
        // The comparison adds 1 for each update and 0 otherwise. The check after the loop needs at
        // least one, or the loop could pass without having looked at an unreliable message.
        updates += message == kViewStateUpdate;
    }
    EXPECT_GT(updates, 0);
}

// Three rights are tried in turn: a client destroying another's object, a client destroying its
// own, and the server destroying a client's. Each step uses what the previous one left, so their
// order matters.
TEST_F(NetworkManagerTest, ADestroyReachesEveryPeerAndAClientDestroysOnlyWhatItOwns)
{
    // Objects go in the frame's delayed-call pass, as a script's destroy does.
    DelayedCallManager* calls = Produce<DelayedCallManager>();
    // The installed manager is remembered before it is replaced, because the context is global and
    // other tests use it too.
    Object* const installedCalls = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
    // Locals are destroyed in reverse order, so this guard, declared ahead of the managers, runs
    // after they are gone and they never outlive the delayed-call manager. Inside it the old
    // manager is put back before the temporary one is destroyed, so the context does not point at
    // a dead object.
    struct Restore
    {
        Object* installed;
        DelayedCallManager* calls;
        ~Restore()
        {
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, installed);
            DestroySingleObject(calls);
        }
    } restore{installedCalls, calls};
    const auto frame = [calls] { calls->Update(DelayedCallManager::kRunDynamicFrameRate); };

    EventRecordingManager server, a, b;
    StartServer(server);
    Join(a, server);
    Join(b, server);
    // Pumps the peers and runs frames until the condition holds.
    const auto PumpFramesUntil = [&](const std::function<bool()>& done)
    {
        // Receiving a destroy only queues it; the object goes when a frame runs. The frame
        // therefore runs before each test of the condition, otherwise a wait for an object to
        // vanish would not end.
        return PumpUntil({&server, &a, &b},
                         [&]
                         {
                             frame();
                             return done();
                         });
    };
    const NetworkViewID ofServer = server.AllocateViewID();
    const NetworkViewID ofA = a.AllocateViewID();
    const NetworkViewID ofB = b.AllocateViewID();
    ASSERT_EQ(a.GetPlayerID(), server.GetNetworkViewIDOwner(ofA));
    // Instance IDs are held here and not pointers, so it can still be asked whether an object
    // exists after it has been destroyed.
    struct Copies
    {
        int server, a, b;
    };
    const auto everywhere = [&](NetworkViewID id)
    { return Copies{NetworkedObject(server, id), NetworkedObject(a, id), NetworkedObject(b, id)}; };
    const Copies serverObject = everywhere(ofServer), aObject = everywhere(ofA), bObject = everywhere(ofB);

    // A client asking for another's object loses its own copy only: the server refuses the rest.
    {
        LogCapture log;
        // The local copy survives the call and goes in the next frame, which the two checks around
        // frame() pin down.
        a.DestroyDelayed(ofServer);
        EXPECT_TRUE(Exists(serverObject.a));
        frame();
        EXPECT_FALSE(Exists(serverObject.a));
        // Waiting for the refusal proves the server has dealt with the request. Checking the other
        // copies earlier would pass simply because the message had not arrived.
        ASSERT_TRUE(PumpFramesUntil([&] { return log.Text().find("who does not own it") != std::string::npos; }));
        EXPECT_TRUE(Exists(serverObject.server));
        EXPECT_TRUE(Exists(serverObject.b));
        // This refusal is logged at once, without pumping, so the client itself turns down a
        // request for another player's objects; the single-object request above was turned down by
        // the server.
        a.DestroyPlayerObjects(b.GetPlayerID());
        EXPECT_NE(std::string::npos, log.Text().find("A client can only destroy his own player objects"));
        EXPECT_TRUE(Exists(bObject.a));
    }
    // A client's own objects go on every peer, through the server.
    a.DestroyPlayerObjects(a.GetPlayerID());
    frame();
    EXPECT_FALSE(Exists(aObject.a));
    ASSERT_TRUE(PumpFramesUntil([&] { return !Exists(aObject.server) && !Exists(aObject.b); }));
    // The server may destroy any object; the player's other objects stay.
    server.DestroyPlayerObjects(b.GetPlayerID());
    frame();
    EXPECT_FALSE(Exists(bObject.server));
    ASSERT_TRUE(PumpFramesUntil([&] { return !Exists(bObject.a) && !Exists(bObject.b); }));
    EXPECT_TRUE(Exists(serverObject.server));
    EXPECT_TRUE(Exists(serverObject.b));
    {
        LogCapture log;
        // All of this player's objects went earlier, so there is nothing to delete and the call
        // logs that. The 1 at the end of the expected text is the player's ID, as it was the first
        // client to join.
        server.DestroyPlayerObjects(a.GetPlayerID());
        EXPECT_NE(std::string::npos, log.Text().find("No objects for the given player ID were deleted 1"));
        frame();
        // The identifier is still a valid number but no view on the server carries it now, so the
        // call ends in a log line and not in a request.
        server.DestroyDelayed(ofA);
        EXPECT_NE(std::string::npos, log.Text().find("associate network view was not found"));
    }
}

// Absence of state cannot be waited for, so a second view that stays in scope acts as the signal
// that a sending pass has taken place.
TEST_F(NetworkManagerTest, APlayerOutOfAViewsScopeGetsNoStateUntilItIsBackInScope)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    server.m_Sendrate = 1000;
    client.m_Sendrate = 1000;
    const NetworkViewID hiddenID{0, 1, NetworkViewID::kSceneID}, markerID{0, 2, NetworkViewID::kSceneID};
    Transform* hiddenOnServer = NewTransform();
    Transform* hiddenOnClient = NewTransform();
    Transform* markerOnServer = NewTransform();
    Transform* markerOnClient = NewTransform();
    // The order of these two calls matters: the hidden view must be registered before the marker
    // to come first in a pass, which the later check depends on.
    NetworkView* hidden = Keep(MakeView(server, hiddenID, hiddenOnServer));
    Keep(MakeView(server, markerID, markerOnServer));
    Keep(MakeView(client, hiddenID, hiddenOnClient));
    Keep(MakeView(client, markerID, markerOnClient));
    {
        LogCapture log;
        // Bad arguments change nothing: an unknown player gives false, and group 32, one past the
        // highest allowed, is refused with the old group 0 left in place.
        EXPECT_FALSE(hidden->SetPlayerScope(7, false));
        EXPECT_NE(std::string::npos, log.Text().find("Player index 7 not found when setting scope"));
        hidden->SetGroup(32);
        EXPECT_NE(std::string::npos, log.Text().find("Groups must be between 0 and 31."));
        EXPECT_EQ(0u, hidden->m_Group);
    }
    ASSERT_TRUE(hidden->SetPlayerScope(client.GetPlayerID(), false));

    // The hidden view comes first in each pass, so once the marker's state is there, the hidden one's
    // would have been too.
    hiddenOnServer->SetLocalPosition(Vector3f(1, 1, 1));
    markerOnServer->SetLocalPosition(Vector3f(2, 2, 2));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return markerOnClient->GetLocalPosition() == Vector3f(2, 2, 2); }));
    EXPECT_EQ(Vector3f(0, 0, 0), hiddenOnClient->GetLocalPosition());
    ASSERT_TRUE(hidden->SetPlayerScope(client.GetPlayerID(), true));
    // The server's transform has not moved since before the scope was restored, so coming back
    // into scope is enough on its own to have the current state sent.
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return hiddenOnClient->GetLocalPosition() == Vector3f(1, 1, 1); }));
}

// One view has to serve two players whose last known states differ, so what is sent to a returning
// player cannot be worked out from what the others already have.
TEST_F(NetworkManagerTest, APlayerBackInScopeGetsTheWholeStateNotChangesAgainstWhatItMissed)
{
    EventRecordingManager server, seen, hidden;
    StartServer(server);
    Join(seen, server);
    Join(hidden, server);
    server.m_Sendrate = 1000;
    const NetworkViewID id{0, 3, NetworkViewID::kSceneID};
    Transform* source = NewTransform();
    Transform* onSeen = NewTransform();
    Transform* onHidden = NewTransform();
    NetworkView* view = Keep(MakeView(server, id, source));
    Keep(MakeView(seen, id, onSeen));
    Keep(MakeView(hidden, id, onHidden));
    const std::vector<NetworkManager*> all = {&server, &seen, &hidden};
    source->SetLocalPosition(Vector3f(1, 1, 1));
    // This wait gives the soon-hidden player a known old state, 1,1,1, that differs from the later
    // one in x, y and z.
    ASSERT_TRUE(PumpUntil(all, [&] { return onHidden->GetLocalPosition() == Vector3f(1, 1, 1); }));

    // While one player is out of scope the others get the changes.
    ASSERT_TRUE(view->SetPlayerScope(hidden.GetPlayerID(), false));
    source->SetLocalPosition(Vector3f(2, 2, 2));
    ASSERT_TRUE(PumpUntil(all, [&] { return onSeen->GetLocalPosition() == Vector3f(2, 2, 2); }));
    // Back in scope, with only y changing now: an update against the others' state would leave x and z
    // at what this player had before.
    ASSERT_TRUE(view->SetPlayerScope(hidden.GetPlayerID(), true));
    // Against the others' 2,2,2 only y has changed. Laid over this player's old 1,1,1 such an
    // update would give 1,5,1, whereas the whole state gives 2,5,2.
    source->SetLocalPosition(Vector3f(2, 5, 2));
    ASSERT_TRUE(PumpUntil(all,
                          [&]
                          {
                              // For the returning player the wait looks at y alone. Wrong x or z
                              // values then show up in the exact comparison below, with the
                              // position printed, and not as a wait that ran out.
                              return onSeen->GetLocalPosition() == Vector3f(2, 5, 2) &&
                                     onHidden->GetLocalPosition().y == 5;
                          }));
    EXPECT_EQ(Vector3f(2, 5, 2), onHidden->GetLocalPosition());
}

TEST_F(NetworkManagerTest, AnInstantiatedPrefabAppearsOnEveryPeerWithItsOwnersViewIDs)
{
    // A listed prefab: a root with a network view and a child with another.
    GameObject& prefab = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    GameObject& turret = CreateGameObjectWithHideFlags("Turret", false, 0, "Transform", "NetworkView", nullptr);
    turret.QueryComponent<Transform>()->SetParent(prefab.QueryComponent<Transform>());
    m_NetworkedObjects.push_back(prefab.GetInstanceID());
    GameObject& unlisted = CreateGameObjectWithHideFlags("Rock", false, 0, "Transform", nullptr);
    m_NetworkedObjects.push_back(unlisted.GetInstanceID());
    const TavloGUID guid(1, 2, 3, 4);
    // The call names a prefab by its GUID and each peer turns that into a local prefab through
    // this table, so all three managers are given the same one.
    const std::map<TavloGUID, int> prefabs = {{guid, prefab.GetInstanceID()}};

    EventRecordingManager server, a, late;
    for (NetworkManager* manager : {&server, &a, &late})
        manager->SetAssetToPrefab(prefabs);
    {
        LogCapture log;
        // Both refusals return null: this one for want of a connection, the next because the
        // object is missing from the table. The first has to be tried before the server is
        // started.
        EXPECT_EQ(nullptr, a.Instantiate(prefab, Vector3f(), Quaternionf::identity(), 0));
        EXPECT_NE(std::string::npos, log.Text().find("Failed Network.Instantiate because we are not connected."));
    }
    StartServer(server);
    Join(a, server);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, a.Instantiate(unlisted, Vector3f(), Quaternionf::identity(), 0));
        EXPECT_NE(std::string::npos, log.Text().find("The object Rock must be a prefab in the project view."));
    }

    // The copy exists here at once; its views hold this player's identifiers, root first.
    Object* made = a.Instantiate(*prefab.QueryComponent<NetworkView>(), Vector3f(1, 2, 3), Quaternionf::identity(), 0);
    // Given a component, Instantiate returns the matching component of the copy and not its game
    // object, hence the cast to NetworkView.
    NetworkView* rootView = dynamic_cast<NetworkView*>(made);
    ASSERT_NE(nullptr, rootView);
    m_NetworkedObjects.push_back(rootView->GetGameObjectPtr()->GetInstanceID());
    const NetworkViewID rootID = rootView->GetViewID();
    // Identifiers are handed out in succession with the root first, so the child's is the root's
    // plus one. The peers must agree on this order for the child views to match up.
    const NetworkViewID childID{0, rootID.m_ID + 1, NetworkViewID::kAllocatedID};
    EXPECT_EQ(a.GetPlayerID(), server.GetNetworkViewIDOwner(rootID));
    EXPECT_EQ(rootView, a.ViewIDToNetworkView(rootID));
    EXPECT_NE(nullptr, a.ViewIDToNetworkView(childID));
    EXPECT_EQ(Vector3f(1, 2, 3), rootView->GetGameObjectPtr()->QueryComponent<Transform>()->GetLocalPosition());

    // The server makes its own copy and keeps the call for players who join later.
    const auto copyOn = [&](NetworkManager& manager) { return manager.ViewIDToNetworkView(rootID); };
    ASSERT_TRUE(PumpUntil({&server, &a}, [&] { return copyOn(server) != nullptr; }));
    m_NetworkedObjects.push_back(copyOn(server)->GetGameObjectPtr()->GetInstanceID());
    EXPECT_NE(nullptr, server.ViewIDToNetworkView(childID));
    EXPECT_EQ(Vector3f(1, 2, 3), copyOn(server)->GetGameObjectPtr()->QueryComponent<Transform>()->GetLocalPosition());
    Join(late, server);
    ASSERT_TRUE(PumpUntil({&server, &a, &late}, [&] { return copyOn(late) != nullptr; }));
    m_NetworkedObjects.push_back(copyOn(late)->GetGameObjectPtr()->GetInstanceID());
    EXPECT_NE(nullptr, late.ViewIDToNetworkView(childID));

    // A client may not create objects with identifiers it does not own.
    std::vector<uint8_t> forged;
    {
        BitstreamPacker out(forged);
        // The fields must be written in the order the receiver reads them: group, four GUID words,
        // one byte, position, rotation, identifier count, identifiers. Up to and including the
        // count that is 4 + 16 + 1 + 12 + 16 + 4 = 53 bytes, the size the malformed messages in
        // the last test are built around.
        uint32_t group = 0, count = 1;
        TavloGUID named = guid;
        uint8_t whole = 255;
        Vector3f position;
        Quaternionf rotation = Quaternionf::identity();
        // Apart from this identifier the message is well formed and names a listed prefab, so
        // ownership is the one ground left for refusing it.
        NetworkViewID serverOwned = server.AllocateViewID();
        out.Serialize(group);
        for (uint32_t& word : named.data)
            out.Serialize(word);
        out.Serialize(whole);
        out.Serialize(position, 0);
        out.Serialize(rotation, 0);
        out.Serialize(count);
        out.Serialize(serverOwned);
    }
    LogCapture log;
    Packet packet;
    // The sender's address decides which player the call is charged to. The packet is handed
    // straight to the server, with no network in between.
    packet.systemAddress = a.GetPeer().GetInternalID();
    packet.data = RakPeer::MakeRPCMessage("__RPCNetworkInstantiate", forged.data(), forged.size(), nullptr);
    server.ProcessPacket(packet);
    EXPECT_NE(std::string::npos, log.Text().find("which it does not own"));
}

// The class is set up as deprecated and is still made as before.
TEST_F(NetworkManagerTest, TheNetworkViewTypeIsMarkedDeprecatedAndStillProduced)
{
    // 148 is the type ID of NetworkView, as the last check confirms. Transform serves as the
    // counter-example, so a query that called everything deprecated would fail.
    EXPECT_TRUE(Object::IsClassIDDeprecated(148));
    EXPECT_FALSE(Object::IsClassIDDeprecated(TypeOf<Transform>()->GetPersistentTypeID()));
    NetworkView* view = Keep(Produce<NetworkView>());
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(148, view->GetType()->GetPersistentTypeID());
}

// Cloning copies plain values as they are but must redirect references that point inside the
// cloned object.
TEST_F(NetworkManagerTest, ACopiedViewKeepsItsIdentifierModeAndObservesTheCopysOwnComponent)
{
    GameObject& go = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    m_NetworkedObjects.push_back(go.GetInstanceID());
    NetworkView* view = go.QueryComponent<NetworkView>();
    view->SetViewID({0, 7, NetworkViewID::kSceneID});
    view->SetStateSynchronization(2);
    view->SetObserved(go.QueryComponent<Transform>());

    GameObject* copy = dynamic_cast<GameObject*>(CloneObject(go));
    ASSERT_NE(nullptr, copy);
    m_NetworkedObjects.push_back(copy->GetInstanceID());
    const NetworkView* copied = copy->QueryComponent<NetworkView>();
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ((NetworkViewID{0, 7, NetworkViewID::kSceneID}), copied->GetViewID());
    EXPECT_EQ(2, copied->m_StateSynchronization);
    // Had the reference been copied unchanged, the clone's view would go on observing the
    // original's transform and send the wrong object's state.
    EXPECT_EQ(copy->QueryComponent<Transform>(), copied->GetObserved());
}

// The next number is worked out from the views present at the moment of the call and is not
// reserved, which is why 6 is expected again and again below.
TEST_F(NetworkManagerTest, SceneViewIDsAreNumberedAboveTheHighestAndDuplicatesOrZeroAreReplaced)
{
    NetworkManager manager;
    EXPECT_EQ((NetworkViewID{0, 1, NetworkViewID::kSceneID}), manager.AllocateSceneViewID());
    NetworkView* one = Keep(MakeView(manager, {0, 1, NetworkViewID::kSceneID}));
    Keep(MakeView(manager, {3, 2, NetworkViewID::kSceneID}));
    Keep(MakeView(manager, {0, 5, NetworkViewID::kSceneID}));
    Keep(MakeView(manager, {0, 90, NetworkViewID::kAllocatedID}));
    const NetworkViewID six{0, 6, NetworkViewID::kSceneID};
    // The scene views hold 1, 2 and 5, so the next is 6. The 90 is ignored because it is of the
    // allocated kind, and the gaps at 3 and 4 are not filled.
    EXPECT_EQ(six, manager.AllocateSceneViewID());
    NetworkView* fresh = Keep(MakeView(manager, {}));
    struct Case
    {
        NetworkViewID given;
        NetworkViewID expected;
        bool fixed;
    };
    const NetworkViewID seven{0, 7, NetworkViewID::kSceneID};
    // 7 is free and of the scene kind, so it is kept without a log line. The other three are
    // replaced by 6: 1 is already taken by another view, 0 means unassigned, and the last is of
    // the allocated kind.
    for (const Case& c : std::vector<Case>{{seven, seven, false},
                                           {{0, 1, NetworkViewID::kSceneID}, six, true},
                                           {{0, 0, NetworkViewID::kSceneID}, six, true},
                                           {{0, 7, NetworkViewID::kAllocatedID}, six, true}})
    {
        LogCapture log;
        EXPECT_EQ(c.expected, manager.ValidateSceneViewID(*fresh, c.given)) << c.given.ToString();
        EXPECT_EQ(c.fixed, log.Text().find("Fixing invalid scene view ID") != std::string::npos);
    }
    // A view's own identifier is not a duplicate of itself.
    EXPECT_EQ(one->GetViewID(), manager.ValidateSceneViewID(*one, one->GetViewID()));

    // Loaded from a scene, a scene identifier takes the game's level prefix; a new view outside play
    // is numbered, and while playing nothing is numbered.
    manager.m_LevelPrefix = 4;
    fresh->SetViewID({0, 9, NetworkViewID::kSceneID});
    // Loading changes the prefix and leaves the number: 0,9 becomes 4,9.
    fresh->AwakeFromLoad(1);
    EXPECT_EQ((NetworkViewID{4, 9, NetworkViewID::kSceneID}), fresh->GetViewID());
    NetworkView* added = Keep(MakeView(manager, {}));
    added->SetupSceneViewID();
    EXPECT_EQ(NetworkViewID(), added->GetViewID());
    // The playing flag is global, so it is cleared for this one call and set again straight away,
    // before a check can fail.
    SetIsWorldPlaying(false);
    added->SetupSceneViewID();
    SetIsWorldPlaying(true);
    // The highest number in use is the 9 of the view that now has prefix 4, so numbering looks
    // across prefixes. The new identifier itself gets prefix 0, not the manager's current 4.
    EXPECT_EQ((NetworkViewID{0, 10, NetworkViewID::kSceneID}), added->GetViewID());
}

// Hand-made packets are given directly to a connected server and client. Each has to yield its own
// error, and the connection must still work after the last one.
TEST_F(NetworkManagerTest, EngineMessagesThatLieAboutTheirContentsAreRefusedUnderAnAllocationCeiling)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const NetworkViewID sceneID{0, 1, NetworkViewID::kSceneID};
    Keep(MakeView(server, sceneID));
    Keep(MakeView(client, sceneID, NewTransform()));
    const SystemAddress fromServer = client.GetServerAddress();
    const SystemAddress fromClient = client.GetPeer().GetInternalID();
    // Without a known player behind this address the server could reject the packets for their
    // sender, and the contents would go untested.
    ASSERT_NE(nullptr, server.GetPlayerEntry(fromClient));

    // An instantiation that claims a billion identifiers and carries one.
    std::vector<uint8_t> lyingCount(53 + 12, 0);
    // The count sits at offset 49, low byte first: 00 CA 9A 3B is 0x3B9ACA00, or 1,000,000,000.
    // The 12 bytes behind the 53 are room for a single identifier.
    lyingCount[49] = 0x00;
    lyingCount[50] = 0xCA;
    lyingCount[51] = 0x9A;
    lyingCount[52] = 0x3B;
    // The RPC wrapper is built correctly, so the message gets as far as the named handler and it
    // is the block inside that is at fault.
    const auto rpc = [](const char* name, std::vector<uint8_t> block)
    { return RakPeer::MakeRPCMessage(name, block.data(), block.size(), nullptr); };
    struct Case
    {
        bool toServer;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Sizes decide many of these. A destroy request is one 12-byte identifier, so 6 bytes are too
    // few and 13 too many. An instantiation without identifiers is exactly 53 bytes, so 40 and 54
    // are broken. A batch index needs 4 bytes: 2 fail on the client, while the full 4 are still
    // refused by the server.
    const std::vector<Case> cases = {
        {false, {kViewStateUpdate, 0}, "Ignored a state update too short to name its view"},
        {false, {kViewStateUpdate, 0xC0, 0}, "Ignored a state update too short to name its view"},
        // Scene view 1 (compact 00 04): an update before any initial state, an initial state cut short.
        {false, {kViewStateUpdate, 0x00, 0x04, 0x80}, "but no initial state has ever been sent. Ignoring message."},
        {false, {kInitialState, 0x00, 0x04, 0xFF, 0xFF}, "was cut short"},
        {true, {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, kInitialState, 1}, "Ignored a state update too short"},
        {true, {ID_RPC, 0, 200, 'H'}, "RPC name runs past the end of the message"},
        {true, rpc("Hit", {1, 2}), "Ignored RPC 'Hit' too short to name its view"},
        // Scene view 1, mode 3 (011), relay bit 1, and 12 bits where the target player needs 32.
        {true, rpc("Hit", {0x00, 0x04, 0x70, 0x01}), "Ignored a broken relayed RPC 'Hit'"},
        {false, rpc("__RPCReceiveViewIDBatch", {1, 0}), "Failed receiving RPC batch index"},
        {true, rpc("__RPCReceiveViewIDBatch", {1, 0, 0, 0}), "Failed receiving RPC batch index"},
        {true, rpc("__RPCNetworkDestroy", {0, 0, 0, 0, 1, 0}), "Ignored a broken destroy request from"},
        {false, rpc("__RPCNetworkDestroy", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9}),
         "Ignored a broken destroy request from"},
        {true, rpc("__RPCNetworkInstantiate", std::vector<uint8_t>(53, 0)), "Network.Instantiate on the receiving"},
        {true, rpc("__RPCNetworkInstantiate", std::vector<uint8_t>(40, 0)), "Ignored a broken Network.Instantiate"},
        {true, rpc("__RPCNetworkInstantiate", std::vector<uint8_t>(54, 0)), "Ignored a broken Network.Instantiate"},
        {false, rpc("__RPCNetworkInstantiate", lyingCount), "Ignored a broken Network.Instantiate"},
        {true, {kRemoveBufferedRPCs, 1, 2}, "Ignored a broken request to remove buffered calls"},
        {false, {kRequestClientInit, 1, 0, 0, 0}, "Unhandled message 131 from"},
        {true, {200, 1, 2, 3}, "Unhandled message 200 from"},
    };
    // The ceiling is 64 MiB. A billion identifiers of 12 bytes would need about 12 GB, so a
    // handler that reserved memory for the claimed count before comparing it with the bytes
    // present would fail here.
    const int result =
        RunUnderAddressSpaceCeiling(64u << 20,
                                    [&]
                                    {
                                        // The outcome is returned as a number: 0 for success, the
                                        // case's position counted from 1, or 100, which is above
                                        // the number of cases, when the session itself was harmed.
                                        int index = 1;
                                        for (const Case& c : cases)
                                        {
                                            // A new capture for each case keeps an earlier message
                                            // from satisfying a later one, which matters because
                                            // several cases expect the same text.
                                            LogCapture log;
                                            Packet packet;
                                            packet.systemAddress = c.toServer ? fromClient : fromServer;
                                            packet.data = c.bytes;
                                            (c.toServer ? server : client).ProcessPacket(packet);
                                            if (log.Text().find(c.error) == std::string::npos)
                                                return index;
                                            ++index;
                                        }
                                        // Nothing of it took: the client keeps its player and its identifiers.
                                        if (!client.IsClient() || client.GetPlayerID() != 1 ||
                                            client.AllocateViewID().m_ID == 0 || server.GetConnectionCount() != 1)
                                            return 100;
                                        return 0;
                                    });
    // -1 means the ceiling could not be put in place, so the cases prove nothing about allocation
    // and the test is skipped, not failed.
    if (result == -1)
        GTEST_SKIP() << "the address-space ceiling could not be set";
    EXPECT_EQ(0, result) << "case " << result << " did not give its error";
}
} // namespace legacynettests
