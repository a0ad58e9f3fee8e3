# WebAssembly with Debian's emscripten, without emcmake: the compiler's own platform file, the
# libraries tools/wasm-deps.sh builds for wasm, and the environment emcc needs on every call.
set(VEV_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
if(NOT VEV_EMSCRIPTEN_ROOT)
  set(VEV_EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
if(NOT EXISTS ${VEV_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "No emscripten in ${VEV_EMSCRIPTEN_ROOT}: run tools/wasm-deps.sh first")
endif()
# Programs built here run under node (tests, benchmarks); Node 20's fetch cannot load a local
# wasm file, so the glue must read it from disk.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VEV_NODE NAMES node nodejs)
  if(VEV_NODE)
    execute_process(COMMAND ${VEV_NODE} --no-experimental-fetch -e 0 RESULT_VARIABLE _vev_flag OUTPUT_QUIET ERROR_QUIET)
    if(_vev_flag EQUAL 0)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${VEV_NODE} --no-experimental-fetch CACHE STRING "Runs the wasm programs")
    else()
      set(CMAKE_CROSSCOMPILING_EMULATOR ${VEV_NODE} CACHE STRING "Runs the wasm programs")
    endif()
  endif()
endif()
include(${VEV_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Link-time optimisation: the frame's per-row and per-pixel calls cross libraries (the display
# calls the screen's device context, the screen the palette search), and without it the wasm
# build cannot inline them as the native one inlines within each library; about a tenth off a
# frame. In the plain flags, so the build type's own flags (the preset sets them) keep it.
set(CMAKE_C_FLAGS_INIT "-flto")
set(CMAKE_CXX_FLAGS_INIT "-flto")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-flto")

# emcc runs its JavaScript passes with node, which finds Debian's packaged modules (acorn) only
# through NODE_PATH when the machine's node is not Debian's own; set on each call, so a plain
# ninja in the build folder works as well as cmake --build.
set(VEV_NODE_PATH /usr/share/nodejs)
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VEV_NODE_PATH})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VEV_NODE_PATH})
endforeach()
set(ENV{NODE_PATH} ${VEV_NODE_PATH})

# zlib, libpng and giflib for wasm (tools/wasm-deps.sh); outside the compiler's sysroot, so named here.
get_filename_component(_vev_src ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(VEV_WASM_DEPS ${_vev_src}/build/wasm-deps CACHE PATH "zlib and libpng built for wasm (tools/wasm-deps.sh)")
if(NOT EXISTS ${VEV_WASM_DEPS}/lib/libz.a OR NOT EXISTS ${VEV_WASM_DEPS}/lib/libpng16.a
   OR NOT EXISTS ${VEV_WASM_DEPS}/lib/libgif.a)
  message(FATAL_ERROR "No wasm zlib/libpng/giflib in ${VEV_WASM_DEPS}: run tools/wasm-deps.sh first")
endif()
set(ZLIB_INCLUDE_DIR ${VEV_WASM_DEPS}/include CACHE PATH "")
set(ZLIB_LIBRARY ${VEV_WASM_DEPS}/lib/libz.a CACHE FILEPATH "")
set(PNG_PNG_INCLUDE_DIR ${VEV_WASM_DEPS}/include CACHE PATH "")
set(PNG_LIBRARY ${VEV_WASM_DEPS}/lib/libpng16.a CACHE FILEPATH "")
set(GIF_INCLUDE_DIR ${VEV_WASM_DEPS}/include CACHE PATH "")
set(GIF_LIBRARY ${VEV_WASM_DEPS}/lib/libgif.a CACHE FILEPATH "")
# libjpeg for wasm, where tools/wasm-deps.sh has built it (JPEG backdrops and frames).
if(EXISTS ${VEV_WASM_DEPS}/lib/libjpeg.a)
  set(JPEG_INCLUDE_DIR ${VEV_WASM_DEPS}/include CACHE PATH "")
  set(JPEG_LIBRARY ${VEV_WASM_DEPS}/lib/libjpeg.a CACHE FILEPATH "")
endif()
# Google Benchmark for wasm, when tools/wasm-deps.sh --bench built it (-DVEV_BENCH=ON).
if(EXISTS ${VEV_WASM_DEPS}/lib/cmake/benchmark/benchmarkConfig.cmake)
  set(benchmark_DIR ${VEV_WASM_DEPS}/lib/cmake/benchmark CACHE PATH "")
endif()
# The compiler's own SDL2 package is a port it would download and build: never take it.
set(CMAKE_DISABLE_FIND_PACKAGE_SDL2 TRUE)
set(CMAKE_DISABLE_FIND_PACKAGE_SDL2_mixer TRUE)
