# Source collection and test programs follow the folder layout, so a new file needs no edit here.

# Every .cpp under the given folders except those in Tests/ folders.
function(engine_collect_sources out)
  set(result "")
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/Tests/")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Test programs that start no thread, neither in themselves nor in a program they run, and test
# sources none of whose tests starts one (cmake/SingleThreadedTestSources.cmake). The ThreadSanitizer
# build has nothing to find in them and leaves them out: it builds and runs only the other sources
# (a program left with none is not built there), and every program it builds carries the label
# "threads" (ctest -L threads). A source or program that is not listed is covered there. The dev
# build keeps both lists true: a listed test that starts a thread fails, names itself and says what
# to take off which list (Tests/Support/SingleThreadedGuard.cpp, in every test program).
set(ENGINE_SINGLE_THREADED_TEST_PROGRAMS KitsRakNetTests RuntimeInputTests)
include(${CMAKE_CURRENT_LIST_DIR}/SingleThreadedTestSources.cmake)
if(ENGINE_SANITIZE MATCHES "thread")
  set(ENGINE_THREADED_TESTS_ONLY ON)
endif()

# The test programs' own code is built for a quick compile and a usable debugger, not for speed: the
# engine that they call and the benchmarks stay optimised. At -O2 -g the test sources were more than
# half of the dev build; at -Og -g1 they compile in about 40 % of the time and still stop on the line.
# The sanitizer presets build everything at -Og -g1 already.
if(NOT ENGINE_SANITIZE)
  set(ENGINE_TEST_COMPILE_OPTIONS -Og -g1)
endif()
# Under the undefined-behaviour sanitizer the test code leaves out the null, alignment and dynamic
# type checks, which instrument every member access and call and cost the asan build's test sources
# 10-30 % of their compile; the engine that the tests call keeps every check. The test code is not
# optimised there at all: instrumented, it costs the asan build twice what the engine does, and -O0
# takes about a tenth off that (every check stays; the address sanitizer reports the same faults).
if(ENGINE_SANITIZE MATCHES "undefined")
  set(ENGINE_TEST_COMPILE_OPTIONS -O0 -fno-sanitize=null,alignment,vptr)
endif()

# Test sources compile in batches of this many, each batch one translation unit: a test source
# spends most of its compile time on what it shares with its neighbours (the test framework, the
# engine's headers and their inline code), which a batch compiles once. 1 compiles each alone.
set(ENGINE_TEST_BATCH_SIZE 8 CACHE STRING "Test sources compiled together as one translation unit")
# File-local helper names that the batches rename in each member (see engine_batch_sources).
set(ENGINE_TEST_BATCH_LOCAL_NAMES MakeScreen NativeOf Turn RotationDistance)
# Test sources whose file-local names (helpers and types in anonymous namespaces, statics) clash
# with a neighbour's in a batch, or that leave a macro or a using-directive to the sources after
# them; they compile alone. A "redefinition" or "conflicting declaration" in a TestBatches/ unit
# after a source was added is such a clash, and so is what tools/check-batches reports (the dev
# tests run it): list the source here (or give its helper a name of its own).
set(ENGINE_UNBATCHED_TEST_SOURCES
  Platform/Linux/Tests/StreamedTextureGLTests.cpp
  Runtime/Particles/Tests/ParticleComponentRecordTests.cpp
  Runtime/Persistence/FileSystem/Tests/FileUtilitiesTests.cpp
  Tests/EndToEnd/NavCarveGameTests.cpp
  Tests/EndToEnd/NavSurfaceGameTests.cpp
  Tests/EndToEnd/NavViewWindowedTests.cpp)

