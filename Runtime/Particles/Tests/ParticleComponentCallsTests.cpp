// The particle system component's own script calls: start values and state, playback, particle
// arrays and custom data, emission, collision events and modes outside their tables.
#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"


// The older flat properties: the scalar of each start value (some mark the system), the start
// colour packed and clamped, the seed switching the automatic one off, values stored as given.
TEST_F(ParticleComponentCallsTest, FlatStartValuesAndStateRoundTrip)
{
    // The lambdas capture nothing, so they convert to plain function pointers, and they return a
    // reference into the live native system. The loop can therefore check where a setter wrote
    // without going back through the getter.
    const struct
    {
        const char* property;
        float value;
        float& (*field)(ParticleSystem&);
        // Whether the setter must raise settingsDirty. Start speed, start lifetime and gravity do;
        // the delay, size, rotation, playback speed and time are expected to leave it alone.
        bool invalidates;
    } floats[] = {
        {"startDelay", 0.5F, [](ParticleSystem& s) -> float& { return s.GetReadOnlyStateForWrite().startDelay.scalar; },
         false},
        {"startSpeed", 3.0F, [](ParticleSystem& s) -> float& { return s.GetInitialModule().startSpeed.scalar; }, true},
        {"startSize", 2.0F, [](ParticleSystem& s) -> float& { return s.GetInitialModule().startSize.scalar; }, false},
        {"startRotation", 1.0F, [](ParticleSystem& s) -> float& { return s.GetInitialModule().startRotation.scalar; },
         false},
        {"startLifetime", 4.0F, [](ParticleSystem& s) -> float& { return s.GetInitialModule().startLifetime.scalar; },
         true},
        {"gravityModifier", -1.0F,
         [](ParticleSystem& s) -> float& { return s.GetInitialModule().gravityModifier.scalar; }, true},
        {"playbackSpeed", -2.0F,
         [](ParticleSystem& s) -> float& { return s.GetReadOnlyStateForWrite().simulationSpeed; }, false},
        {"time", 0.75F, [](ParticleSystem& s) -> float& { return s.GetStateForWrite().t; }, false},
    };
    for (const auto& row : floats)
    {
        SCOPED_TRACE(row.property);
        // Lowered again for each row. Otherwise the flag raised by startSpeed would still be up
        // when startSize, which must not raise it, is checked.
        m_System->GetStateForWrite().settingsDirty = false;
        // Arguments go to the script call by address as non-const pointers, so the const table
        // entry is copied first.
        float value = row.value;
        ASSERT_EQ("", Call((std::string("set_") + row.property).c_str(), {&value}).exception);
        EXPECT_EQ(row.value, row.field(*m_System));
        EXPECT_EQ(row.value, UnboxedResult<float>(Call((std::string("get_") + row.property).c_str())));
        EXPECT_EQ(row.invalidates, m_System->GetState().settingsDirty);
    }
    // A negative limit is stored as it stands, not raised to 0, and the getter hands the same -5
    // back.
    int budget = -5;
    ASSERT_EQ("", Call("set_maxParticles", {&budget}).exception);
    EXPECT_EQ(-5, UnboxedResult<int>(Call("get_maxParticles")));
    // Switched on first, so that finding it off afterwards proves that the seed setter did it.
    m_System->GetReadOnlyStateForWrite().autoRandomSeed = true;
    uint32_t seed = 42;
    ASSERT_EQ("", Call("set_randomSeed", {&seed}).exception);
    EXPECT_EQ(42u, m_System->GetReadOnlyState().randomSeed);
    EXPECT_FALSE(m_System->GetReadOnlyState().autoRandomSeed);
    // The channels lie on both sides of the valid range: 2 is held to 1 and gives 255, -1 is held
    // to 0, and 0.5 * 255 = 127.5 rounds to 128. Blue then reads back as 128/255, about 0.502, and
    // not as the 0.5 that was set.
    ColorRGBAf colour(2.0F, -1.0F, 0.5F, 1.0F), back;
    ASSERT_EQ("", Call("INTERNAL_set_startColor", {&colour}).exception);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), m_System->GetInitialModule().startColor.maxColor);
    ASSERT_EQ("", Call("INTERNAL_get_startColor", {&back}).exception);
    EXPECT_FLOAT_EQ(128.0F / 255.0F, back.b);
    Vector3f turn(0.1F, 0.2F, 0.3F), turned;
    ASSERT_EQ("", Call("INTERNAL_set_startRotation3D", {&turn}).exception);
    // The native check looks at the y axis, which has a curve of its own; the comparison of the
    // whole vector below covers x and z as well.
    EXPECT_EQ(0.2F, m_System->GetInitialModule().startRotationY.scalar);
    ASSERT_EQ("", Call("INTERNAL_get_startRotation3D", {&turned}).exception);
    EXPECT_EQ(turn, turned);
    // A system that is gone is a missing object.
    GameObject& other = CreateGameObject("Other", "Transform", "ParticleSystem", nullptr);
    // The wrapper has to be fetched while the component still exists. The managed object outlives
    // the destroyed native one, which is the state the next call must report as an exception
    // instead of reading freed memory.
    MonoObject* gone = Scripting::ScriptingWrapperFor(other.QueryComponent<ParticleSystem>());
    DestroyObjectHighLevel(&other);
    const std::string missing = CallEngineMember(m_EngineImage, "ParticleSystem", gone, "get_startSpeed").exception;
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
}

