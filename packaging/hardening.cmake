# The distribution's hardening, as dpkg-buildflags gives it to every Debian package: the stack protector,
# the C library's checked functions (_FORTIFY_SOURCE), relocations read-only and bound at start
# (relro, BIND_NOW), format-string checks; the compiler makes position-independent executables by
# default. Included before the floating-point flags, so that those come last on every command line:
# nothing here may change a bit of the engine's results (-ffp-contract=off and no fast-math stay).
#
# Sanitizer builds go without it (_FORTIFY_SOURCE and the sanitizers' own checks of the same calls get
# in each other's way); the page for browsers is built by emscripten, apart from all this, and the
# builds for other processors test the engine's results, not a package.
option(VELTRANE_HARDENING "Build with the hardening flags that dpkg-buildflags gives (Debian and its derivatives)" ON)
if(NOT VELTRANE_HARDENING OR VELTRANE_SANITIZE OR VELTRANE_FUZZ OR VELTRANE_THREAD_SANITIZER OR EMSCRIPTEN OR VELTRANE_CROSS_TESTS)
  return()
endif()
find_program(VELTRANE_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VELTRANE_DPKG_BUILDFLAGS)
  message(STATUS "No hardening flags: dpkg-buildflags is not installed (dpkg-dev; scripts/deps.sh installs it)")
  return()
endif()

# The flags of one kind (CPPFLAGS, CXXFLAGS, LDFLAGS): every hardening feature; the optimisation and
# the debug information stay the build type's, and file paths stay as they are (a debugger finds the
# sources of a build tree).
function(veltrane_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
                          "DEB_${kind}_MAINT_STRIP=-g -O2" ${VELTRANE_DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Whatever a vendor's defaults hold, nothing that loosens floating point reaches the engine.
  list(FILTER flags EXCLUDE REGEX "^(-ffast-math|-Ofast|-ffp-contract=.*|-funsafe-math-optimizations|-ffinite-math-only|-fassociative-math|-freciprocal-math)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

veltrane_buildflags(CPPFLAGS hardening_cpp)
veltrane_buildflags(CXXFLAGS hardening_cxx)
veltrane_buildflags(LDFLAGS hardening_ld)
set(hardening_compile)
foreach(flag IN LISTS hardening_cpp hardening_cxx)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    # The checked functions need an optimised build; without optimisation glibc warns, and warnings
    # are errors here.
    list(APPEND hardening_compile "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
  else()
    list(APPEND hardening_compile ${flag})
  endif()
endforeach()
add_compile_options(${hardening_compile})
add_link_options(${hardening_ld})
message(STATUS "Hardening (dpkg-buildflags): ${hardening_cpp} ${hardening_cxx} ${hardening_ld}")
set(VELTRANE_HARDENED ON)  # for the test of every command line (tests/install)
