# Libraries that particular test or benchmark programs need beyond the engine (comparison peers,
# reference implementations). Guard each with if(TARGET ...) so a missing program is no error.

# LZMA SDK: decoder into the engine, encoder for the compression tests and benchmark.
include(${CMAKE_SOURCE_DIR}/cmake/LzmaSdk.cmake)
if(TARGET RuntimeCoreTests)
  target_link_libraries(RuntimeCoreTests PRIVATE LzmaSdkEncoder PkgConfig::LZ4)
endif()
if(TARGET Decompress)
  target_link_libraries(Decompress PRIVATE LzmaSdkEncoder PkgConfig::LZ4)
endif()