// The steps form one sequence on one system, each starting from the state the previous one left:
// simulated and paused, playing, paused, cleared, stopped. Moving a step changes what the later
// checks see.
TEST_F(ParticleComponentCallsTest, PlaybackCallsDriveTheSystem)
{
    // Ten per second over the one simulated second gives about ten particles; the tolerance of 1
    // below allows for one falling on the edge of the interval. Looping keeps the system's
    // duration from ending the emission early.
    m_System->GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    m_System->GetReadOnlyStateForWrite().looping = true;
    float t = 1.0F;
    // A managed bool crosses the call as a single byte, hence uint8_t for the two flags.
    uint8_t restart = 1, fixed = 0;
    ASSERT_EQ("", CallStatic("Internal_Simulate", {&t, &restart, &fixed}).exception);
    EXPECT_NEAR(10.0, double(m_System->GetParticleCount()), 1.0);
    EXPECT_TRUE(UnboxedResult<bool>(CallStatic("Internal_IsAlive")));
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_isPaused"))); // a simulated system is left paused
    ASSERT_EQ("", CallStatic("Internal_Play").exception);
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_isEmitting")));
    ASSERT_EQ("", CallStatic("Internal_Pause").exception);
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_isPaused")));
    ASSERT_EQ("", CallStatic("Internal_Clear").exception);
    EXPECT_EQ(0u, m_System->GetParticleCount());
    // The stop is told not to clear, but Internal_Clear has already removed the particles. Nothing
    // is left to live out its time, so the system is no longer alive straight after the stop.
    int clear = 0;
    ASSERT_EQ("", Call("Internal_Stop", {&clear}).exception);
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_isStopped")));
    EXPECT_FALSE(UnboxedResult<bool>(CallStatic("Internal_IsAlive")));
    for (int none : {0, -3})
    {
        ASSERT_EQ("", CallStatic("INTERNAL_CALL_Emit", {&none}).exception);
        EXPECT_EQ(0u, m_System->GetParticleCount());
    }
}

// Reading copies the smaller of the array length and the live count. Writing replaces the whole
// set of particles with the records that are alive among those asked for.
TEST_F(ParticleComponentCallsTest, ParticleArraysCopyAsManyAsFitAndDropTheDead)
{
    // With 25 live particles, the array of 10 is too short and the one of 50 is too long, so both
    // limits of the copy are met.
    EmitNow(25);
    struct Read
    {
        size_t length;
        int copied;
    };
    for (const Read& r : {Read{10, 10}, Read{50, 25}})
    {
        SCOPED_TRACE(r.length);
        MonoArray* array = Records(r.length);
        // A marker goes into each record's seed before the read. Records past the copied count
        // must still hold it, which shows that the call leaves the tail of a longer array
        // untouched.
        for (size_t i = 0; i < r.length; ++i)
            RecordsOf(array)[i].randomSeed = 0xABCD;
        EXPECT_EQ(r.copied, UnboxedResult<int>(CallStatic("GetParticles", {array})));
        EXPECT_EQ(m_System->GetParticles().Seeds()[0], RecordsOf(array)[0].randomSeed);
        for (size_t i = size_t(r.copied); i < r.length; ++i)
            EXPECT_EQ(0xABCDu, RecordsOf(array)[i].randomSeed) << i;
        // Compared with a tolerance because the particles hold the inverse of the start lifetime,
        // so the value comes back through a division.
        EXPECT_NEAR(5.0F, RecordsOf(array)[0].startLifetime, 1e-4F);
    }
    // A null array is answered with a count of 0 and not with an exception, unlike the null list
    // in the custom data calls.
    EXPECT_EQ(0, UnboxedResult<int>(CallStatic("GetParticles", {nullptr})));
    EXPECT_TRUE(m_System->GetParticles().UsesAxisOfRotation());

    // Six records, the second one dead (lifetime below 0).
    MonoArray* six = Records(6);
    for (size_t i = 0; i < 6; ++i)
    {
        ParticleSystemParticle& r = RecordsOf(six)[i];
        r.position = Vector3f(float(i), 0.0F, 0.0F);
        r.size = Vector3f(1.0F, 1.0F, 1.0F);
        r.startLifetime = 2.0F;
        r.lifetime = i == 1 ? -1.0F : 1.0F;
    }
    struct Write
    {
        int size;
        size_t live;
    };
    // A size of -1 means the whole array, and 9 is cut to its 6 records; both leave 5 without the
    // dead one. A size of 3 takes records 0 to 2, of which record 1 is dead, so 2 remain. A size
    // of 0 empties the system. The counts do not add up from row to row because each call replaces
    // what was there.
    for (const Write& w : {Write{-1, 5}, Write{9, 5}, Write{3, 2}, Write{0, 0}})
    {
        SCOPED_TRACE(w.size);
        int size = w.size;
        ASSERT_EQ("", CallStatic("SetParticles", {six, &size}).exception);
        EXPECT_EQ(w.live, m_System->GetParticleCount());
    }
    // Particles written by hand no longer follow from the module settings, so the system must be
    // marked as changed.
    EXPECT_TRUE(m_System->GetState().settingsDirty);
}

