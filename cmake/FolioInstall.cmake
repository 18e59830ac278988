# Install layout (GNUInstallDirs). Every deliverable joins with one line:
#
#   folio_install_library(picseal PKGCONFIG folio-picseal HEADERS include/picseal.h ...)
#   folio_install_program(picseal_cli)
#   folio_install_private_library(folioview)    # a program's own shared library
#   folio_install_data(${CMAKE_BINARY_DIR}/bin/orvane.jpg)
#
# Public libraries go to LIBDIR with SONAME and version and join the CMake
# package (Folio::<name>) and a pkg-config file; their C headers go to
# include/folio/. Programs go to BINDIR, read-only data to share/folio (the
# starting files of each user's working folder), docs to share/doc/folio.
# Install components name the Debian packages they end up in: lib<name><N>
# per public library, "dev" for headers and package files, "folio" for the
# programs and their data.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(FOLIO_SOVERSION ${PROJECT_VERSION_MAJOR})
set(FOLIO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/folio)
set(FOLIO_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/folio)
set(FOLIO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Folio)
set(FOLIO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/folio)

# Relative ways between the install folders, so an installed tree still works
# when it is moved or unpacked elsewhere (dpkg -x).
file(RELATIVE_PATH FOLIO_DATA_FROM_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/folio)
file(RELATIVE_PATH _folio_libdir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH _folio_private_from_bindir ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/folio)
set(FOLIO_PROGRAM_INSTALL_RPATH "$ORIGIN/${_folio_libdir_from_bindir}" "$ORIGIN/${_folio_private_from_bindir}")
set(CMAKE_INSTALL_RPATH "${FOLIO_PROGRAM_INSTALL_RPATH}")

# Install rules that name no component (such as a plain install(TARGETS x))
# go with the programs.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME folio)

set(FOLIO_PUBLIC_LIBRARIES "" CACHE INTERNAL "Public libraries of the install")
set(FOLIO_PROGRAMS "" CACHE INTERNAL "Programs of the install")

# Build-tree include folders stay for the build; installed callers get include/.
function(_folio_split_include_dirs target)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(split "")
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<")
      list(APPEND split "${dir}")
    elseif(dir)
      list(APPEND split "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  list(APPEND split "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${split}")
endfunction()

# folio_install_library(target [PKGCONFIG name DESCRIPTION text] [HEADERS files...] [REQUIRES pcnames...])
function(folio_install_library target)
  cmake_parse_arguments(L "" "PKGCONFIG;DESCRIPTION" "HEADERS;REQUIRES" ${ARGN})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(component lib${name}${FOLIO_SOVERSION})
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${FOLIO_SOVERSION}
                                             INSTALL_RPATH "$ORIGIN" EXPORT_NAME ${name})
  _folio_split_include_dirs(${target})
  install(TARGETS ${target} EXPORT FolioTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} NAMELINK_COMPONENT dev)
  if(L_HEADERS)
    install(FILES ${L_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/folio COMPONENT dev)
  endif()
  if(L_PKGCONFIG)
    file(RELATIVE_PATH FOLIO_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" FOLIO_PC_PREFIX "${FOLIO_PC_PREFIX}")
    set(FOLIO_PC_NAME ${L_PKGCONFIG})
    set(FOLIO_PC_LIBRARY ${name})
    set(FOLIO_PC_DESCRIPTION "${L_DESCRIPTION}")
    list(JOIN L_REQUIRES " " FOLIO_PC_REQUIRES)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/folio-library.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${L_PKGCONFIG}.pc
                   @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${L_PKGCONFIG}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
  endif()
  set(FOLIO_PUBLIC_LIBRARIES ${FOLIO_PUBLIC_LIBRARIES} ${target} CACHE INTERNAL "")
endfunction()

# folio_install_program(target): a program in BINDIR, finding the public
# libraries and the private ones from its own folder.
function(folio_install_program target)
  set_property(TARGET ${target} PROPERTY INSTALL_RPATH "${FOLIO_PROGRAM_INSTALL_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT folio)
  set(FOLIO_PROGRAMS ${FOLIO_PROGRAMS} ${target} CACHE INTERNAL "")
endfunction()

# folio_install_private_library(target): a shared library that only our
# programs load (a window control), in LIBDIR/folio without a link name.
function(folio_install_private_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
  install(TARGETS ${target} LIBRARY DESTINATION ${FOLIO_INSTALL_PRIVATE_LIBDIR} COMPONENT folio NAMELINK_SKIP)
endfunction()

# folio_install_data(files...): read-only files each user's working folder
# starts from (share/folio).
function(folio_install_data)
  install(FILES ${ARGN} DESTINATION ${FOLIO_INSTALL_DATADIR} COMPONENT folio)
endfunction()
