find_package(Threads REQUIRED)

# OpenSSL libcrypto for the library; Net-SNMP (stock Debian build) for the SNMPv3 worker program
# only. The Windows build brings its own (cmake/windows).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
  find_package(OpenSSL REQUIRED)
  set(CORVANE_EXTRA_LIBS OpenSSL::Crypto)
  set(CORVANE_WORKER_LIBS PkgConfig::NETSNMP)
endif()

# Every .cpp under the given folders (recursively), re-globbed when files come or go.
function(corvane_glob out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
