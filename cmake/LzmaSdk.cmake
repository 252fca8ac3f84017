# The LZMA SDK decoder ships as C source in Debian's lzma-dev (/usr/include/lzma). It is compiled
# from there into the engine; its encoder is compiled the same way for the programs that make test
# data. The sources are third-party, so their warnings are not ours to fix.
find_path(LZMA_SDK_DIR LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH REQUIRED)
set(LZMA_SDK_DECODER_SOURCES ${LZMA_SDK_DIR}/LzmaDec.c)
set(LZMA_SDK_ENCODER_SOURCES ${LZMA_SDK_DIR}/LzmaEnc.c ${LZMA_SDK_DIR}/LzFind.c)
set_source_files_properties(${LZMA_SDK_DECODER_SOURCES} ${LZMA_SDK_ENCODER_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")

target_sources(EngineObjects PRIVATE ${LZMA_SDK_DECODER_SOURCES})

# Single-threaded encoder: the multi-threaded match finder is not shipped.
add_library(LzmaSdkEncoder STATIC ${LZMA_SDK_ENCODER_SOURCES})
target_compile_definitions(LzmaSdkEncoder PRIVATE _7ZIP_ST)
