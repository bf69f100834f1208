# korva_library(<target> TIER <Core|Gui|Widgets> [INTERFACE] [HEADER_BASE <folder>]
#               SOURCES <files...> [LIBS <libraries...>] [PRIVATE_LIBS <libraries...>])
#
# One library of the project, from an explicit list of its sources and headers.
#
# Tiers. Core links at most Qt Core (logic, codec, threads, formats, texts, arithmetic, looks as plain
# values); Gui may link Qt Gui (pictures); Widgets may link Qt Widgets (windows, in ui/ folders). A
# library never links a library or a Qt module of a tier above its own: the configure step stops with
# an error that names both.
#
# Headers. The headers among SOURCES are the library's one include root, under their project path
# ("link/LinkStatus.h"; HEADER_BASE names another folder the paths start from, as tests/ for
# "support/FakeClock.h"). The root is a folder in the build tree that holds links to this library's
# headers and to nothing else, so a file sees only the headers of its own library and of the
# libraries it links.
#
# LIBS are linked PUBLIC (the library's headers include theirs), PRIVATE_LIBS privately. INTERFACE
# makes a header-only library.

set(KORVA_TIERS Core Gui Widgets)

# Qt modules by tier; a Qt module that is not listed here stops the configure step.
# Qt D-Bus and Qt SQL are Core modules: they need no window system (the desktop notifications and
# the record use them).
set(KORVA_QT_CORE_MODULES Qt6::Core Qt6::Network Qt6::Concurrent Qt6::DBus Qt6::Sql Qt6::Test)
set(KORVA_QT_GUI_MODULES Qt6::Gui Qt6::Svg)
set(KORVA_QT_WIDGETS_MODULES Qt6::Widgets Qt6::SvgWidgets)

set_property(GLOBAL PROPERTY KORVA_LIBRARIES "")

function(korva_library target)
    cmake_parse_arguments(ARG "INTERFACE" "TIER;HEADER_BASE" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "korva_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_TIER IN_LIST KORVA_TIERS)
        message(FATAL_ERROR "korva_library(${target}): TIER must be one of ${KORVA_TIERS}, not '${ARG_TIER}'")
    endif()
    if(ARG_INTERFACE AND ARG_PRIVATE_LIBS)
        message(FATAL_ERROR "korva_library(${target}): a header-only library has no PRIVATE_LIBS")
    endif()

    # The include root: links to this library's headers only, made afresh at every configure run so
    # that a header taken out of the list is no longer found.
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    if(NOT ARG_HEADER_BASE)
        set(ARG_HEADER_BASE "${PROJECT_SOURCE_DIR}")
    endif()
    get_filename_component(base "${ARG_HEADER_BASE}" ABSOLUTE)
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}")
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(path "${source}" ABSOLUTE)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE generated)
        if(NOT generated AND NOT EXISTS "${path}")
            message(FATAL_ERROR "korva_library(${target}): ${source} is listed but does not exist")
        endif()
        if(path MATCHES "\\.h$")
            file(RELATIVE_PATH name "${base}" "${path}")
            get_filename_component(folder "${root}/${name}" DIRECTORY)
            file(MAKE_DIRECTORY "${folder}")
            file(CREATE_LINK "${path}" "${root}/${name}" SYMBOLIC)
        endif()
    endforeach()

    if(ARG_INTERFACE)
        add_library(${target} INTERFACE ${ARG_SOURCES})
        target_include_directories(${target} INTERFACE "${root}")
        target_link_libraries(${target} INTERFACE korva_options ${ARG_LIBS})
    else()
        add_library(${target} STATIC ${ARG_SOURCES})
        target_include_directories(${target} PUBLIC "${root}")
        target_link_libraries(${target} PUBLIC korva_options ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    endif()
    set_property(TARGET ${target} PROPERTY KORVA_TIER ${ARG_TIER})
    set_property(TARGET ${target} PROPERTY KORVA_INCLUDE_ROOT "${root}")
    set_property(TARGET ${target} PROPERTY KORVA_LINKS ${ARG_LIBS} ${ARG_PRIVATE_LIBS})
    set_property(GLOBAL APPEND PROPERTY KORVA_LIBRARIES ${target})
endfunction()

# The tier of something a library links: a project library's own, a Qt module's from the lists above,
# Core for anything else (system libraries such as zlib and threads).
function(korva_tier_of item out)
    if(TARGET "${item}")
        get_target_property(tier "${item}" KORVA_TIER)
        if(tier)
            set(${out} ${tier} PARENT_SCOPE)
            return()
        endif()
    endif()
    if(item IN_LIST KORVA_QT_CORE_MODULES)
        set(${out} Core PARENT_SCOPE)
    elseif(item IN_LIST KORVA_QT_GUI_MODULES)
        set(${out} Gui PARENT_SCOPE)
    elseif(item IN_LIST KORVA_QT_WIDGETS_MODULES)
        set(${out} Widgets PARENT_SCOPE)
    elseif(item MATCHES "^Qt[0-9]*::")
        set(${out} Unknown PARENT_SCOPE)
    else()
        set(${out} Core PARENT_SCOPE)
    endif()
endfunction()

# Runs once every folder has been read: checks every library's links against its tier.
function(korva_check_tiers)
    get_property(libraries GLOBAL PROPERTY KORVA_LIBRARIES)
    set(problems "")
    foreach(target IN LISTS libraries)
        get_target_property(tier ${target} KORVA_TIER)
        get_target_property(links ${target} KORVA_LINKS)
        if(NOT links)
            continue()
        endif()
        list(FIND KORVA_TIERS ${tier} rank)
        foreach(item IN LISTS links)
            korva_tier_of("${item}" itemTier)
            if(itemTier STREQUAL "Unknown")
                string(APPEND problems "\n  ${target} links ${item}, a Qt module without a tier: add it to a"
                                       " KORVA_QT_*_MODULES list in cmake/KorvaLibrary.cmake")
                continue()
            endif()
            list(FIND KORVA_TIERS ${itemTier} itemRank)
            if(itemRank GREATER rank)
                string(APPEND problems "\n  ${target} (${tier} tier) links ${item} (${itemTier} tier)")
            endif()
        endforeach()
    endforeach()
    if(problems)
        message(FATAL_ERROR "A library links a tier above its own, or a Qt module without a tier:${problems}\n"
                            "Core libraries link Qt Core and Core libraries only, Gui libraries also Qt Gui "
                            "and Gui libraries; only Widgets libraries link Qt Widgets. Move the code that "
                            "needs the higher tier into a library of that tier (windows go into ui/ folders).")
    endif()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL korva_check_tiers)
