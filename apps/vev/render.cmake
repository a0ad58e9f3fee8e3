# vev render plays movies on the headless back end inside the tool.
target_link_libraries(vev PRIVATE shell_headless shell actors effects sound display project imaging common platform_headless)
