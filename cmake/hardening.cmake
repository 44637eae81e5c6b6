# Release hardening for the ELF builds, as Debian's dpkg-buildflags gives it (hardening=+all,
# Debian 13 on amd64): position-independent executables, full RELRO with immediate binding,
# stack protector, stack clash protection, control-flow protection, fortified libc calls.
# _FORTIFY_SOURCE needs an optimised build, so Debug builds are left as they are. The
# Debian package build gets the same flags from debian/rules. Sanitizer builds are test
# builds and go without.
if(NOT WIN32 AND NOT SUBNETCHAT_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckPIESupported)
    include(CheckCXXCompilerFlag)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)

    # Control-flow protection is per architecture: CET on x86, branch protection on arm64.
    set(control_flow_flag)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
        set(control_flow_flag -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(control_flow_flag -mbranch-protection=standard)
    endif()
    set(hardening_flags -fstack-protector-strong)
    foreach(flag -fstack-clash-protection ${control_flow_flag})
        string(MAKE_C_IDENTIFIER "SUBNETCHAT_HAS${flag}" supported)
        check_cxx_compiler_flag(${flag} ${supported})
        if(${supported})
            list(APPEND hardening_flags ${flag})
        endif()
    endforeach()

    set(hardened $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    add_compile_options(
        "$<${hardened}:${hardening_flags}>"
        $<${hardened}:-U_FORTIFY_SOURCE>
        $<${hardened}:-D_FORTIFY_SOURCE=2>)
    add_link_options($<${hardened}:LINKER:-z,relro,-z,now>)
    unset(hardened)
    unset(hardening_flags)
    unset(control_flow_flag)
endif()
