# The SDL back end's presents: dirty rectangles into the window surface, 1:1 and scaled.
if(TARGET platform_sdl)
  find_package(SDL2 REQUIRED CONFIG)
  vev_bench(sdl_bench SOURCES sdl.cpp LIBS platform_sdl common platform_sdl SDL2::SDL2)
endif()