// Reading sizes the list to the number of live particles. Writing accepts a list shorter than that
// and fills the rest with zeros.
TEST_F(ParticleComponentCallsTest, CustomDataFollowsTheLiveCountAndChecksItsArguments)
{
    EmitNow(12);
    int stream = 0;
    EXPECT_EQ("NullReferenceException: customData is null",
              CallStatic("GetCustomParticleDataInternal", {nullptr, &stream}).exception);
    // The list starts empty with elements of 16 bytes, the four floats of a Vector4, so the read
    // further down has to grow it itself.
    MonoObject* list = NewManagedList("TavloEngine.Vector4, TavloEngine", 16, nullptr, 0);
    ASSERT_NE(nullptr, list);
    // The two indices just outside the valid 0 and 1. Reading and writing must refuse them with
    // the same text, index included.
    for (int bad : {2, -1})
    {
        const std::string text =
            std::string("IndexOutOfRangeException: streamIndex (") + std::to_string(bad) + ") is out of range (0-1)";
        EXPECT_EQ(text, CallStatic("GetCustomParticleDataInternal", {list, &bad}).exception);
        EXPECT_EQ(text, CallStatic("SetCustomParticleDataInternal", {list, &bad}).exception);
    }
    int one = 1;
    EXPECT_EQ(12, UnboxedResult<int>(CallStatic("GetCustomParticleDataInternal", {list, &one})));
    MonoArray* items = nullptr;
    int count = 0;
    ASSERT_TRUE(Scripting::GetListItems(list, items, count));
    ASSERT_EQ(12, count);
    const ParticleCustomData* values =
        static_cast<const ParticleCustomData*>(scripting_array_element_ptr(items, 0, sizeof(ParticleCustomData)));
    // Nothing has written to this stream yet, so the values copied out for the 12 particles are
    // zero.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0.0F, values[i].values[0] + values[i].values[3]) << i;
    // Two vectors for twelve particles. Particle 1 takes floats 4 to 7 of the array, so its last
    // component is 8, while particle 2 is the first one without an entry and reads 0.
    const float written[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MonoObject* two = NewManagedList("TavloEngine.Vector4, TavloEngine", 16, written, 2);
    ASSERT_EQ("", CallStatic("SetCustomParticleDataInternal", {two, &one}).exception);
    EXPECT_EQ(12u, m_System->GetParticles().CustomDataCount(1));
    EXPECT_EQ(8.0F, m_System->GetParticles().CustomData(1)[1].values[3]);
    EXPECT_EQ(0.0F, m_System->GetParticles().CustomData(1)[2].values[0]);
}

// With the emission rate at 0, the particles counted here come from the script calls alone, which
// is what makes the exact counts possible.
TEST_F(ParticleComponentCallsTest, EmittedRecordsTakeTheirValuesAndTheirFlaggedOnes)
{
    m_System->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    m_System->GetInitialModule().startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    ParticleSystemParticle one{};
    one.position = Vector3f(1.0F, 2.0F, 3.0F);
    one.size = Vector3f(0.5F, 0.5F, 0.5F);
    one.color = ColorRGBA32(0, 255, 0, 255);
    one.startLifetime = 2.0F;
    one.lifetime = 3.0F; // held to the start lifetime
    ASSERT_EQ("", CallStatic("Internal_EmitOld", {&one}).exception);
    ASSERT_EQ(1u, m_System->GetParticleCount());
    EXPECT_TRUE(m_System->IsPlaying());
    // The limit is written back into the caller's own record: a lifetime of 3 with a start
    // lifetime of 2 returns as 2.
    EXPECT_EQ(2.0F, one.lifetime);
    EXPECT_EQ(3.0F, m_System->GetParticles().Float(kParticlePositionZ)[0]);
    // Copied after the first call, so it differs from a record that was accepted in its lifetime
    // alone. A lifetime of exactly 0 already counts as dead and adds nothing.
    ParticleSystemParticle dead = one;
    dead.lifetime = 0.0F;
    ASSERT_EQ("", CallStatic("Internal_EmitOld", {&dead}).exception);
    EXPECT_EQ(1u, m_System->GetParticleCount());

    // Both the colour and the position are filled in, but the colour alone is flagged as set. The
    // position must be ignored and the rest must come from the start module.
    ParticleSystemEmitParams params{};
    params.particle.color = ColorRGBA32(0, 0, 255, 255);
    params.particle.position = Vector3f(9.0F, 0.0F, 0.0F);
    params.startColorSet = 1;
    int three = 3;
    ASSERT_EQ("", CallStatic("Internal_Emit", {&params, &three}).exception);
    // One particle from the first call plus three from this one. Index 3 is therefore the last of
    // the new ones.
    ASSERT_EQ(4u, m_System->GetParticleCount());
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), m_System->GetParticles().Colors()[3]);
    EXPECT_NE(9.0F, m_System->GetParticles().Float(kParticlePositionX)[3]); // not flagged: the module's
    // The lifetime was not flagged either, so it is the module's 5 seconds, recovered from the
    // stored inverse.
    EXPECT_NEAR(5.0F, 1.0F / m_System->GetParticles().Float(kParticleInvStartLifetime)[3], 1e-4F);

    // The record's current colour and size: its own, through the colour and size modules when on.
    ParticleSystemParticle record = one;
    ColorRGBA32 colour;
    ASSERT_EQ("", CallEngineMember(m_EngineImage, "ParticleSystem/Particle", nullptr, "INTERNAL_CALL_GetCurrentColor",
                                   {m_Wrapper, &record, &colour})
                      .exception);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), colour);
    // The size module has not been switched on yet, so the record's own 0.5 comes back unscaled.
    EXPECT_EQ(0.5F, UnboxedResult<float>(CallEngineMember(m_EngineImage, "ParticleSystem/Particle", nullptr,
                                                          "GetCurrentSize", {m_Wrapper, &record})));
    SizeModule& size = m_System->GetSizeModule();
    size.enabled = true;
    // A constant makes the factor independent of the particle's age. The size is 0.5 * 4 = 2, and
    // the one curve applies to the three axes alike.
    size.curve.minMaxState = kMMCScalar;
    size.curve.scalar = 4.0F;
    Vector3f size3D;
    ASSERT_EQ("", CallEngineMember(m_EngineImage, "ParticleSystem/Particle", nullptr, "INTERNAL_CALL_GetCurrentSize3D",
                                   {m_Wrapper, &record, &size3D})
                      .exception);
    EXPECT_EQ(Vector3f(2.0F, 2.0F, 2.0F), size3D);
}

