# The hardening a Debian package's programs are built with (what dpkg-buildflags gives with
# hardening=+all, less PIE, which the build leaves off): checked buffer functions, a stack guard
# on functions with arrays or address-taken locals, and relocations resolved and made read-only
# at start-up. Native ELF builds only; the sanitizer and fuzzer builds have checks of their own,
# and the checked functions need optimisation (a Debug build has none).
include_guard(GLOBAL)

option(VEV_HARDEN "Build with Debian's hardening flags (native Linux builds)" ON)
if(VEV_HARDEN AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT VEV_SANITIZE AND NOT VEV_FUZZ)
  add_compile_options(-fstack-protector-strong
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
