# The standard display scene: 50 moving 64 x 64 items on a 1024 x 768 headless screen, next to
# the same scene on SDL2 software surfaces when SDL2 is found.
vev_bench(display_bench SOURCES display.cpp counting_new.cpp LIBS display imaging common platform_headless)
if(TARGET display_bench)
  find_package(SDL2 CONFIG QUIET)
  if(TARGET SDL2::SDL2)
    target_link_libraries(display_bench PRIVATE SDL2::SDL2)
    target_compile_definitions(display_bench PRIVATE VEV_BENCH_SDL_PEER=1)
  else()
    message(STATUS "display_bench: SDL2 not found, the SDL2 scene is left out")
  endif()
endif()