// Emission and particles given through the script calls: the count a script passes is cut to the
// room left (a negative one emits nothing and leaves the system stopped), the shape places only
// particles without a position unless asked to, one particle into a full system still plays it,
// and particles set dead fire the death sub-emitter once each.
TEST_F(ParticleComponentCallsTest, ScriptEmissionAndSetParticlesKeepTheirRules)
{
    // The system must start out stopped and empty; otherwise the first two rows could not show
    // that emitting nothing leaves it stopped.
    m_System->Stop(kStopEmittingAndClear);
    m_System->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    m_System->GetInitialModule().maxNumParticles = 6;
    // A particle placed through this sphere does not end up at exactly y = 9, so an exact
    // comparison tells the given position from one the shape has changed.
    ShapeModule& shape = m_System->GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeSphere;
    shape.radius = 4.0F;
    const struct
    {
        int count;
        bool applyShape;
        size_t total;
        bool playing;
        bool atGiven;
    } emits[] = {{-1, false, 0, false, false},
                 {0, false, 0, false, false},
                 {2, false, 2, true, true},
                 {2, true, 4, true, false},
                 {INT_MAX, false, 6, true, true}};
    // The rows share one system and their totals build on each other, so their order matters: 0,
    // 0, 2, 4, and then INT_MAX is cut to the 2 places left under the limit of 6.
    for (const auto& e : emits)
    {
        SCOPED_TRACE(e.count);
        ParticleSystemEmitParams params{};
        params.particle.position = Vector3f(0.0F, 9.0F, 0.0F);
        params.positionSet = 1;
        params.applyShapeToPosition = e.applyShape;
        // The position check starts from here, because particles of earlier rows were placed under
        // another applyShape setting.
        const size_t before = m_System->GetParticleCount();
        int count = e.count;
        ASSERT_EQ("", CallStatic("Internal_Emit", {&params, &count}).exception);
        EXPECT_EQ(e.total, m_System->GetParticleCount());
        EXPECT_EQ(e.playing, m_System->IsPlaying());
        for (size_t i = before; i < m_System->GetParticleCount(); ++i)
            EXPECT_EQ(e.atGiven, m_System->GetParticles().Float(kParticlePositionY)[i] == 9.0F) << i;
    }
    // A stopped system holding its most.
    m_System->Stop(kStopEmittingAndClear);
    MonoArray* six = Records(6);
    for (size_t i = 0; i < 6; ++i)
    {
        ParticleSystemParticle& r = RecordsOf(six)[i];
        r.size = Vector3f(1, 1, 1);
        r.startLifetime = r.lifetime = 1.0F;
    }
    int sixCount = 6;
    ASSERT_EQ("", CallStatic("SetParticles", {six, &sixCount}).exception);
    ASSERT_FALSE(m_System->IsPlaying());
    ParticleSystemParticle one = RecordsOf(six)[0];
    ASSERT_EQ("", CallStatic("Internal_EmitOld", {&one}).exception);
    // No room is left, so the count stays at 6, yet the call still starts the system.
    EXPECT_EQ(6u, m_System->GetParticleCount());
    EXPECT_TRUE(m_System->IsPlaying());

    // Ten set, three of them dead: seven stay and a burst of two starts for each of the three.
    GameObject& deathObject = CreateGameObject("Death", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& death = *deathObject.QueryComponent<ParticleSystem>();
    // Stopped, emptied and given a rate of 0, so that the particles counted in it later can come
    // from the death bursts alone.
    death.Stop(kStopEmittingAndClear);
    death.GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    death.GetEmissionModule().data.burstCount = 1;
    // Equal minimum and maximum take the randomness out of the burst, so the total can be checked
    // exactly.
    death.GetEmissionModule().data.burstMinCount[0] = death.GetEmissionModule().data.burstMaxCount[0] = 2;
    // Raised from 6, or the ten records below would not fit.
    m_System->GetInitialModule().maxNumParticles = 100;
    m_System->GetSubModule().enabled = true;
    m_System->GetSubModule().AddSubEmitter(&death, kParticleSystemSubTypeDeath, 0);
    MonoArray* ten = Records(10);
    for (size_t i = 0; i < 10; ++i)
    {
        ParticleSystemParticle& r = RecordsOf(ten)[i];
        r.size = Vector3f(1, 1, 1);
        r.startLifetime = 2.0F;
        // Marks records 2, 5 and 8 as dead. Three deaths with two particles each make the 6
        // expected in the sub-emitter.
        r.lifetime = i % 3 == 2 ? -1.0F : 1.0F;
    }
    int all = -1;
    ASSERT_EQ("", CallStatic("SetParticles", {ten, &all}).exception);
    EXPECT_EQ(7u, m_System->GetParticleCount());
    EXPECT_EQ(6u, death.GetParticleCount());
    // The module still refers to the death system, so the entry is removed before that object is
    // destroyed.
    m_System->GetSubModule().subEmitters.clear();
    DestroyObjectHighLevel(&deathObject);
}


namespace
{
// Reads the private change counter of a managed List straight from the object's memory, at the
// offset the runtime reports for the field. Without such a field it returns -1 both times, so the
// check for exactly one step fails instead of passing by accident.
int ListVersion(MonoObject* list)
{
    MonoClassField* version = scripting_class_get_field_from_name(scripting_object_get_class(list), "_version");
    return version != nullptr
               ? *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + scripting_field_get_offset(version))
               : -1;
}
} // namespace

