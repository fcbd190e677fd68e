# The hardening Debian's own packages are built with: fortified string and
# memory functions, a stack protector, and a relocation table that is bound at
# start and then read-only. ELF on Linux only; the sanitizer and fuzz builds
# keep their own checks, which the fortified functions would hide.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT HALVEX_SANITIZE AND NOT HALVEX_BUILD_FUZZ)
  # Fortified functions need the optimiser (an unoptimised build would warn),
  # and a level the compiler or CXXFLAGS already set is replaced, not redefined.
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_compile_options(-fstack-protector-strong)
  add_link_options(LINKER:-z,relro,-z,now)
endif()
