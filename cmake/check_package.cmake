# Makes the Debian package in OUT, lists it and fails when a file a user
# needs or a maintainer script is missing from it, or the package depends on
# nothing.
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "dpkg-deb and dpkg-shlibdeps are missing: install dpkg-dev")
  endif()
  message("Skipped: dpkg-deb and dpkg-shlibdeps are missing; install dpkg-dev")
  return()
endif()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BUILD_DIR}/CPackConfig.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB packages ${OUT}/varnel_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one varnel_*.deb in ${OUT}, found: ${packages}")
endif()
execute_process(COMMAND ${DPKG_DEB} --contents ${packages} OUTPUT_VARIABLE contents)
execute_process(COMMAND ${DPKG_DEB} --field ${packages} Depends OUTPUT_VARIABLE depends)
message("${packages}\n${contents}Depends: ${depends}")
foreach(path
    ./usr/bin/varnel ./usr/bin/varnel-batch ./usr/share/applications/varnel.desktop
    ./usr/share/icons/hicolor/scalable/apps/varnel.svg ./usr/share/icons/hicolor/48x48/apps/varnel.png
    ./usr/share/icons/hicolor/256x256/apps/varnel.png ./usr/share/man/man1/varnel.1.gz
    ./usr/share/man/man1/varnel-batch.1.gz ./usr/lib/systemd/system/varnel-collector@.service
    ./usr/share/doc/varnel/examples/collector.conf)
  string(FIND "${contents}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}")
  endif()
endforeach()
foreach(library adduser libc6 libstdc\\+\\+6 libqt6widgets6)
  if(NOT depends MATCHES "${library}")
    message(FATAL_ERROR "the package does not depend on ${library}: ${depends}")
  endif()
endforeach()

# dpkg runs the scripts only when they are executable.
execute_process(COMMAND ${DPKG_DEB} --info ${packages} OUTPUT_VARIABLE info)
foreach(script postinst prerm postrm)
  if(NOT info MATCHES "[0-9]+ lines +\\* +${script} +#!/bin/sh")
    message(FATAL_ERROR "the package lacks an executable ${script}:\n${info}")
  endif()
endforeach()
