# Where things go on `cmake --install` and in the .deb. Included before the programs'
# directories, so that each of them can install itself with one line:
#   vostrel_install_program(vostview)
# Its manual page needs no line at all: every page in man/ is installed in its section.
include(GNUInstallDirs)

# Only what is installed with this component reaches the package; tests and their helpers
# never name it.
set(VOSTREL_INSTALL_COMPONENT vostrel)

function(vostrel_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${VOSTREL_INSTALL_COMPONENT})
endfunction()
