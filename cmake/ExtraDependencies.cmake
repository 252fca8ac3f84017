# Libraries that particular test or benchmark programs need beyond the engine (comparison peers,
# reference implementations). Guard each with if(TARGET ...) so a missing program is no error.

# LZMA SDK: decoder into the engine, encoder for the compression tests and benchmark.
include(${CMAKE_SOURCE_DIR}/cmake/LzmaSdk.cmake)
if(TARGET RuntimeCoreTests)
  target_link_libraries(RuntimeCoreTests PRIVATE LzmaSdkEncoder PkgConfig::LZ4)
endif()
# Archive fixtures of the test support library: LZ4 and LZMA encoded by the libraries themselves.
if(TARGET TestSupport)
  target_link_libraries(TestSupport PUBLIC LzmaSdkEncoder PkgConfig::LZ4)
endif()
if(TARGET Decompress)
  target_link_libraries(Decompress PRIVATE LzmaSdkEncoder PkgConfig::LZ4)
endif()

# The block-compression tests bound the compressor's error by libsquish's range fit.
if(TARGET RuntimeTexturesTests)
  target_link_libraries(RuntimeTexturesTests PRIVATE squish)
endif()

# Unicode peers: glibc's iconv needs nothing; ICU's converter comes from libicu-dev.
pkg_check_modules(ICU_UC IMPORTED_TARGET icu-uc)
if(TARGET Unicode AND TARGET PkgConfig::ICU_UC)
  target_link_libraries(Unicode PRIVATE PkgConfig::ICU_UC)
endif()

# Hash peers: the reference MurmurHash3 (for the core tests and the hash benchmark) and XXH3.
pkg_check_modules(MURMURHASH IMPORTED_TARGET libmurmurhash)
pkg_check_modules(XXHASH IMPORTED_TARGET libxxhash)
if(TARGET RuntimeCoreTests AND TARGET PkgConfig::MURMURHASH)
  target_link_libraries(RuntimeCoreTests PRIVATE PkgConfig::MURMURHASH ZLIB::ZLIB)
  target_compile_definitions(RuntimeCoreTests PRIVATE HAVE_REFERENCE_MURMURHASH3=1)
endif()
if(TARGET Hashes AND TARGET PkgConfig::MURMURHASH AND TARGET PkgConfig::XXHASH)
  target_link_libraries(Hashes PRIVATE PkgConfig::MURMURHASH PkgConfig::XXHASH ZLIB::ZLIB)
endif()
# The message benchmark hashes method names beside XXH3.
if(TARGET SendMessage AND TARGET PkgConfig::XXHASH)
  target_link_libraries(SendMessage PRIVATE PkgConfig::XXHASH)
  target_compile_definitions(SendMessage PRIVATE HAVE_XXHASH=1)
endif()

# Math peers: Eigen and glm doing the same matrix and point products (header-only).
find_package(Eigen3 3.3 QUIET NO_MODULE)
find_package(glm QUIET)
if(TARGET Math AND TARGET Eigen3::Eigen AND TARGET glm::glm)
  target_link_libraries(Math PRIVATE Eigen3::Eigen glm::glm)
  target_compile_definitions(Math PRIVATE HAVE_MATH_PEERS=1)
endif()
# The GI bounce peer: Eigen's sparse matrix times the same light.
if(TARGET GISolve AND TARGET Eigen3::Eigen)
  target_link_libraries(GISolve PRIVATE Eigen3::Eigen)
  target_compile_definitions(GISolve PRIVATE HAVE_GISOLVE_PEER=1)
endif()

# Mesh compression benchmark peers: meshoptimizer's vertex and index decoders and its stripper.
find_package(meshoptimizer CONFIG QUIET)
if(TARGET MeshCompression AND TARGET meshoptimizer::meshoptimizer)
  target_link_libraries(MeshCompression PRIVATE meshoptimizer::meshoptimizer)
  target_compile_definitions(MeshCompression PRIVATE HAVE_MESHOPTIMIZER=1)
