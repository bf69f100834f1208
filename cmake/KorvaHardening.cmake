# Debian's hardening build flags (dpkg-buildflags, with bindnow for full RELRO), for the builds that
# are shipped or tested as shipped: Release, RelWithDebInfo and MinSizeRel. Debug builds and the
# sanitizer builds (KORVA_SANITIZE) get none of it: the sanitizers bring their own checks and their
# reports should not meet a second set.
#
#   -D_FORTIFY_SOURCE=2          checked variants of the C library's memory and string functions
#                                (needs optimisation, which these build types have); not in the
#                                fuzz build (KORVA_BUILD_FUZZ), whose AddressSanitizer intercepts
#                                the same functions itself
#   -fstack-protector-strong     a canary in every function with local arrays or addresses taken
#   -fstack-clash-protection     large stack allocations probe each page
#   -fcf-protection              control-flow enforcement (x86 CET); only where the target has it
#   PIE                          position-independent executables (CMAKE_POSITION_INDEPENDENT_CODE)
#   -Wl,-z,relro -Wl,-z,now      ELF only: relocations resolved at start and made read-only
#
# Each flag is used only when the compiler (or linker) takes it. On macOS executables are PIE by
# default, relro and now are ELF linker options, and the SDK fortifies optimised builds by itself, so
# only the stack and control-flow flags the compiler accepts are added.
# tests/packaging/tst_hardening.sh checks the main executable of such a build with readelf.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(KORVA_HARDENED_CONFIGS Release RelWithDebInfo MinSizeRel)
set(KORVA_HARDENING OFF)
if(NOT KORVA_SANITIZE)
    if(CMAKE_CONFIGURATION_TYPES)
        set(KORVA_HARDENING ON)   # chosen per configuration below
    elseif(CMAKE_BUILD_TYPE IN_LIST KORVA_HARDENED_CONFIGS)
        set(KORVA_HARDENING ON)
    endif()
endif()

if(KORVA_HARDENING)
    list(JOIN KORVA_HARDENED_CONFIGS "," hardened_configs)
    set(hardened_config "$<CONFIG:${hardened_configs}>")
    set(hardening_compile_flags "")
    if(NOT APPLE AND NOT KORVA_BUILD_FUZZ)
        check_cxx_compiler_flag(-D_FORTIFY_SOURCE=2 KORVA_HAVE_FORTIFY_SOURCE)
        if(KORVA_HAVE_FORTIFY_SOURCE)
            # -U first: some compilers define it already (at another level).
            list(APPEND hardening_compile_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
        endif()
    endif()
    foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "KORVA_HAVE${flag}" have_flag)
        check_cxx_compiler_flag("${flag}" ${have_flag})
        if(${have_flag})
            list(APPEND hardening_compile_flags "${flag}")
        endif()
    endforeach()
    target_compile_options(korva_options INTERFACE "$<${hardened_config}:${hardening_compile_flags}>")

    check_pie_supported(OUTPUT_VARIABLE pie_message LANGUAGES CXX)
    if(CMAKE_CXX_LINK_PIE_SUPPORTED)
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    else()
        message(STATUS "Hardening: no PIE executables with this toolchain: ${pie_message}")
    endif()

    if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        set(hardening_link_flags "")
        foreach(option IN ITEMS relro now)
            check_linker_flag(CXX "-Wl,-z,${option}" KORVA_HAVE_LINKER_Z_${option})
            if(KORVA_HAVE_LINKER_Z_${option})
                list(APPEND hardening_link_flags "-Wl,-z,${option}")
            endif()
        endforeach()
        target_link_options(korva_options INTERFACE "$<${hardened_config}:${hardening_link_flags}>")
    endif()
    message(STATUS "Hardening (${KORVA_HARDENED_CONFIGS}): ${hardening_compile_flags} ${hardening_link_flags}")
else()
    message(STATUS "Hardening: off (build type '${CMAKE_BUILD_TYPE}', sanitizers '${KORVA_SANITIZE}')")
endif()
