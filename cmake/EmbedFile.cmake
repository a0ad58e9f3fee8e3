# Turns the file IN into a C++ source OUT defining PlatformBuiltinPictureBytes.
file(READ ${IN} HEX HEX)
string(LENGTH "${HEX}" LEN)
math(EXPR N "${LEN} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BODY "${HEX}")
file(WRITE ${OUT} "#include <cstddef>\n#include <cstdint>\nextern const uint8_t PlatformBuiltinPictureBytes[${N}] = {${BODY}};\nextern const size_t PlatformBuiltinPictureSize = ${N};\n")
