# The Windows binaries, built with cmake/mingw-w64.cmake: corvane.dll (the host side), beside it
# corvane\corvane-v3-worker.exe (the only one that links Net-SNMP), setvane.dll, the example host
# and the programs the wine tests run. None of the stand-ins of src/platform is compiled: the
# code calls Windows itself. Everything lands in bin/, where Windows looks for a program's DLLs.
find_package(Threads REQUIRED)

# Net-SNMP for Windows, cross-built once per cache from Debian's source of the installed version.
set(CORVANE_NETSNMP_CACHE ${PROJECT_BINARY_DIR}/netsnmp CACHE PATH
    "Where the Windows build of Net-SNMP is kept (outside the repository)")
execute_process(COMMAND dpkg-query -W -f=\${source:Version} libsnmp-dev OUTPUT_VARIABLE netsnmp_version
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Net-SNMP ${netsnmp_version} for Windows in ${CORVANE_NETSNMP_CACHE}")
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/cmake/windows/build_netsnmp.sh ${CORVANE_NETSNMP_CACHE}
                COMMAND_ERROR_IS_FATAL ANY)
add_library(netsnmp_windows STATIC IMPORTED)
set_target_properties(netsnmp_windows PROPERTIES
                      IMPORTED_LOCATION ${CORVANE_NETSNMP_CACHE}/${netsnmp_version}/lib/libnetsnmp.a
                      INTERFACE_INCLUDE_DIRECTORIES ${CORVANE_NETSNMP_CACHE}/${netsnmp_version}/include)

add_compile_definitions(UNICODE _UNICODE)
# The C and C++ run-times and winpthreads linked in, so that the binaries import only Windows's
# own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CORVANE_WINDOWS_LIBS ws2_32 iphlpapi advapi32 crypt32)

file(GLOB windows_process_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/process/*_win.cpp)
corvane_glob(CORVANE_SOURCES src/runtime src/net src/snmp src/api)
add_library(corvane_obj OBJECT ${CORVANE_SOURCES} ${windows_process_sources})
target_include_directories(corvane_obj PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
# The exports come from the .def, which adds the names hosts built with Microsoft's compiler look
# for; corvane.lib, their import library, is made from the same file beside libcorvane.dll.a.
set(corvane_def ${PROJECT_SOURCE_DIR}/src/api/corvane.def)
add_library(corvane SHARED $<TARGET_OBJECTS:corvane_obj> ${corvane_def})
target_link_libraries(corvane PRIVATE ${CORVANE_WINDOWS_LIBS})
set_target_properties(corvane PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
find_program(CORVANE_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(corvane_msvc_lib ${PROJECT_BINARY_DIR}/lib/corvane.lib)
add_custom_command(OUTPUT ${corvane_msvc_lib}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
                   COMMAND ${CORVANE_DLLTOOL} -m i386:x86-64 -d ${corvane_def} -l ${corvane_msvc_lib}
                   DEPENDS ${corvane_def} VERBATIM)
add_custom_target(corvane_msvc_import_library ALL DEPENDS ${corvane_msvc_lib})

corvane_glob(CORVANE_WORKER_SOURCES src/worker)
add_executable(corvane_v3_worker ${CORVANE_WORKER_SOURCES} $<TARGET_OBJECTS:corvane_obj>)
target_include_directories(corvane_v3_worker PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(corvane_v3_worker PRIVATE netsnmp_windows ${CORVANE_WINDOWS_LIBS})
set_target_properties(corvane_v3_worker PROPERTIES OUTPUT_NAME corvane-v3-worker
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/corvane)
add_dependencies(corvane corvane_v3_worker)

corvane_glob(SETVANE_SOURCES src/coinstaller)
add_library(setvane SHARED ${SETVANE_SOURCES})
target_include_directories(setvane PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(setvane PRIVATE setupapi winspool advapi32 user32)

# cmake --install: the DLLs in bin/ with the worker in bin/corvane/ beside corvane.dll, where the
# library looks for it; both import libraries of corvane (MinGW's and Microsoft's) in lib/; the
# public headers.
include(GNUInstallDirs)
install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${corvane_msvc_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS corvane_v3_worker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}/corvane)
install(TARGETS setvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/corvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/setvane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

add_subdirectory(examples)
if(CORVANE_TESTS)
  add_subdirectory(tests/windows_build)
endif()
