# Debian's hardening flags for optimised builds, as dpkg-buildflags gives
# them with every hardening feature on: stack protector, _FORTIFY_SOURCE=2
# (which needs optimisation, hence not for Debug), full RELRO, immediate
# binding, PIE. Run in the source folder, so that the file-prefix map it
# adds names the source tree as ".". A package build (debian/rules) turns
# this off: debhelper hands the compiler dpkg's own flags there.
option(SORTELKA_HARDENING "Build optimised builds with Debian's hardening flags" ON)

function(sortelka_buildflags var name)
  execute_process(
    COMMAND env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags failed (Debian: dpkg-dev); or configure with -DSORTELKA_HARDENING=OFF")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

if(SORTELKA_HARDENING AND NOT SORTELKA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  sortelka_buildflags(cppflags CPPFLAGS)
  sortelka_buildflags(cflags CFLAGS)
  sortelka_buildflags(cxxflags CXXFLAGS)
  sortelka_buildflags(ldflags LDFLAGS)
  # The build type chooses the optimisation; keep only what hardens.
  list(FILTER cflags EXCLUDE REGEX "^-O|^-g$")
  list(FILTER cxxflags EXCLUDE REGEX "^-O|^-g$")
  add_compile_options(${cppflags} "$<$<COMPILE_LANGUAGE:C>:${cflags}>"
                      "$<$<COMPILE_LANGUAGE:CXX>:${cxxflags}>")
  add_link_options(${ldflags})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Hardening: ${cppflags} ${cxxflags} ${ldflags}")
endif()
