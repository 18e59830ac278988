# Debian packages (cpack -G DEB; scripts/package builds, checks and unpacks
# them). One package per install component:
#   lib<name>0    each public library (libfoliocore0, libpicseal0, ...)
#   libfolio-dev  headers, link names, pkg-config files, CMake package
#   folio         the programs, their window controls, data, desktop entries
# Dependencies on Debian's libraries come from dpkg-shlibdeps; the packages
# depend on each other through their components.
set(FOLIO_PACKAGE_MAINTAINER "Folio imaging team <folio-team@tax-platform.invalid>" CACHE STRING
    "Maintainer field of the Debian packages")
set(_release 1)

# Every package carries its copyright file and changelog in share/doc/<package>.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
  COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
add_custom_target(folio_debian_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)

set(_packages "folio|folio" "dev|libfolio-dev")
foreach(library IN LISTS FOLIO_PUBLIC_LIBRARIES)
  set(component lib${library}${FOLIO_SOVERSION})
  list(APPEND _packages "${component}|${component}")
  string(TOUPPER ${component} upper)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION
      "${_description_${library}}\nThis is the shared library lib${library} of the Folio imaging toolset\nof the tax-service platform.")
endforeach()
set(_library_components "")
foreach(entry IN LISTS _packages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 component)
  list(GET fields 1 package)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(component MATCHES "^lib")
    list(APPEND _library_components ${component})
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
  endif()
endforeach()

set(CPACK_COMPONENT_FOLIO_DESCRIPTION
    "record viewer, record download and picture desk of the Folio imaging toolset\nTools with which tax officers look at and hand over the scanned pages of\nfiled records: folioview shows, saves and prints a record's pages,\nfoliofetch downloads lists of records into folders, picdesk compresses\npictures and assembles them into PDF documents, and picseal and pixmill\nencipher files and process pictures on the command line. Links\nfolioview:IMAGE_NUMBER and foliofetch:LIST open records from web pages.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Folio imaging toolset: development files\nC headers (include/folio), pkg-config files and the CMake package\n(find_package(Folio)) of the Folio image libraries libpicseal,\nlibscanwrap, libpicgate and libpixmill.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_FOLIO_DEPENDS ${_library_components})
set(CPACK_COMPONENT_DEV_DEPENDS ${_library_components})
# A library package depends on the packages of the libraries it links.
foreach(library IN LISTS FOLIO_PUBLIC_LIBRARIES)
  get_target_property(linked ${library} LINK_LIBRARIES)
  string(TOUPPER lib${library}${FOLIO_SOVERSION} upper)
  foreach(other IN LISTS linked)
    if(other IN_LIST FOLIO_PUBLIC_LIBRARIES)
      list(APPEND CPACK_COMPONENT_${upper}_DEPENDS lib${other}${FOLIO_SOVERSION})
    endif()
  endforeach()
endforeach()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Extra control files (triggers) get 0644 whatever the checkout gave them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folio)
set(CPACK_PACKAGE_VENDOR "Folio imaging team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FOLIO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL folio dev ${_library_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${_release})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds our own libraries in the other packages' staging
# folders; the dependencies on those packages come from the components.
set(CPACK_PACKAGE_FILE_NAME folio-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
set(_staging ${PROJECT_BINARY_DIR}/_CPack_Packages/${CMAKE_SYSTEM_NAME}/DEB/${CPACK_PACKAGE_FILE_NAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(component IN LISTS _library_components)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_staging}/${component}/usr/${CMAKE_INSTALL_LIBDIR})
endforeach()
list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_staging}/folio/usr/${FOLIO_INSTALL_PRIVATE_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
