# Libraries the engine calls, all from Debian's packages (see tools/packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(UNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
find_path(SPARSEHASH_INCLUDE_DIR sparsehash/dense_hash_map REQUIRED)

# The player window and its OpenGL device: Xlib with XRandR, GLX and libGL; libpng for the icon.
# The display listing reaches other local servers through XCB, which never ends the process.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Images loaded into textures and encoded from them.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
# The legacy download object's transfers.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The rigid-body worlds under the physics kit's scenes (Kits/PhysX).
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# Dynamic fonts: every glyph is rasterised by FreeType.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# The audio kit: ALSA output, WAV and PCM decoding through libsndfile, Ogg Vorbis through
# libvorbisfile.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# Tracker modules (IT, XM, S3M, MOD) under the audio kit.
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
# Movie textures: Ogg pages, Theora video (the legacy decoding calls of libtheoradec) and Vorbis.
pkg_check_modules(MOVIE REQUIRED IMPORTED_TARGET theoradec ogg vorbis)
# The audio kit's spectra (single-precision FFTW).
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# The transport's WebSocket host for browser clients: only its headers at build time; the engine
# loads the library (dlopen) while a WebSocket host exists, so no other process maps it.
pkg_check_modules(WEBSOCKETS REQUIRED libwebsockets)

add_library(EngineDependencies INTERFACE)
target_include_directories(EngineDependencies INTERFACE ${SPARSEHASH_INCLUDE_DIR} ${WEBSOCKETS_INCLUDE_DIRS})
target_link_libraries(EngineDependencies INTERFACE
  Threads::Threads ${CMAKE_DL_LIBS} ZLIB::ZLIB PkgConfig::LZ4 PkgConfig::LZMA PkgConfig::UNWIND PkgConfig::CRYPTO
  PkgConfig::X11 PkgConfig::XCB PkgConfig::XRANDR PkgConfig::GL PkgConfig::PNG PkgConfig::JPEG PkgConfig::CURL
  PkgConfig::BULLET PkgConfig::FREETYPE PkgConfig::ALSA PkgConfig::SNDFILE PkgConfig::VORBISFILE
  PkgConfig::FFTW3F PkgConfig::MOVIE PkgConfig::OPENMPT)

# The Linux shell's own libraries: TinyXML for the preference files, Xlib for the input connection,
# Xcursor for the texture cursors.
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(XCURSOR REQUIRED IMPORTED_TARGET xcursor)
add_library(LinuxShellDependencies INTERFACE)
target_link_libraries(LinuxShellDependencies INTERFACE PkgConfig::TINYXML PkgConfig::X11 PkgConfig::XCURSOR)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
