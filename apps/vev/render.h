// vev render: renders a movie headless to image files (the shell's side of the tool).
#pragma once

int VevRender(int argc, char** argv);
