# Frame time of real movies with 100 movers of each motion style (headless, in process).
vev_bench(actors_bench SOURCES actors.cpp LIBS shell_headless shell actors project display sound effects imaging common platform_headless)
