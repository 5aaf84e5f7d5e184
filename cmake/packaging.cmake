# Installation and packages.
#
#   cmake --install build --prefix /usr      programs, man pages, sample kit, completions
#   (cd build && cpack -G DEB)               Debian package (dependencies computed)
#   (cd build-windows && cpack -G ZIP)       Windows: the .exe files, sample kit, README
include(GNUInstallDirs)

install(TARGETS quorvelcompiler slotgen quorvel-langkit quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
    set(QV_DATA_DIR .)
    install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
else()
    set(QV_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quorvel)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/man/quorvelcompiler.1 ${CMAKE_SOURCE_DIR}/docs/man/slotgen.1
                  ${CMAKE_SOURCE_DIR}/docs/man/quorvel-langkit.1 ${CMAKE_SOURCE_DIR}/docs/man/quorvel.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/man/quorvelcompiler-config.5
                  ${CMAKE_SOURCE_DIR}/docs/man/quorvel-langkit-sources.5
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/completion/quorvelcompiler ${CMAKE_SOURCE_DIR}/docs/completion/slotgen
                  ${CMAKE_SOURCE_DIR}/docs/completion/quorvel-langkit ${CMAKE_SOURCE_DIR}/docs/completion/quorvel
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
# The sample kit is built by the sample-kit target, part of every full build.
install(DIRECTORY ${CMAKE_BINARY_DIR}/sample-kit/ DESTINATION ${QV_DATA_DIR}/sample-kit)
install(FILES ${CMAKE_SOURCE_DIR}/examples/example.cfg DESTINATION ${QV_DATA_DIR})

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The QuorvelCompiler developers")
set(CPACK_PACKAGE_CONTACT "The QuorvelCompiler developers <maintainers@quorvel.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Compiler for a voice-control device's SD card")
set(CPACK_PACKAGE_DESCRIPTION
    "quorvelcompiler turns a voice-control configuration (settings, magic word, spoken commands) and a language kit into the files the device boots from; slotgen compiles grammars by hand; quorvel-langkit builds language kits from plain-text sources.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvel)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends computed from the programs' shared libraries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.example.org")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()
include(CPack)
