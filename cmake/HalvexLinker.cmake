# LLVM's linker where it is installed (Linux builds; the MinGW cross build
# keeps its own): it links the largest test program in a fifth of the time of
# the GNU linker (0.30 s instead of 1.54 s with GCC, 0.46 s instead of 2.25 s
# under AddressSanitizer), and each build links some 170 programs. The
# hardening flags (full RELRO, BIND_NOW) are the same. -DHALVEX_LLD=OFF keeps
# the system's default linker.
option(HALVEX_LLD "Link with lld where it is installed" ON)
if(HALVEX_LLD AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" HALVEX_HAS_LLD)
  if(HALVEX_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