# Sources as batches: generated files under the build folder (<folder>/<name>/Batch<n>.cpp) that
# include up to <size> sources of one folder each, by their path under the tree's root, so that a
# batch is the same bytes in every clone and the compiler cache serves it to all of them. Batches
# follow the folders, so a new source moves only its own folder's batches. Sources listed in
# <unbatched> (paths under the root), C sources and sources with properties of their own compile
# alone. Each name listed in <local_names> is a file-local helper that several sources of a folder
# define for themselves: the batch renames it in each member (a macro around the member's
# #include), so that the members' helpers stay apart. No header may use such a name
# (tools/check-batches reports one that does).
function(engine_batch_sources folder name size unbatched local_names out)
  set(result "")
  set(batch "")
  set(batch_dir "")
  set(index 0)
  foreach(src ${ARGN} "")
    set(dir "")
    if(src)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      get_filename_component(dir ${rel} DIRECTORY)
    endif()
    list(LENGTH batch count)
    if(count GREATER 0 AND (NOT src OR NOT dir STREQUAL batch_dir OR count GREATER_EQUAL size))
      if(count EQUAL 1)
        list(APPEND result ${CMAKE_SOURCE_DIR}/${batch})
      else()
        set(content "// Generated by the build (cmake/EngineTargets.cmake): sources compiled as one unit.\n")
        set(position 0)
        foreach(member ${batch})
          foreach(local ${${local_names}})
            string(APPEND content "#define ${local} ${local}_${position}\n")
          endforeach()
          string(APPEND content "#include \"${member}\"\n")
          foreach(local ${${local_names}})
            string(APPEND content "#undef ${local}\n")
          endforeach()
          math(EXPR position "${position} + 1")
        endforeach()
        set(file ${CMAKE_BINARY_DIR}/${folder}/${name}/Batch${index}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
        # Every member is a main file of its own, so a type of its anonymous namespace in a class
        # of its own is no fault (GCC's warning; clang has none of that name).
        set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        list(APPEND result ${file})
        math(EXPR index "${index} + 1")
      endif()
      set(batch "")
    endif()
    if(NOT src)
      continue()
    endif()
    get_source_file_property(own_definitions ${src} COMPILE_DEFINITIONS)
    get_source_file_property(own_options ${src} COMPILE_OPTIONS)
    set(alone OFF)
    foreach(entry ${${unbatched}})
      # An entry ending in "/" names a folder whose sources all compile alone.
      if(entry STREQUAL rel OR (entry MATCHES "/$" AND rel MATCHES "^${entry}"))
        set(alone ON)
      endif()
    endforeach()
    if(size LESS_EQUAL 1 OR alone OR NOT src MATCHES "\\.cpp$" OR own_definitions OR own_options)
      list(APPEND result ${src})
    else()
      list(APPEND batch ${rel})
      set(batch_dir ${dir})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(engine_batch_test_sources name out)
  engine_batch_sources(TestBatches ${name} ${ENGINE_TEST_BATCH_SIZE} ENGINE_UNBATCHED_TEST_SOURCES
    ENGINE_TEST_BATCH_LOCAL_NAMES result ${ARGN})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The engine's sources compile in batches too: most of an engine file's compile time goes to the
# headers it shares with the other files of its folder. 1 compiles each alone.
set(ENGINE_SOURCE_BATCH_SIZE 8 CACHE STRING "Engine sources compiled together as one translation unit")
# Engine sources that compile alone: the memory manager, whose definitions differ between the asan
# and asan-alloc builds (the other batches stay the same objects in both), and sources whose
# file-local names clash with a neighbour's in a batch (a "redefinition" or "conflicting
# declaration" in a SourceBatches/ unit after a source was added; tools/check-batches finds the
# clashes that compile silently, such as two file-local overloads of one name). The bindings listed
# each define a file-local Add or Register, names too common in headers to rename in a batch, or a
# macro of a name that the batches rename.
set(ENGINE_UNBATCHED_SOURCES
  Runtime/Bindings/AsyncOperationBindings.cpp
  Runtime/Bindings/BillboardBindings.cpp
  Runtime/Bindings/ComponentBindings.cpp
  Runtime/Bindings/CullingGroupBindings.cpp
  Runtime/Bindings/DebugBindings.cpp
  Runtime/Bindings/DirectorPlayerBindings.cpp
  Runtime/Bindings/DynamicGIBindings.cpp
  Runtime/Bindings/GradientBindings.cpp
  Runtime/Bindings/LayerBindings.cpp
  Runtime/Bindings/LightmapBindings.cpp
  Runtime/Bindings/LineRendererBindings.cpp
  Runtime/Bindings/MonoBehaviourBindings.cpp
  Runtime/Bindings/PlayerPrefsBindings.cpp
  Runtime/Bindings/RandomBindings.cpp
  Runtime/Bindings/RectTransformBindings.cpp
  Runtime/Bindings/ResourcesBindings.cpp
  Runtime/Bindings/SceneBindings.cpp
  Runtime/Bindings/SpriteBindings.cpp
  Runtime/Bindings/WindZoneBindings.cpp
  Runtime/Cameras/DeferredLightPass.cpp
  Runtime/Cameras/DeferredReflections.cpp
  Runtime/Cameras/DeferredRenderLoop.cpp
  Runtime/Core/Hashing/MurmurHash.cpp
  Runtime/Core/Memory/MemoryManager.cpp
  Runtime/GfxDevice/GfxDeviceSetup.cpp
  Runtime/GfxDevice/TextureIdMap.cpp
  Runtime/GfxDevice/opengles/FrameBufferGLES.cpp
  Runtime/GfxDevice/opengles/GraphicsCapsGLES.cpp
  Runtime/GfxDevice/opengles/RenderSurfaceGLES.cpp
  Runtime/GfxDevice/opengles/TextureUploadGLES.cpp
  Runtime/Lighting/ForwardLights.cpp
  Runtime/Meshes/Geometry/AABBUtility.cpp
  Runtime/Meshes/Geometry/SpriteMeshGenerator.cpp
  Runtime/Meshes/Geometry/SpriteMeshSimplify.cpp
  Runtime/Mono/MonoStrings.cpp
  Runtime/Mono/ScriptComponentAddition.cpp
  Runtime/Mono/Serialization/SerializationCommands.cpp
  Runtime/Mono/Serialization/TransferField.cpp
  Runtime/Objects/GameObjectUtility.cpp
  Runtime/Objects/Transform.cpp
  Runtime/Objects/TransformSpatial.cpp
  Runtime/Persistence/Archive/ArchiveStorageCreator.cpp
  Runtime/Persistence/MemoryCacheReader.cpp
  Runtime/Persistence/SerializedFileMetadata.cpp
  Runtime/Persistence/Transfer/SafeBinaryRead.cpp
  Runtime/Player/AssetBundleManager.cpp
  Runtime/Player/Cache.cpp
  Runtime/Player/PlayerLoop.cpp
  Runtime/Renderers/CommandBufferExecution.cpp
  Runtime/Renderers/MeshRenderer.cpp
  Runtime/Renderers/Renderer.cpp
  Runtime/Renderers/RendererAnimationBinding.cpp
  Runtime/Renderers/RenderingCommandBuffer.cpp
  Runtime/Shaders/FastPropertyName.cpp
  Runtime/Telemetry/Connect/ScreenResolutionX11.cpp # Xlib's macros (Bool, None, Status) reach no neighbour
  Runtime/Textures/AsyncUploadManager.cpp
  Runtime/Textures/ImageConversion.cpp
  Runtime/Textures/SharedTextureData.cpp
  Runtime/Textures/Texture2DStreaming.cpp)

# The bindings' own helpers of one name in many of their sources: the managed object's native
# object (Self, NativeOf, StoreNative), property names and strings from the managed side, and the
# cast of a call into the table of calls (F_); the animation sources' hash of a transform's or a
# name's text (NameHash).
set(ENGINE_BATCH_LOCAL_NAMES Self NativeOf StoreNative NameOf ToEngineString F_ RunLightEvent NameHash)

function(engine_batch_engine_sources out)
  engine_batch_sources(SourceBatches EngineObjects ${ENGINE_SOURCE_BATCH_SIZE} ENGINE_UNBATCHED_SOURCES
    ENGINE_BATCH_LOCAL_NAMES result ${ARGN})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A test program takes the test framework's precompiled headers of Tests/Support (see there).
function(engine_use_test_framework_headers name)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_definitions(${name} PRIVATE ${ENGINE_TEST_FRAMEWORK_DEFINITIONS})
  target_precompile_headers(${name} REUSE_FROM TestFrameworkHeaders)
endfunction()

# The sanitizer builds run each test program whole, as one test: a sanitized process costs about a
# fifth of a second to start and to check for leaks at its end, which, paid by each of some three
# thousand tests, was half of their suites' time. The dev build keeps one test per test, so that
# ctest names each failure and can repeat a single test. A failing whole program names its failed
# tests at the end of its output; configure with -DENGINE_WHOLE_PROGRAM_TESTS=OFF for one test per
# test here too.
if(ENGINE_SANITIZE)
  set(whole_default ON)
else()
  set(whole_default OFF)
endif()
option(ENGINE_WHOLE_PROGRAM_TESTS "Run each test program as one test" ${whole_default})

# A whole program runs for minutes under a sanitizer, and a long one started last stretches the
# suite; ctest starts the costliest first. Without cost data of its own (a fresh clone) it goes by
# COST: for the longest programs, the seconds each took whole in a run of the sanitizer build on a
# loaded fifteen-core machine (a sharded program's parts each cost their share), and for the others
# their number of sources, which is smaller.
set(ENGINE_ADDRESS_SANITIZER_TEST_SECONDS
    EndToEndTests=2600 RuntimeBindingsTests=200 RuntimeAnimationTests=180 RuntimeGfxDeviceTests=156
    RuntimeMonoTests=123 RuntimeParticlesTests=123 RuntimePhysics2DTests=118 PlatformLinuxTests=110
    RuntimePhysicsTests=69 RuntimeTelemetryTests=57 RuntimeAudioTests=51 PlatformMacOSTests=42)
set(ENGINE_THREAD_SANITIZER_TEST_SECONDS
    EndToEndTests=3500 RuntimeGfxDeviceTests=518 RuntimeBindingsTests=348 RuntimePhysics2DTests=248
    RuntimeUITests=233 RuntimeMonoTests=220 RuntimeAnimationTests=215 RuntimeParticlesTests=177
    RuntimePhysicsTests=162 RuntimeNavigationTests=137 PlatformLinuxTests=135 RuntimePersistenceTests=106
    RuntimeTelemetryTests=94 RuntimePlayerTests=93 RuntimeTextTests=93)

# The longest whole programs run as several tests, each a shard of the program's tests (every n-th
# one, Tests/Support/TestMain.cpp), so that ctest runs their parts side by side: run whole, the
# end-to-end program alone took most of a sanitizer suite's time, and came near its time limit. Each
# part of it may run a player at a time, several hundred megabytes under the address sanitizer: more
# parts would fill a machine's memory.
set(ENGINE_WHOLE_PROGRAM_SHARDS EndToEndTests=6 RuntimeBindingsTests=3 RuntimeMonoTests=3 PlatformLinuxTests=3)

# The system allocator's record of live blocks hides their addresses from the leak checker only in
# a process that sets TAVLO_LEAK_CHECK_ENGINE_BLOCKS=1; without it no engine block is ever reported.
# The address-sanitizer build sets it for every test (and the players they start), so that a new
# leak fails its program, except for the programs below, which still report blocks at their exit:
# built-in textures, cached materials and meshes that a test (or the engine for it) made and no
# fixture destroys before the runtime restarts, and class globals made again by a restarted
# runtime. A program comes off the list when it runs clean.
set(ENGINE_LEAKS_ENGINE_BLOCKS_AT_EXIT
    RuntimeCamerasTests RuntimeLightingTests RuntimePlayerTests RuntimeRenderersTests RuntimeTerrainTests
    PlatformLinuxTests EndToEndTests)
set(ENGINE_LEAK_CHECK_ENGINE_BLOCKS "")
if(ENGINE_SANITIZE MATCHES "address" AND ENGINE_SYSTEM_ALLOCATOR)
  set(ENGINE_LEAK_CHECK_ENGINE_BLOCKS "TAVLO_LEAK_CHECK_ENGINE_BLOCKS=1")
endif()

# The tests of a program for ctest, with the program's labels and environment.
function(engine_register_tests name labels environment)
  if(ENGINE_LEAK_CHECK_ENGINE_BLOCKS AND NOT name IN_LIST ENGINE_LEAKS_ENGINE_BLOCKS_AT_EXIT)
    list(APPEND environment ${ENGINE_LEAK_CHECK_ENGINE_BLOCKS})
  endif()
  if(ENGINE_WHOLE_PROGRAM_TESTS)
    get_target_property(sources ${name} SOURCES)
    list(LENGTH sources cost)
    if(ENGINE_SANITIZE MATCHES "thread")
      set(seconds ${ENGINE_THREAD_SANITIZER_TEST_SECONDS})
    else()
      set(seconds ${ENGINE_ADDRESS_SANITIZER_TEST_SECONDS})
    endif()
    list(FILTER seconds INCLUDE REGEX "^${name}=")
    if(seconds)
      string(REPLACE "${name}=" "" cost "${seconds}")
    endif()
    set(shards ${ENGINE_WHOLE_PROGRAM_SHARDS})
    list(FILTER shards INCLUDE REGEX "^${name}=")
    if(shards)
      string(REPLACE "${name}=" "" shards "${shards}")
      math(EXPR last "${shards} - 1")
      math(EXPR cost "(${cost} + ${shards} - 1) / ${shards}")
      foreach(index RANGE ${last})
        set(shard_environment ${environment} TAVLO_TEST_SHARD_COUNT=${shards} TAVLO_TEST_SHARD_INDEX=${index})
        add_test(NAME ${name}.${index} COMMAND ${name})
        set_tests_properties(${name}.${index} PROPERTIES TIMEOUT 3600 COST ${cost} LABELS "${labels}"
          ENVIRONMENT "${shard_environment}")
      endforeach()
    else()
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES TIMEOUT 3600 COST ${cost} LABELS "${labels}")
      if(environment)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
      endif()
    endif()
  else()
    # A test's own limit wins over ctest's --timeout: keep it at tools/test's 300 s, so that a slow
    # sanitizer test on a two-core machine is not cut off sooner than a hang would be.
    set(properties TIMEOUT 300 LABELS "${labels}")
    if(environment)
      list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# The builds without a sanitizer link the guard of the lists above into every test program (the
