# One warning line for each bundled tool that is missing or cannot do what
# Lumatra asks of it. Configuring goes on: the app starts without them and
# reports what is missing.
function(lumatra_tool_warning text)
  message(NOTICE "Lumatra warning: ${text}")
endfunction()

if(NOT LUMATRA_SCRCPY)
  lumatra_tool_warning("scrcpy not found: no mirror can open (install scrcpy 2.4 or later, or set LUMATRA_SCRCPY)")
endif()
if(NOT LUMATRA_SCRCPY_SERVER)
  lumatra_tool_warning("scrcpy-server not found: no mirror can open (set LUMATRA_SCRCPY_SERVER)")
endif()

if(NOT LUMATRA_ADB)
  lumatra_tool_warning("adb not found: Lumatra cannot reach a phone (install adb, or set LUMATRA_ADB)")
else()
  # "Version 29.0.6-debian" is the second line of `adb version`.
  execute_process(COMMAND ${LUMATRA_ADB} version
                  OUTPUT_VARIABLE adb_version_output ERROR_QUIET
                  RESULT_VARIABLE adb_version_status TIMEOUT 10)
  if(adb_version_status EQUAL 0 AND adb_version_output MATCHES "\nVersion ([0-9]+)\\.([0-9.]+)")
    if(CMAKE_MATCH_1 LESS 30)
      set(adb_release "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
      # Debian 12 offers adb 34 in bookworm-backports, which scripts/install-deps
      # enables; say why this machine still has the older one.
      set(adb_why "")
      find_program(LUMATRA_APT_CACHE apt-cache)
      mark_as_advanced(LUMATRA_APT_CACHE)
      if(LUMATRA_APT_CACHE)
        execute_process(COMMAND ${LUMATRA_APT_CACHE} madison adb
                        OUTPUT_VARIABLE adb_offers ERROR_QUIET TIMEOUT 10)
        if(adb_offers MATCHES "bookworm-backports/")
          set(adb_why "; bookworm-backports offers adb 34: run scripts/install-deps")
        else()
          set(adb_why "; bookworm-backports is not enabled or could not be reached, so the main archive's adb stays (scripts/install-deps enables it)")
        endif()
      endif()
      lumatra_tool_warning("${LUMATRA_ADB} is adb ${adb_release}, older than 30: it cannot pair a phone and finds no mDNS services${adb_why} (or set LUMATRA_ADB to adb 30 or later)")
    endif()
  else()
    lumatra_tool_warning("${LUMATRA_ADB} did not tell its version (`adb version`): it may not be adb")
  endif()
endif()
