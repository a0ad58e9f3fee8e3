# The starfield's frame (100 stars through a device context) next to one full-screen copy.
vev_bench(starfield_bench SOURCES starfield.cpp LIBS effects imaging common platform_headless)
