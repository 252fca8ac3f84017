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

# Test programs that start no thread, neither in themselves nor in a program they run. Every other
# test program carries the label "threads", and the ThreadSanitizer build builds and runs only those
# (ctest -L threads): it has nothing to find in a single-threaded program. A program that begins to
# start threads must leave this list: its tests then fail, naming the tests that started one.
set(ENGINE_SINGLE_THREADED_TEST_PROGRAMS RuntimeAudioTests RuntimeInputTests RuntimeWebTests)
if(ENGINE_SANITIZE MATCHES "thread")
  set(ENGINE_THREADED_TESTS_ONLY ON)
endif()

# One test program per subsystem folder: the .cpp files of every Tests/ folder beneath it.
function(engine_add_test_program name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER found INCLUDE REGEX "/Tests/[^/]*\\.cpp$")
  if(NOT found)
    return()
  endif()
  set(labels threads)
  if(name IN_LIST ENGINE_SINGLE_THREADED_TEST_PROGRAMS)
    if(ENGINE_THREADED_TESTS_ONLY)
      return()
    endif()
    set(labels "")
  endif()
  add_executable(${name} ${found} ${ARGN})
  if(name IN_LIST ENGINE_SINGLE_THREADED_TEST_PROGRAMS)
    # Fails the program when one of its tests starts a thread after all.
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/SingleThreadedGuard.cpp)
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Tests)
  target_link_libraries(${name} PRIVATE TestSupport TavloEngine)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "TAVLO_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" LABELS "${labels}")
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
  # Cross-subsystem and end-to-end tests live directly in Tests/ (not in Tests/Support).
  file(GLOB e2e CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tests/*.cpp)
  if(e2e)
    add_executable(EndToEndTests ${e2e})
    set_target_properties(EndToEndTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Tests)
    target_link_libraries(EndToEndTests PRIVATE TestSupport TavloEngine)
    target_compile_definitions(EndToEndTests PRIVATE LUMBREL_PATH="$<TARGET_FILE:Lumbrel>")
    add_dependencies(EndToEndTests Lumbrel)
    # The player that these tests run starts threads.
    gtest_discover_tests(EndToEndTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
      LABELS threads)
  endif()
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