// Seven events on three bodies: the list holds the count of all of them, its array grows to exactly
// that, and the result counts the named game object's events, copied first.
TEST_F(ParticleComponentCallsTest, CollisionEventsFillTheListForEveryColliderAndCountTheObjects)
{
    GameObject* bodies[3] = {&CreateGameObject("A", "Transform", nullptr), &CreateGameObject("B", "Transform", nullptr),
                             &CreateGameObject("C", "Transform", nullptr)};
    CollisionEvents& events = m_System->GetParticles().collisionEvents;
    const int perBody[3] = {2, 3, 2};
    for (int b = 0; b < 3; ++b)
    {
        // The position holds the body's index in x and the event's index in y, and the collider
        // identifiers count up from the body's own. A copied record can thus be traced back to the
        // event it came from.
        const int body = bodies[b]->QueryComponent<Transform>()->GetInstanceID();
        for (int i = 0; i < perBody[b]; ++i)
            ASSERT_TRUE(
                events.Add({Vector3f(float(b), float(i), 0.0F), Vector3f(0, 1, 0), Vector3f::zero, body + i, body}));
    }
    // Sorted after the last event is added and before the first script call reads them.
    events.SortEvents();
    // These are static methods, so no object is given and the system's wrapper travels as the
    // first argument.
    const auto call = [this](const char* method, std::vector<void*> args)
    { return CallEngineMember(m_EngineImage, "ParticleSystemExtensionsImpl", nullptr, method, std::move(args)); };
    MonoObject* b = Scripting::ScriptingWrapperFor(bodies[1]);
    // A list of 2 has to grow, and to exactly 7 places; a list of 10 keeps its array and has its
    // count lowered to 7.
    for (int initial : {2, 10})
    {
        SCOPED_TRACE(initial);
        std::vector<MonoParticleCollisionEvent> seed(static_cast<size_t>(initial));
        MonoObject* list = NewManagedList("TavloEngine.ParticleCollisionEvent, TavloEngine",
                                          int(sizeof(MonoParticleCollisionEvent)), seed.data(), initial);
        ASSERT_NE(nullptr, list);
        const int version = ListVersion(list);
        const StaticCallResult got = call("GetCollisionEvents", {m_Wrapper, b, list});
        ASSERT_EQ("", got.exception);
        EXPECT_EQ(3, UnboxedResult<int>(got));
        MonoArray* items = nullptr;
        int count = 0;
        ASSERT_TRUE(Scripting::GetListItems(list, items, count));
        EXPECT_EQ(7, count);
        EXPECT_EQ(uint32_t(std::max(initial, 7)), scripting_array_length(items));
        // The counter must move by exactly one per call, because managed enumerators use it to
        // notice that the list changed under them.
        EXPECT_EQ(version + 1, ListVersion(list));
        const auto* copied = static_cast<const MonoParticleCollisionEvent*>(scripting_array_element_ptr(items, 0, 40));
        const int bodyB = bodies[1]->QueryComponent<Transform>()->GetInstanceID();
        // B was added second but is the object asked for, so its three events must lead the list,
        // in the order they were added.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(bodyB + i, copied[i].colliderInstanceID);
            EXPECT_EQ(1.0F, copied[i].intersection.x);
        }
    }
    // The total over the three bodies, not the count for one of them.
    EXPECT_EQ(7, UnboxedResult<int>(call("GetSafeCollisionEventSize", {m_Wrapper})));
    // A null list is refused before anything reads it, as is a missing game object.
    EXPECT_EQ(0u, call("GetCollisionEvents", {m_Wrapper, b, nullptr}).exception.rfind("ArgumentNullException", 0));
    MonoObject* list = NewManagedList("TavloEngine.ParticleCollisionEvent, TavloEngine", 40, nullptr, 0);
    EXPECT_EQ(0u, call("GetCollisionEvents", {m_Wrapper, nullptr, list}).exception.rfind("NullReferenceException", 0));
    EXPECT_EQ(0u, call("GetCollisionEvents", {nullptr, b, list}).exception.rfind("NullReferenceException", 0));
    int enter = TriggerEvents::kEnter;
    EXPECT_EQ(0u,
              call("GetTriggerParticles", {m_Wrapper, &enter, nullptr}).exception.rfind("ArgumentNullException", 0));
    int offset = 0, n = 1;
    EXPECT_EQ(0u, call("SetTriggerParticles", {m_Wrapper, &enter, nullptr, &offset, &n})
                      .exception.rfind("ArgumentNullException", 0));
    // A trigger type past the four lists has no particles.
    int type = 4;
    MonoObject* particles = NewManagedList("TavloEngine.ParticleSystem/Particle, TavloEngine",
                                           int(sizeof(ParticleSystemParticle)), nullptr, 0);
    ASSERT_NE(nullptr, particles);
    EXPECT_EQ(0, UnboxedResult<int>(call("GetTriggerParticles", {m_Wrapper, &type, particles})));

    // Identifiers back to objects: a transform is no collider but is a component; 0 is nothing.
    int transform = bodies[0]->QueryComponent<Transform>()->GetInstanceID(), none = 0;
    const auto resolve = [this](const char* method, int* id)
    { return CallEngineMember(m_EngineImage, "ParticleCollisionEvent", nullptr, method, {id}).value; };
    EXPECT_EQ(nullptr, resolve("InstanceIDToCollider", &transform));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(bodies[0]->QueryComponent<Transform>()),
              resolve("InstanceIDToColliderComponent", &transform));
    EXPECT_EQ(nullptr, resolve("InstanceIDToColliderComponent", &none));
    EXPECT_EQ(nullptr, resolve("InstanceIDToCollider", &none));
    // The events carry identifiers of the three bodies, so they are dropped before the bodies are
    // destroyed.
    events.Clear();
    for (GameObject* go : bodies)
        DestroyObjectHighLevel(go);
}