endif()
# Vertex-welder benchmark peer: meshoptimizer's remap generation; the mesh tests judge the vertex-cache
# scheduler by its cache analysis.
foreach(target Weld RuntimeMeshesTests)
  if(TARGET ${target} AND TARGET meshoptimizer::meshoptimizer)
    target_link_libraries(${target} PRIVATE meshoptimizer::meshoptimizer)
    target_compile_definitions(${target} PRIVATE HAVE_MESHOPTIMIZER=1)
  endif()
endforeach()
# Skinning benchmark peer: the same blend as a glm loop (header-only).
if(TARGET Skinning AND TARGET glm::glm)
  target_link_libraries(Skinning PRIVATE glm::glm)
endif()

# Object lookup benchmark peer: absl::flat_hash_map.
find_package(absl CONFIG QUIET)
if(TARGET ObjectLookup AND TARGET absl::flat_hash_map)
  target_link_libraries(ObjectLookup PRIVATE absl::flat_hash_map)
  target_compile_definitions(ObjectLookup PRIVATE HAVE_ABSL_FLAT_HASH_MAP=1)
endif()
# Managed-call benchmark peer for the class-to-native-type table: absl::flat_hash_map.
if(TARGET ManagedCalls AND TARGET absl::flat_hash_map)
  target_link_libraries(ManagedCalls PRIVATE absl::flat_hash_map)
  target_compile_definitions(ManagedCalls PRIVATE HAVE_ABSL_FLAT_HASH_MAP=1)
endif()

# Material benchmark peer for setting one value by property id: absl::flat_hash_map.
if(TARGET MaterialPass AND TARGET absl::flat_hash_map)
  target_link_libraries(MaterialPass PRIVATE absl::flat_hash_map)
  target_compile_definitions(MaterialPass PRIVATE HAVE_ABSL_FLAT_HASH_MAP=1)
endif()

# Shader-globals benchmark peer for globals by property id: absl::flat_hash_map.
if(TARGET ShaderGlobals AND TARGET absl::flat_hash_map)
  target_link_libraries(ShaderGlobals PRIVATE absl::flat_hash_map)
  target_compile_definitions(ShaderGlobals PRIVATE HAVE_ABSL_FLAT_HASH_MAP=1)
endif()

# Script-field cache benchmark peer for the look-up by signature: absl::flat_hash_map.
if(TARGET ScriptFieldCache AND TARGET absl::flat_hash_map)
  target_link_libraries(ScriptFieldCache PRIVATE absl::flat_hash_map)
  target_compile_definitions(ScriptFieldCache PRIVATE HAVE_ABSL_FLAT_HASH_MAP=1)
endif()

# String formatting peer: fmt::format_to beside the engine's Format.
find_package(fmt QUIET)
if(TARGET Strings AND TARGET fmt::fmt)
  target_link_libraries(Strings PRIVATE fmt::fmt)
  target_compile_definitions(Strings PRIVATE HAVE_FMT=1)
endif()

# Job system peer: TBB's parallel_for and task groups for Benchmarks/Jobs.
find_package(TBB QUIET CONFIG)
if(TARGET Jobs AND TARGET TBB::tbb)
  target_link_libraries(Jobs PRIVATE TBB::tbb)
endif()
# Geometry-job peer: empty tasks of a TBB task group.
if(TARGET GeometryJobs AND TARGET TBB::tbb)
  target_link_libraries(GeometryJobs PRIVATE TBB::tbb)
endif()
# Node extraction peer: the same preparation under TBB's parallel_for.
if(TARGET RenderNodeExtraction AND TARGET TBB::tbb)
  target_link_libraries(RenderNodeExtraction PRIVATE TBB::tbb)
endif()
# Property-name peers: finds in TBB's concurrent_hash_map, and zlib's crc32 for the name hash.
if(TARGET PropertyNames AND TARGET TBB::tbb)
  target_link_libraries(PropertyNames PRIVATE TBB::tbb ZLIB::ZLIB)