# sanitizers intercept pthread_create themselves); engine_add_test_programs makes it.
function(engine_add_thread_start_guard name)
  if(NOT ENGINE_SANITIZE)
    target_link_libraries(${name} PRIVATE SingleThreadedGuard ${CMAKE_DL_LIBS})
  endif()
endfunction()

function(engine_make_thread_start_guard)
  if(ENGINE_SANITIZE)
    return()
  endif()
  # The lists reach the guard as a generated part of its source (rewritten only when they change).
  set(content "// Generated by the build (cmake/EngineTargets.cmake): what starts no thread.\n")
  get_property(folders GLOBAL PROPERTY ENGINE_SINGLE_THREADED_TEST_FOLDERS)
  foreach(folder ${folders})
    string(APPEND content "{\"${folder}\", \"ENGINE_SINGLE_THREADED_TEST_PROGRAMS\"},\n")
  endforeach()
  foreach(src ${ENGINE_SINGLE_THREADED_TEST_SOURCES})
    string(APPEND content "{\"${src}\", \"ENGINE_SINGLE_THREADED_TEST_SOURCES\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/SingleThreadedGuard/SingleThreadedTestSources.inc CONTENT "${content}")
  add_library(SingleThreadedGuard OBJECT ${CMAKE_SOURCE_DIR}/Tests/Support/SingleThreadedGuard.cpp)
  target_include_directories(SingleThreadedGuard PRIVATE ${CMAKE_BINARY_DIR}/SingleThreadedGuard)
  target_link_libraries(SingleThreadedGuard PRIVATE GTest::gtest)
  target_compile_options(SingleThreadedGuard PRIVATE ${ENGINE_TEST_COMPILE_OPTIONS})
endfunction()

# One test program per subsystem folder: the .cpp files of every Tests/ folder beneath it.
function(engine_add_test_program name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER found INCLUDE REGEX "/Tests/[^/]*\\.cpp$")
  if(NOT found)
    return()
  endif()
  set(labels threads)
  if(name IN_LIST ENGINE_SINGLE_THREADED_TEST_PROGRAMS)
    set(labels "")
    set_property(GLOBAL APPEND PROPERTY ENGINE_SINGLE_THREADED_TEST_FOLDERS ${dir}/)
  endif()
  if(ENGINE_THREADED_TESTS_ONLY)
    if(name IN_LIST ENGINE_SINGLE_THREADED_TEST_PROGRAMS)
      return()
    endif()
    set(kept "")
    foreach(src ${found})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      if(NOT rel IN_LIST ENGINE_SINGLE_THREADED_TEST_SOURCES)
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(found ${kept})
    if(NOT found)
      return()
    endif()
  endif()
  engine_batch_test_sources(${name} found ${found})
  add_executable(${name} ${found} ${ARGN})
  engine_add_thread_start_guard(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Tests)
  target_link_libraries(${name} PRIVATE TestSupport TavloEngine)
  target_compile_options(${name} PRIVATE ${ENGINE_TEST_COMPILE_OPTIONS})
  if(ENGINE_SYSTEM_ALLOCATOR)
    # The allocator tests ask which allocators the engine was built with.
    target_compile_definitions(${name} PRIVATE ENGINE_SYSTEM_ALLOCATOR=1)
  endif()
  engine_use_test_framework_headers(${name})
  engine_register_tests(${name} "${labels}" "TAVLO_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

function(engine_add_test_programs)
  include(GoogleTest)
  file(GLOB subsystems LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/Runtime/* ${CMAKE_SOURCE_DIR}/Kits/*)
  foreach(sub ${subsystems})
    if(IS_DIRECTORY ${sub})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${sub})
      string(REPLACE "/" "" name ${rel})
      engine_add_test_program(${name}Tests ${rel})
    endif()
  endforeach()
  if(TARGET LinuxShell)
    engine_add_test_program(PlatformLinuxTests Platform/Linux $<TARGET_OBJECTS:LinuxShell>)
  endif()
  if(TARGET MacShell)
    # The shell's Metal surfaces are the Metal device's: its tests run over the validating
    # stand-in of Metal that the device's tests use.
    engine_add_test_program(PlatformMacOSTests Platform/MacOS $<TARGET_OBJECTS:MacShell>
      ${CMAKE_SOURCE_DIR}/Runtime/GfxDevice/metal/Tests/MetalStandIn.cpp ${CMAKE_SOURCE_DIR}/Runtime/GfxDevice/metal/Tests/MetalStandInCompute.cpp)
  endif()
  # Cross-subsystem and end-to-end tests live directly in Tests/ (not in Tests/Support), and the
  # sample game's in Tests/EndToEnd/.
  file(GLOB e2e CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tests/*.cpp ${CMAKE_SOURCE_DIR}/Tests/EndToEnd/*.cpp)
  if(e2e)
    engine_batch_test_sources(EndToEndTests e2e ${e2e})
    add_executable(EndToEndTests ${e2e})
    set_target_properties(EndToEndTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Tests)
    target_link_libraries(EndToEndTests PRIVATE TestSupport TavloEngine)
    target_compile_options(EndToEndTests PRIVATE ${ENGINE_TEST_COMPILE_OPTIONS})
    if(ENGINE_SYSTEM_ALLOCATOR)
      target_compile_definitions(EndToEndTests PRIVATE ENGINE_SYSTEM_ALLOCATOR=1)
    endif()
    engine_use_test_framework_headers(EndToEndTests)
    engine_add_thread_start_guard(EndToEndTests)
    target_compile_definitions(EndToEndTests PRIVATE LUMBREL_PATH="$<TARGET_FILE:Lumbrel>")
    add_dependencies(EndToEndTests Lumbrel)
    # Variants of the sample game are written by its own writer.
    target_compile_definitions(EndToEndTests PRIVATE MAKE_SAMPLE_GAME_PATH="$<TARGET_FILE:MakeSampleGame>")
    add_dependencies(EndToEndTests MakeSampleGame)
    # A program whose tests each take a process of their own, run with a filter by these tests.
    if(TARGET RuntimeMonoTests)
      target_compile_definitions(EndToEndTests PRIVATE RUNTIME_MONO_TESTS_PATH="$<TARGET_FILE:RuntimeMonoTests>")
      add_dependencies(EndToEndTests RuntimeMonoTests)
    endif()
    # The player that these tests run starts threads.
    engine_register_tests(EndToEndTests threads "")
  endif()
  engine_make_thread_start_guard()
endfunction()

# The engine is one shared library for the test programs: without this, every call between its
# own functions (the allocation entry points, the allocators, the job queue) would go through the
# PLT and could never be inlined, as if another library might replace them at run time. Nothing
# replaces engine functions that way; the few weak defaults stay replaceable.
add_compile_options(-fno-semantic-interposition)

# Calls into shared libraries (the programs' calls into the engine library, the engine's into the
# C library) load their target from the GOT instead of jumping through a PLT stub: one indirect
# jump fewer on every allocation entry point. The sanitizer builds keep the default.
if(NOT ENGINE_SANITIZE)
  add_compile_options(-fno-plt)
endif()
