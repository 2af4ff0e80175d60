# The Debian package of the quenfel command and its plug-in library, made by
# CPack from the native build (scripts/package writes it into dist/).
#
# The command loads libquenfel.so from the directory of its own resolved
# path, so both live in the package's own directory, /usr/lib/<multiarch
# triplet>/quenfel, and /usr/bin/quenfel is a symbolic link to the command
# there. A library in that directory is outside ldconfig's, so CPack adds no
# ldconfig scripts to the package; without maintainer scripts, dpkg keeps no
# record of the package once it is removed. These install rules belong to the
# component "deb" alone and are left out of a plain `cmake --install`, which
# still puts the two files side by side into bin/.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

set(package_dir ${CMAKE_BINARY_DIR}/packaging)
set(private_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/quenfel)

install(TARGETS quenfel_cli quenfel DESTINATION ${private_dir} COMPONENT deb EXCLUDE_FROM_ALL)
file(MAKE_DIRECTORY ${package_dir}/bin)
file(CREATE_LINK ../${private_dir}/quenfel ${package_dir}/bin/quenfel SYMBOLIC)
install(FILES ${package_dir}/bin/quenfel DESTINATION bin COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/quenfel RENAME copyright
        COMPONENT deb EXCLUDE_FROM_ALL)

# The manual page is the command's --help, laid out by help2man, with the
# sections --help has no room for (packaging/make-manual). It is built on
# request only (target quenfel_manual, run by scripts/package), so that the
# ordinary builds need no help2man.
set(manual ${package_dir}/quenfel.1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/manual-sections.h2m ${package_dir}/manual-sections.h2m @ONLY)
add_custom_command(
  OUTPUT ${manual}.gz
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/make-manual $<TARGET_FILE:quenfel_cli> ${PROJECT_VERSION}
          ${package_dir}/manual-sections.h2m ${manual}
  DEPENDS quenfel_cli ${package_dir}/manual-sections.h2m ${PROJECT_SOURCE_DIR}/packaging/make-manual
          ${PROJECT_SOURCE_DIR}/packaging/manual-paragraphs.awk
  COMMENT "Writing the manual page quenfel.1 from quenfel --help"
  VERBATIM)
add_custom_target(quenfel_manual DEPENDS ${manual}.gz)
install(FILES ${manual}.gz DESTINATION share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenfel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no mail address: the maintainer is named, and reports go
# to the project's page, the Homepage field.
set(CPACK_PACKAGE_CONTACT "Ubrin")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUENFEL_HOME_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sub-pixel pan and zoom across y4m video, Lanczos-3 scaled")
set(CPACK_PACKAGE_DESCRIPTION "quenfel crops a rectangle out of every frame of a YUV4MPEG2 clip, with
margins set to a hundredth of a pixel, and scales it to the output size
with a three-lobe Lanczos filter. The rectangle can glide from key to key
across the frames, eased or at an even pace, which makes a smooth pan or
zoom. It runs the Quenfel video filter plug-in, installed with it, just as
the video editor hosting it would.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Video files other than y4m are read and written through ffmpeg; y4m needs nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the component above goes into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quenfel;deb;/")
include(CPack)