endif()
# Scene-culling peer: the same node tests and compaction under TBB's parallel_for.
if(TARGET SceneCulling AND TARGET TBB::tbb)
  target_link_libraries(SceneCulling PRIVATE TBB::tbb)
endif()
# Culling-group peer: the same sphere tests under TBB's parallel_for.
if(TARGET CullingGroupCull AND TARGET TBB::tbb)
  target_link_libraries(CullingGroupCull PRIVATE TBB::tbb)
endif()
# Crowd step peer: the same job stages under TBB's parallel_for.
if(TARGET CrowdUpdate AND TARGET TBB::tbb)
  target_link_libraries(CrowdUpdate PRIVATE TBB::tbb)
endif()
# Per-object light peer: the same lists and scoring under TBB's parallel_for.
if(TARGET PerObjectLights AND TARGET TBB::tbb)
  target_link_libraries(PerObjectLights PRIVATE TBB::tbb)
endif()

# Dynamic-library tests load the test library by its absolute path.
if(TARGET RuntimeCoreTests AND TARGET TestDylib)
  add_dependencies(RuntimeCoreTests TestDylib)
  target_compile_definitions(RuntimeCoreTests PRIVATE TAVLO_TEST_DYLIB_PATH="$<TARGET_FILE:TestDylib>")
endif()
# The runtime's native-library fall-back opens the test library by name from its folder.
if(TARGET RuntimeMonoTests AND TARGET TestDylib)
  add_dependencies(RuntimeMonoTests TestDylib)
endif()

