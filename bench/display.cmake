# The standard display scene: 50 moving 64 x 64 items on a 1024 x 768 headless screen.
vev_bench(display_bench SOURCES display.cpp LIBS display imaging common platform_headless)