// A start value a script writes after Play: the system simulates as one given that value before
// Play, and, its particles no longer following from the settings alone, bounds them where they
// are (a system still taken as following from its settings bounds a slowed, shortened or
// ungravitated system by the new values and leaves the earlier, further particles outside).
TEST_F(ParticleComponentCallsTest, StartValuesWrittenAfterPlaySimulateAsIfGivenBeforePlay)
{
    // Each first value differs from what the setup below gives, so the write is a real change.
    // Each later value is smaller, so bounds worked out from it would be too tight for particles
    // already out.
    const struct
    {
        const char* property;
        float first, later;
    } rows[] = {{"startSpeed", 3.0F, 0.5F}, {"startLifetime", 4.0F, 0.5F}, {"gravityModifier", 1.0F, 0.0F}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.property);
        const std::string setter = std::string("set_") + row.property;
        GameObject& beforeObject = CreateGameObject("Before", "Transform", "ParticleSystem", nullptr);
        GameObject& afterObject = CreateGameObject("After", "Transform", "ParticleSystem", nullptr);
        ParticleSystem* systems[] = {beforeObject.QueryComponent<ParticleSystem>(),
                                     afterObject.QueryComponent<ParticleSystem>()};
        MonoObject* wrappers[] = {Scripting::ScriptingWrapperFor(systems[0]),
                                  Scripting::ScriptingWrapperFor(systems[1])};
        // Playback calls are static and take the wrapper as first argument, whereas the property
        // setters are instance calls on it; hence two helpers.
        const auto call = [&](int which, const char* method, std::vector<void*> rest = {})
        {
            rest.insert(rest.begin(), wrappers[which]);
            return CallEngineMember(m_EngineImage, "ParticleSystem", nullptr, method, std::move(rest)).exception;
        };
        const auto set = [&](int which, float value) {
            return CallEngineMember(m_EngineImage, "ParticleSystem", wrappers[which], setter.c_str(), {&value})
                .exception;
        };
        for (int which : {0, 1})
        {
            ParticleSystem& s = *systems[which];
            s.Stop(kStopEmittingAndClear);
            // The same fixed seed makes both systems draw the same random numbers, without which
            // their particles could not be compared bit by bit.
            s.GetReadOnlyStateForWrite().autoRandomSeed = false;
            s.GetReadOnlyStateForWrite().randomSeed = 77;
            s.GetReadOnlyStateForWrite().looping = true;
            s.GetEmissionModule().data.rateOverTime.scalar = 40.0F;
            s.GetInitialModule().startSpeed.scalar = 1.0F;
            s.GetInitialModule().startLifetime.scalar = 2.0F;
            s.GetInitialModule().gravityModifier.scalar = 0.0F;
        }
        // The first system takes the value before Play, the second right after it.
        ASSERT_EQ("", set(0, row.first));
        ASSERT_EQ("", call(0, "Internal_Play"));
        ASSERT_EQ("", call(1, "Internal_Play"));
        ASSERT_EQ("", set(1, row.first));
        // The same value written before Play leaves the first system able to derive its particles
        // from the settings; written while playing, it takes that ability from the second.
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(*systems[0]));
        EXPECT_FALSE(ParticleSystem::CheckSupportsProcedural(*systems[1]));
        float step = 0.05F;
        uint8_t restart = 0, fixed = 0;
        // Twenty steps of 0.05 make one second, about 40 particles at 40 per second. Restart stays
        // 0 so that the steps add up, and even the shortest start lifetime here, 2 seconds,
        // outlasts the run.
        for (int frame = 0; frame < 20; ++frame)
            for (int which : {0, 1})
                ASSERT_EQ("", call(which, "Internal_Simulate", {&step, &restart, &fixed}));
        const ParticleSystemParticles& a = systems[0]->GetParticles();
        const ParticleSystemParticles& b = systems[1]->GetParticles();
        ASSERT_GT(a.array_size(), 10u);
        ASSERT_EQ(a.array_size(), b.array_size());
        // Compared as raw memory, so even a difference in the last bit fails.
        for (int stream : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX,
                           kParticleVelocityY, kParticleVelocityZ})
            EXPECT_EQ(0, memcmp(a.Float(stream), b.Float(stream), a.array_size() * sizeof(float))) << stream;

        // A later write to the first system: its bounds still hold every particle it has.
        ASSERT_EQ("", set(0, row.later));
        EXPECT_FALSE(ParticleSystem::CheckSupportsProcedural(*systems[0]));
        // One more step after the write, so that the bounds are worked out under the new value
        // before they are read.
        ASSERT_EQ("", call(0, "Internal_Simulate", {&step, &restart, &fixed}));
        const ParticleSystemState& state = systems[0]->GetState();
        const float* pos[3] = {a.Float(kParticlePositionX), a.Float(kParticlePositionY), a.Float(kParticlePositionZ)};
        // Counts coordinates and not particles: one that is out on two axes adds 2.
        size_t outside = 0;
        for (size_t i = 0; i < a.array_size(); ++i)
            for (int c = 0; c < 3; ++c)
                outside += pos[c][i] < state.boundsMin[c] || pos[c][i] > state.boundsMax[c] ? 1 : 0;
        EXPECT_EQ(0u, outside) << a.array_size() << " particles";
        DestroyObjectHighLevel(&afterObject);
        DestroyObjectHighLevel(&beforeObject);
    }
}

