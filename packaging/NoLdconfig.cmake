# Run by cpack after it made the package (CPACK_POST_BUILD_SCRIPTS).
#
# CPack's DEB generator writes a postinst and a postrm that run ldconfig
# whenever a shared object lies in /usr/lib or in a folder right below it, as
# the hook libraries in /usr/lib/talvenor do, whatever
# CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS says; only scripts of the package's own
# under those names keep it from doing so. The hooks are loaded from the
# program's folder, never through the linker's cache, so such generated
# scripts are taken out of the package again. Scripts of our own (packaging/)
# are left alone.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${deb}.unpacked")
  file(REMOVE_RECURSE "${work}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${work}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  set(changed FALSE)
  foreach(script postinst postrm)
    set(path "${work}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(READ "${path}" text)
    # Nothing but the shell's boilerplate and ldconfig.
    string(REGEX REPLACE "#![^\n]*\n" "" rest "${text}")
    string(REGEX REPLACE "set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi" "" rest "${rest}")
    string(STRIP "${rest}" rest)
    if(text MATCHES "ldconfig" AND rest STREQUAL "")
      file(REMOVE "${path}")
      set(changed TRUE)
      message(STATUS "Took CPack's ldconfig-only ${script} out of ${deb}")
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${work}" "${deb}"
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
    endif()
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
