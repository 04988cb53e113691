find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Net-SNMP (stock Debian build) and OpenSSL libcrypto.
pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
find_package(OpenSSL REQUIRED)
set(CORVANE_EXTRA_LIBS PkgConfig::NETSNMP OpenSSL::Crypto)

# Every .cpp under the given folders (recursively), re-globbed when files come or go.
function(corvane_glob out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
