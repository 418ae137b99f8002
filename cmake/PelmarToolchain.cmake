# Build choices that change how fast the tree builds, never what it builds.

# lld links about twice as fast as the system's default linker (measured on a test program); the
# default is kept where lld is missing.
option(PELMAR_FAST_LINKER "Link with lld when it is installed" ON)
if(PELMAR_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" PELMAR_HAVE_LLD)
  if(PELMAR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Line tables only (-g1): stack traces (sanitizers, gdb's backtrace) keep their functions, files
# and lines, while the compile and the link get much lighter. The test scripts turn it on; a
# developer who debugs keeps the full information of the build type.
option(PELMAR_LINE_TABLES_ONLY "Debug information of line tables only (-g1)" OFF)
if(PELMAR_LINE_TABLES_ONLY)
  add_compile_options(-g1)
endif()
