# Shared helpers for the project's targets.

function(vexa_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
        if(VEXA_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# vexa_library(NAME SOURCES... [LIBS ...]) - a static library of one src/ folder.
function(vexa_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    vexa_warnings(${name})
endfunction()

# vexa_test(NAME SOURCES... LIBS... [LABEL unit|gui|media|e2e] [X11])
# Widget tests run offscreen; X11 tests need the server that ./dev test starts under xvfb-run.
function(vexa_test name)
    cmake_parse_arguments(ARG "X11" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # The thread sanitizer makes a test five to fifteen times slower.
    set(functionTimeout)
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
        # Qt Test's own watchdog stops a test function after five minutes; the test's limit holds.
        math(EXPR functionTimeout "${ARG_TIMEOUT} * 1000")
        set(functionTimeout "QTEST_FUNCTION_TIMEOUT=${functionTimeout}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    vexa_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set(env
        "VEXA_TOOL=$<TARGET_FILE:vexa-tool>"
        "VEXA_PLAYER=$<TARGET_FILE:vexa-player>"
        "VEXA_AUDIO_SINK=fakesink"
        "VEXA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        "QTWEBENGINE_DISABLE_SANDBOX=1"
        "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking --disable-component-update --no-first-run"
        "LC_ALL=C.UTF-8"
        # Map pages never reach the internet from a test; their tile servers are local.
        "http_proxy=http://127.0.0.1:9"
        "https_proxy=http://127.0.0.1:9"
        "no_proxy=127.0.0.1,localhost"
        # Sanitizer builds: GLib, GStreamer and fontconfig keep some memory until exit by design.
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
        # The web engine's own code frees some objects through a base of another size.
        "ASAN_OPTIONS=new_delete_type_mismatch=0"
        # Undefined behaviour stops the test (the presets build without recovery) and says where.
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        # Thread sanitizer: only races in our code count; Qt, GLib and GStreamer are not built with
        # it, and the synchronisation inside them is invisible to it (cmake/tsan.supp).
        # suppress_equal_addresses=0: a compositor's picture copy "races" on every row of every
        # picture, each a new address; the sanitizer's list of reported addresses, searched end to
        # end for each, made a 10 s clip take over 15 minutes (10 s without it). The same report
        # is still said once, by its stacks.
        "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:second_deadlock_stack=1:report_signal_unsafe=0:die_after_fork=0:suppress_equal_addresses=0"
        ${functionTimeout})
    if(NOT ARG_X11)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
    add_dependencies(${name} vexa-tool)
endfunction()
