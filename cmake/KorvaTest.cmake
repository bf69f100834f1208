# korva_add_test(<name> SOURCES ... [LIBS ...] [GUI] [LABELS ...] [TIMEOUT s] [LAUNCHER cmd args...])
#
# One Qt Test executable registered with CTest. GUI tests run on the offscreen
# platform so they need no display. Labels let the test script pick groups
# (for example the link tests for the ThreadSanitizer pass). A launcher runs the
# test through another program (for example its own D-Bus session bus).
function(korva_add_test name)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Every test may use the Core test support (loopback addresses, the fake clock); window tests add
    # korva_test_support_ui. Headers come from the libraries a test links, helpers beside it from its
    # own folder.
    target_link_libraries(${name} PRIVATE korva_options Qt6::Test korva_test_support ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
    set(env "LC_ALL=C.UTF-8")
    if(ARG_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${env}"
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}")
endfunction()
