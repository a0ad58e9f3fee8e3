# vev render plays movies on the headless back end inside the tool.
if(WIN32)
  # The Windows display library carries the DirectDraw back end, which needs the Win32 platform
  # layer; the tool links the headless one. vev.exe therefore comes without render.
  get_target_property(VEV_RENDER_SOURCES vev SOURCES)
  list(REMOVE_ITEM VEV_RENDER_SOURCES render.cpp)
  list(APPEND VEV_RENDER_SOURCES render_missing.cpp)
  set_property(TARGET vev PROPERTY SOURCES ${VEV_RENDER_SOURCES})
else()
  target_link_libraries(vev PRIVATE shell_headless shell actors effects sound display project imaging common
                        platform_headless)
endif()
