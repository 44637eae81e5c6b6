# Release hardening for the ELF builds: position-independent executables, full RELRO with
# immediate binding, stack protector and fortified libc calls. _FORTIFY_SOURCE needs an
# optimised build, so Debug builds are left as they are. The Debian package build gets the
# same flags from dpkg-buildflags instead. Sanitizer builds are test builds and go without.
if(NOT WIN32 AND NOT SUBNETCHAT_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)

    set(hardened $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    add_compile_options(
        $<${hardened}:-fstack-protector-strong>
        $<${hardened}:-U_FORTIFY_SOURCE>
        $<${hardened}:-D_FORTIFY_SOURCE=2>)
    add_link_options($<${hardened}:LINKER:-z,relro,-z,now>)
    unset(hardened)
endif()