// A curve or gradient mode outside its table is kept as given, in 16 bits, and read back so; what
// it draws is what the single-curve path and the random colour of the max gradient draw: the
// particles take the larger constant and colours of the max gradient.
TEST_F(ParticleComponentCallsTest, ModesOutsideTheirTablesAreKeptAndTakeTheFallbackPath)
{
    // The second parameter is a null pointer that only carries the type to delete. Clearing the
    // wrapper's pointer afterwards keeps the managed object from holding on to, or freeing again,
    // memory that is gone.
    const auto free = [](MonoObject* wrapper, auto* type)
    {
        using T = std::remove_pointer_t<decltype(type)>;
        if (wrapper == nullptr)
            return;
        delete GetNativeValue<T>(wrapper);
        SetNativeValue<T>(wrapper, nullptr);
    };
    const float times[] = {0.0F, 0.3F, 0.7F, 1.0F}, randoms[] = {0.0F, 0.5F, 0.9F, 1.0F};
    // The last value does not fit in 16 bits: 0x10007 keeps its low half and is stored as 7, which
    // is still outside the table. The value -1 survives the cut unchanged.
    for (const int mode : {-1, 4, 20, 0x10007})
    {
        SCOPED_TRACE(mode);
        const int16_t stored = int16_t(mode);
        // No curves are given, just the constants 0.5 and 2. The larger becomes the scale and each
        // constant a single key relative to it: 2 / 2 = 1 for the maximum and 0.5 / 2 = 0.25 for
        // the minimum.
        MonoMinMaxCurve record{mode, 0.0F, nullptr, nullptr, 0.5F, 2.0F};
        ASSERT_EQ("", ParticleModuleBindingsTest::Call("MainModule", "SetStartSizeX", m_Wrapper, {&record}).exception);
        const MinMaxCurve& size = m_System->GetInitialModule().startSize;
        EXPECT_EQ(stored, size.minMaxState);
        EXPECT_EQ(2.0F, size.scalar);
        ASSERT_EQ(1, size.maxCurve.GetKeyCount());
        ASSERT_EQ(1, size.minCurve.GetKeyCount());
        EXPECT_EQ(1.0F, size.maxCurve.GetKey(0).value);
        EXPECT_EQ(0.25F, size.minCurve.GetKey(0).value);

        MonoMinMaxCurve back{};
        ASSERT_EQ("", ParticleModuleBindingsTest::Call("MainModule", "GetStartSizeX", m_Wrapper, {&back}).exception);
        EXPECT_EQ(int(stored), back.mode);
        EXPECT_EQ(2.0F, back.curveMultiplier);
        ASSERT_NE(nullptr, back.curveMin);
        ASSERT_NE(nullptr, back.curveMax);
        EXPECT_EQ(0.25F, GetNativeValue<AnimationCurve>(back.curveMin)->GetKey(0).value);
        EXPECT_EQ(1.0F, GetNativeValue<AnimationCurve>(back.curveMax)->GetKey(0).value);
        // The getter made new native curves for these wrappers, so the test has to release them on
        // each pass.
        free(back.curveMin, static_cast<AnimationCurve*>(nullptr));
        free(back.curveMax, static_cast<AnimationCurve*>(nullptr));

        // Evaluated one by one and many at once, as the curve path evaluates the same curves.
        MinMaxCurve single = size;
        single.minMaxState = kMMCCurve;
        single.RebuildOptimizedCurves();
        float many[4] = {}, expected[4] = {};
        size.EvaluateMany(times, randoms, many, 4);
        single.EvaluateMany(times, randoms, expected, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(single.Evaluate(times[i], randoms[i]), size.Evaluate(times[i], randoms[i]));
            EXPECT_EQ(expected[i], many[i]);
            // The key of 1 times the scale of 2, whatever the time or random number. A result
            // between 0.5 and 2 would mean that the minimum had been mixed in.
            EXPECT_EQ(2.0F, many[i]);
        }
        // Emptied first, so that indices 0 to 5 are particles emitted under the mode being tested.
        m_System->Clear();
        EmitNow(6);
        const float* sizes = m_System->GetParticles().Float(kParticleSizeX);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(2.0F, sizes[i]) << i;
    }

    // Colours: the max gradient runs from red to blue; the min gradient is the default.
    Gradient redToBlue;
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0F}, {ColorRGBAf(0, 0, 1, 1), 1.0F}};
    redToBlue.SetColorKeys(keys, 2);
    for (const int mode : {-1, 5, 30, 0x10009})
    {
        SCOPED_TRACE(mode);
        const int16_t stored = int16_t(mode);
        // Both constant colours are green, a colour the gradient does not contain. Any green in
        // the emitted particles would show that the constants had been used.
        MonoMinMaxGradient record{
            mode, nullptr, NewNativeValueWrapper("Gradient", redToBlue), {0, 1, 0, 1}, {0, 1, 0, 1}};
        ASSERT_EQ("", ParticleModuleBindingsTest::Call("MainModule", "SetStartColor", m_Wrapper, {&record}).exception);
        // Released before the colours are evaluated, so the checks below also show that the system
        // holds its own copy of the gradient.
        free(record.gradientMax, static_cast<Gradient*>(nullptr));
        const MinMaxGradient& colour = m_System->GetInitialModule().startColor;
        EXPECT_EQ(stored, colour.minMaxState);
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), colour.maxGradient.Evaluate(1.0F));
        // No minimum gradient was given, so a default one takes its place and must evaluate like a
        // newly made Gradient.
        EXPECT_EQ(Gradient().Evaluate(0.5F), colour.minGradient.Evaluate(0.5F));

        MonoMinMaxGradient back{};
        ASSERT_EQ("", ParticleModuleBindingsTest::Call("MainModule", "GetStartColor", m_Wrapper, {&back}).exception);
        EXPECT_EQ(int(stored), back.mode);
        ASSERT_NE(nullptr, back.gradientMin);
        ASSERT_NE(nullptr, back.gradientMax);
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), GetNativeValue<Gradient>(back.gradientMax)->Evaluate(0.0F));
        free(back.gradientMin, static_cast<Gradient*>(nullptr));
        free(back.gradientMax, static_cast<Gradient*>(nullptr));

        // The reference is the same gradient pair under the known random colour mode, and both
        // must agree for the same time and random number.
        MinMaxGradient random = colour;
        random.minMaxState = kMMGRandomColor;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(random.Evaluate(times[i], randoms[i]), colour.Evaluate(times[i], randoms[i]));
        m_System->Clear();
        EmitNow(6);
        const ColorRGBA32* colours = m_System->GetParticles().Colors();
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(0, colours[i].g) << i;
            // Between red and blue one channel falls as the other rises, so they add up to 255; a
            // quarter of the way along they are about 191 and 64. Rounding each to a byte can
            // shift the sum by 1.
            EXPECT_NEAR(255, colours[i].r + colours[i].b, 1) << i;
            EXPECT_EQ(255, colours[i].a) << i;
        }
    }
}
