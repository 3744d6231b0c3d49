# The browser build (Emscripten): libraries from the unpacked web archive (scripts/web/deps.sh,
# checked and unpacked by scripts/web/check-deps.sh), header-only libraries from the machine's
# Debian packages, and the flags every target shares. scripts/web/build.sh configures with it.
set(ZIVREL_WEB_DEPS "" CACHE PATH "The unpacked browser libraries (prefix)")
if(NOT EXISTS "${ZIVREL_WEB_DEPS}/lib/libopencv_core.a")
  message(FATAL_ERROR "ZIVREL_WEB_DEPS must point at the unpacked browser libraries "
                      "(scripts/web/build.sh does this)")
endif()
list(PREPEND CMAKE_PREFIX_PATH "${ZIVREL_WEB_DEPS}")
list(APPEND CMAKE_FIND_ROOT_PATH "${ZIVREL_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${ZIVREL_WEB_DEPS}/lib/pkgconfig:${CMAKE_BINARY_DIR}/web-pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)  # static libraries: their own dependencies are linked too
set(OpenCV_DIR "${ZIVREL_WEB_DEPS}/lib/cmake/opencv4")
set(SDL2_DIR "${ZIVREL_WEB_DEPS}/lib/cmake/SDL2")
set(GTest_DIR "${ZIVREL_WEB_DEPS}/lib/cmake/GTest")

# wasm SIMD128, wasm exceptions and setjmp on them, as the libraries were built; no threads (a page without
# cross-origin isolation has no shared memory).
add_compile_options(-msimd128 -fwasm-exceptions -sSUPPORT_LONGJMP=wasm)
# This libc++ has only the Coroutines TS, which clang 14 warns it will drop in LLVM 15.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions -sSUPPORT_LONGJMP=wasm)

# Header-only libraries: their own folders only, never the machine's /usr/include, whose C
# headers are not Emscripten's.
set(_hdr "${CMAKE_BINARY_DIR}/web-headers")
file(MAKE_DIRECTORY "${_hdr}" "${CMAKE_BINARY_DIR}/web-pkgconfig")
foreach(_h nlohmann glm stb tiny_gltf.h)
  if(NOT EXISTS "/usr/include/${_h}")
    message(FATAL_ERROR "/usr/include/${_h} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK "/usr/include/${_h}" "${_hdr}/${_h}" SYMBOLIC)
endforeach()
foreach(_pkg nlohmann_json glm TinyGLTF)
  set(${_pkg}_DIR "${CMAKE_BINARY_DIR}/web-cmake/${_pkg}")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/web-cmake/nlohmann_json/nlohmann_jsonConfig.cmake"
  "if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${_hdr}\")
endif()\n")
file(WRITE "${CMAKE_BINARY_DIR}/web-cmake/glm/glmConfig.cmake"
  "if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED)
  set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${_hdr}\")
endif()\n")
# tinygltf and stb are libraries on Debian; here their implementations are compiled once,
# into zv_web_headers_impl (src/platform/render/StbGltfImpl.cpp).
file(WRITE "${CMAKE_BINARY_DIR}/web-cmake/TinyGLTF/TinyGLTFConfig.cmake"
  "if(NOT TARGET TinyGLTF::TinyGLTF)
  add_library(TinyGLTF::TinyGLTF INTERFACE IMPORTED)
  set_target_properties(TinyGLTF::TinyGLTF PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${_hdr};${_hdr}/stb\")
endif()\n")
file(WRITE "${CMAKE_BINARY_DIR}/web-pkgconfig/stb.pc"
  "Name: stb\nDescription: stb headers\nVersion: 0.0\nCflags: -I${_hdr}/stb\n")

find_package(SDL2 REQUIRED CONFIG)
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  set_target_properties(SDL2::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES SDL2::SDL2-static)
endif()

# Linking a page or a node program: WebGL2 only, SDL2 from the archive (not Emscripten's own
# SDL), a growing heap, the file system with IndexedDB folders, and the runtime calls that
# the page's script uses.
set(ZIVREL_WEB_FONTS /usr/share/fonts/truetype/dejavu)
set(ZIVREL_WEB_LINK_OPTIONS
  -sUSE_SDL=0 -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sMINIFY_HTML=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,ccall,cwrap,UTF8ToString,stringToUTF8,lengthBytesUTF8
  # SDL's audio wakes the browser's audio on a touch through these (from a file: the shell
  # would take their $ for its own)
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-funcs.json)
file(WRITE ${CMAKE_BINARY_DIR}/web-library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# CMake knows no whole-archive linking for this platform; wasm-ld does it as GNU ld does.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE
  "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