# The plug-in loader's tests and benchmark load the test plug-ins from the build's Tests/Plugins.
foreach(target RuntimePlayerTests PlatformLinuxTests Plugins)
  if(TARGET ${target} AND TEST_PLUGIN_TARGETS)
    add_dependencies(${target} ${TEST_PLUGIN_TARGETS})
    target_compile_definitions(${target} PRIVATE TAVLO_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/Tests/Plugins")
  endif()
endforeach()

# Archive creator tests compare the archive CRC with zlib's crc32.
if(TARGET RuntimePersistenceTests AND TARGET ZLIB::ZLIB)
  target_link_libraries(RuntimePersistenceTests PRIVATE ZLIB::ZLIB)
endif()

# Archive and memory-file benchmarks: fixtures from the test-only archive writer, LZ4 and liblzma
# called directly as the peers (the converter's peers are the xz and lz4 programs).
foreach(bench ArchiveRead ArchiveCreate ArchiveConverter BundleLoad)
  if(TARGET ${bench})
    target_include_directories(${bench} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${bench} PRIVATE LzmaSdkEncoder PkgConfig::LZ4 PkgConfig::LZMA)
  endif()
endforeach()
foreach(bench ArchiveRead ArchiveConverter BundleLoad)
  if(TARGET ${bench})
    target_sources(${bench} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/ArchiveTestWriter.cpp)
  endif()
endforeach()

# The bundle-load benchmark's checksum peer is zlib's crc32.
if(TARGET BundleLoad)
  target_link_libraries(BundleLoad PRIVATE ZLIB::ZLIB)
endif()

# Bundle conversion benchmark: fixtures from the test-only archive writer, LZ4 called directly as
# the peer.
if(TARGET BundleConversion)
  target_include_directories(BundleConversion PRIVATE ${CMAKE_SOURCE_DIR})
  target_sources(BundleConversion PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/ArchiveTestWriter.cpp)
  target_link_libraries(BundleConversion PRIVATE LzmaSdkEncoder PkgConfig::LZ4)
endif()

# The streamed-feed benchmark writes its bundle archive with the test-only serialized-file and
# archive writers.
if(TARGET WebStreamFeed)
  target_include_directories(WebStreamFeed PRIVATE ${CMAKE_SOURCE_DIR})
  target_sources(WebStreamFeed PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/ArchiveTestWriter.cpp
    ${CMAKE_SOURCE_DIR}/Tests/Support/SerializedFileWriter.cpp)
  target_link_libraries(WebStreamFeed PRIVATE LzmaSdkEncoder PkgConfig::LZ4 PkgConfig::LZMA)
endif()

# Transform benchmark peer: glm matrices multiplied per level of a pointer hierarchy.
find_package(glm QUIET)
if(TARGET Transform AND TARGET glm::glm)
  target_link_libraries(Transform PRIVATE glm::glm)
  target_compile_definitions(Transform PRIVATE HAVE_GLM=1)
endif()

# The Linux shell's tests compile its objects, so they link what the shell links. The launcher
# tests copy the stand-in dialog plug-ins into their data folders.
# The cursor tests read the cursor the server shows through XFixes.
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
if(TARGET PlatformLinuxTests)
  target_link_libraries(PlatformLinuxTests PRIVATE LinuxShellDependencies PkgConfig::XFIXES)
  add_dependencies(PlatformLinuxTests TestVindral TestVindralNoWindow)
  target_compile_definitions(PlatformLinuxTests PRIVATE TAVLO_TEST_VINDRAL="$<TARGET_FILE:TestVindral>"
    TAVLO_TEST_VINDRAL_NO_WINDOW="$<TARGET_FILE:TestVindralNoWindow>")
  # The controller-mapping tests hand every built-in mapping to the published parser as a peer.
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
  if(SDL2_FOUND)
    target_link_libraries(PlatformLinuxTests PRIVATE PkgConfig::SDL2)
    target_compile_definitions(PlatformLinuxTests PRIVATE HAVE_SDL2=1)
  endif()
endif()

# The input-pump benchmark drives the shell's pump on its own X server and reads the joystick
# records from a pipe through the device seam.
if(TARGET InputPump AND TARGET LinuxShell)
  target_sources(InputPump PRIVATE $<TARGET_OBJECTS:LinuxShell>
    ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
  target_include_directories(InputPump PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(InputPump PRIVATE LinuxShellDependencies)
endif()

# Preference-file benchmark: the shell's store beside TinyXML's printer and parser and OpenSSL's
# Base64 blocks.
if(TARGET PlayerPrefs)
  target_sources(PlayerPrefs PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/XmlPreferenceStore.cpp)
  target_include_directories(PlayerPrefs PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(PlayerPrefs PRIVATE LinuxShellDependencies PkgConfig::CRYPTO)
endif()

# The player-window tests start their own X server with the shell tests' helper.
if(TARGET EndToEndTests)
  target_sources(EndToEndTests PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
  target_link_libraries(EndToEndTests PRIVATE PkgConfig::X11)
endif()

# The sample game's golden-image test runs the player on the data folder the build writes beside it,
# holds keys through the X server's test extension, reads the frames with libpng, and (asked to)
# rewrites the golden images in the source tree and the README's screenshot.
if(TARGET EndToEndTests)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  target_link_libraries(EndToEndTests PRIVATE PkgConfig::XTST PkgConfig::PNG)
  add_dependencies(EndToEndTests SampleGame)
  target_compile_definitions(EndToEndTests PRIVATE TAVLO_GOLDEN_FOLDER="${CMAKE_SOURCE_DIR}/Tests/Golden"
    TAVLO_SCREENSHOT_PATH="${CMAKE_SOURCE_DIR}/Documentation/Images/sample-game-frame-0060.png"
    TAVLO_GOLDEN_FAILURE_FOLDER="${CMAKE_BINARY_DIR}/Testing/GoldenImages")
endif()

# The downscaled-present benchmark drives the shell's screen manager on its own X server.
if(TARGET DownscaledPresent AND TARGET LinuxShell)
  target_sources(DownscaledPresent PRIVATE $<TARGET_OBJECTS:LinuxShell>
    ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
  target_include_directories(DownscaledPresent PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(DownscaledPresent PRIVATE LinuxShellDependencies)
endif()

# The GL state-cache and buffer benchmarks bring the GL wrapper up on their own X server.
foreach(bench GLStateCache GLBuffers)
  if(TARGET ${bench})
    target_sources(${bench} PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
    target_include_directories(${bench} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${bench} PRIVATE PkgConfig::X11)
  endif()
endforeach()

# So does the GL draw benchmark, with the whole GL device.
if(TARGET GLDraw)
  target_sources(GLDraw PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
  target_include_directories(GLDraw PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(GLDraw PRIVATE PkgConfig::X11)
endif()

# The compute-dispatch benchmark runs the GL device on its own X server too.
if(TARGET ComputeDispatch)
  target_sources(ComputeDispatch PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
  target_include_directories(ComputeDispatch PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(ComputeDispatch PRIVATE PkgConfig::X11)
endif()

# The joystick-poll benchmark drives the shell's joystick manager over the tests' fake udev.
if(TARGET JoystickPoll AND TARGET LinuxShell)
  target_sources(JoystickPoll PRIVATE $<TARGET_OBJECTS:LinuxShell>
    ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/FakeUdev.cpp)
  target_include_directories(JoystickPoll PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(JoystickPoll PRIVATE LinuxShellDependencies)
endif()

# Reference tessellator of the mesh tests: the same contours filled by GLU must cover the same area.
pkg_check_modules(GLU QUIET IMPORTED_TARGET glu)
if(TARGET RuntimeMeshesTests AND TARGET PkgConfig::GLU)
  target_link_libraries(RuntimeMeshesTests PRIVATE PkgConfig::GLU)
  target_compile_definitions(RuntimeMeshesTests PRIVATE HAVE_REFERENCE_GLU_TESSELLATOR=1)
endif()

# Colour and gradient benchmark peer: glm::mix over the gradient's keys.
find_package(glm QUIET)
if(TARGET ColorAndGradient AND TARGET glm::glm)
  target_link_libraries(ColorAndGradient PRIVATE glm::glm)
  target_compile_definitions(ColorAndGradient PRIVATE HAVE_GLM=1)
endif()

# The client-device benchmark runs the GL device on its own X server with the tests' stored copy shader.
if(TARGET GfxClient)
  target_sources(GfxClient PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp
    ${CMAKE_SOURCE_DIR}/Tests/Support/SampleSceneAssets.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/SkyAndFilterAssets.cpp)
  target_include_directories(GfxClient PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(GfxClient PRIVATE PkgConfig::X11)
endif()

# The blit benchmark runs the GL device on its own X server with the tests' stored copy shader.
if(TARGET Blit)
  target_sources(Blit PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp
    ${CMAKE_SOURCE_DIR}/Tests/Support/SampleSceneAssets.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/SkyAndFilterAssets.cpp)
  target_include_directories(Blit PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(Blit PRIVATE PkgConfig::X11)
endif()
# The VR eye flush benchmark runs the eye texture manager on the GL device of its own X server.
if(TARGET VREyeFlush)
  target_sources(VREyeFlush PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp
    ${CMAKE_SOURCE_DIR}/Tests/Support/SampleSceneAssets.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/SkyAndFilterAssets.cpp)
  target_include_directories(VREyeFlush PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(VREyeFlush PRIVATE PkgConfig::X11)
endif()

# The companion bridge's capture benchmark runs the GL device on its own X server.
if(TARGET OvrinCapture)
  target_sources(OvrinCapture PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Linux/Tests/XvfbServer.cpp)
  target_include_directories(OvrinCapture PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(OvrinCapture PRIVATE PkgConfig::X11)
endif()

# The audio kit's tests measure its resampled mix beside libsamplerate's linear converter.
if(TARGET KitsFMODTests)
  pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
  target_link_libraries(KitsFMODTests PRIVATE PkgConfig::SAMPLERATE)
endif()

# The headless game's audio test measures what the player played beside the same conversion.
if(TARGET EndToEndTests)
  pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
  target_link_libraries(EndToEndTests PRIVATE PkgConfig::SAMPLERATE)
endif()

# The audio effect host's tests and benchmark load the test audio plug-ins from the build's
# Tests/Plugins; the player's tests put one into a game's data folder.
foreach(target RuntimeAudioTests AudioEffectHost EndToEndTests)
  if(TARGET ${target})
    add_dependencies(${target} TestAudioPluginA TestAudioPluginB)
    target_compile_definitions(${target} PRIVATE TAVLO_TEST_AUDIO_PLUGIN_DIR="${CMAKE_BINARY_DIR}/Tests/Plugins")
  endif()
endforeach()

# Light probe cells made by CGAL's tetrahedralizer, and its point location as the interpolation peer.
if(TARGET TestProbeCells)
  foreach(user RuntimeLightingTests ProbeInterpolation ProxyVolumeBlend EndToEndTests)
    if(TARGET ${user})
      target_link_libraries(${user} PRIVATE TestProbeCells)
      target_compile_definitions(${user} PRIVATE HAVE_PROBE_CELLS=1)
    endif()
  endforeach()
endif()

# The companion-screen bridge's tests run its owner in a process of their own.
if(TARGET RuntimeInputTests AND TARGET TestOvrinOwner)
  target_compile_definitions(RuntimeInputTests PRIVATE TEST_OVRIN_OWNER_PATH="$<TARGET_FILE:TestOvrinOwner>")
  add_dependencies(RuntimeInputTests TestOvrinOwner)
endif()
if(TARGET EndToEndTests AND TARGET TestOvrinOwner)
  target_compile_definitions(EndToEndTests PRIVATE TEST_OVRIN_OWNER_PATH="$<TARGET_FILE:TestOvrinOwner>")
  add_dependencies(EndToEndTests TestOvrinOwner)
endif()
# The connection test's tests run the tester service in a process of their own.
if(TARGET RuntimeLegacyNetworkTests AND TARGET TestConnectionTester)
  target_compile_definitions(RuntimeLegacyNetworkTests PRIVATE TEST_CONNECTION_TESTER_PATH="$<TARGET_FILE:TestConnectionTester>")
  add_dependencies(RuntimeLegacyNetworkTests TestConnectionTester)
endif()
# The network manager's tests run the facilitator and the proxy server in processes of their own.
if(TARGET RuntimeLegacyNetworkTests AND TARGET TestFacilitator AND TARGET TestProxyServer)
  target_compile_definitions(RuntimeLegacyNetworkTests PRIVATE TEST_FACILITATOR_PATH="$<TARGET_FILE:TestFacilitator>"
    TEST_PROXY_SERVER_PATH="$<TARGET_FILE:TestProxyServer>")
  add_dependencies(RuntimeLegacyNetworkTests TestFacilitator TestProxyServer)
endif()
if(TARGET EndToEndTests AND TARGET TestFacilitator AND TARGET TestProxyServer)
  target_compile_definitions(EndToEndTests PRIVATE TEST_FACILITATOR_PATH="$<TARGET_FILE:TestFacilitator>"
    TEST_PROXY_SERVER_PATH="$<TARGET_FILE:TestProxyServer>")
  add_dependencies(EndToEndTests TestFacilitator TestProxyServer)
endif()
if(TARGET EndToEndTests AND TARGET TestConnectionTester)
  target_compile_definitions(EndToEndTests PRIVATE TEST_CONNECTION_TESTER_PATH="$<TARGET_FILE:TestConnectionTester>")
  add_dependencies(EndToEndTests TestConnectionTester)
endif()
# Binding-cache benchmark peer for the per-class field lists: absl::flat_hash_map.
if(TARGET BindingCache AND TARGET absl::flat_hash_map)
  target_link_libraries(BindingCache PRIVATE absl::flat_hash_map)
  target_compile_definitions(BindingCache PRIVATE HAVE_ABSL_FLAT_HASH_MAP=1)
endif()
