# The real scrcpy client, built from the source kept beside the repository
# (../shared/third_party) into the build tree: once, then cached until the
# archive changes. Only the client: its server needs the Android SDK, and the
# fake phone plays the server's part. LUMATRA_REAL_SCRCPY is the program, or
# empty when the archive is absent (the tests that need it then skip).
set(real_scrcpy_archive ${PROJECT_SOURCE_DIR}/../shared/third_party/scrcpy-3.3.4.tar.gz)
set(LUMATRA_REAL_SCRCPY "")
find_program(LUMATRA_MESON meson)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(real_scrcpy_deps QUIET sdl2 libavcodec libavdevice libavformat libavutil
                    libswresample libusb-1.0)
endif()
# The sanitizer and fuzzing builds run no level that needs it.
if(LUMATRA_SANITIZE OR LUMATRA_FUZZ)
elseif(EXISTS ${real_scrcpy_archive} AND LUMATRA_MESON AND real_scrcpy_deps_FOUND)
  set(dir ${CMAKE_BINARY_DIR}/third_party)
  file(MAKE_DIRECTORY ${dir})
  set(LUMATRA_REAL_SCRCPY ${dir}/scrcpy-build/app/scrcpy)
  add_custom_command(OUTPUT ${LUMATRA_REAL_SCRCPY}
    COMMAND ${CMAKE_COMMAND} -E rm -rf scrcpy-3.3.4 scrcpy-build
    COMMAND ${CMAKE_COMMAND} -E tar xzf ${real_scrcpy_archive}
    # Quiet unless it fails; at most 4 jobs beside the rest of the build.
    COMMAND sh -c "\"$0\" setup --buildtype=release -Dcompile_server=false scrcpy-build scrcpy-3.3.4 >scrcpy-build.log 2>&1 && ninja -C scrcpy-build -j 4 >>scrcpy-build.log 2>&1 || { cat scrcpy-build.log; exit 1; }"
            ${LUMATRA_MESON}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${real_scrcpy_archive}
    COMMENT "Building the scrcpy 3.3.4 client for the tests"
    VERBATIM)
  add_custom_target(real-scrcpy ALL DEPENDS ${LUMATRA_REAL_SCRCPY})
elseif(EXISTS ${real_scrcpy_archive})
  message(STATUS "Lumatra: meson or the scrcpy client's libraries are missing "
                 "(scripts/install-deps test): the tests with the real client skip")
endif()
