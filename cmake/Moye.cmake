# Helpers that keep the layers apart: logic libraries never see QtWidgets, and never
# the shell (the application's own library, which may use all of them).

# Sources of the target start from the program's shared precompiled header (its
# flags and definitions match: the Qt module definitions are not used by its headers).
function(moye_uses_pch target)
    if(TARGET moye_pch)
        target_precompile_headers(${target} REUSE_FROM moye_pch)
    endif()
endfunction()

# Headers are included from the repository root ("view/Zoom.h"). The root of a folder is
# a directory of the build tree that holds that one folder (as a link), given to the
# folder's library and, through it, to the targets linking it: a library cannot even find
# the header of a folder it does not link, such as the shell's.
function(moye_folder_headers target folder_dir)
    get_filename_component(folder ${folder_dir} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${folder})
    if(NOT IS_SYMLINK ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${folder_dir} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# The logic library of the current folder; it finds the headers of its own folder.
function(moye_logic_library name)
    add_library(${name} STATIC ${ARGN})
    moye_uses_pch(${name})
    moye_folder_headers(${name} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY MOYE_LOGIC_LIBRARIES ${name})
endfunction()

# The shell's logic (settings file, start-up values): free of widgets like any logic
# library, but no other logic library may depend on it.
function(moye_shell_library name)
    moye_logic_library(${name} ${ARGN})
    set_property(GLOBAL APPEND PROPERTY MOYE_SHELL_LIBRARIES ${name})
endfunction()

# Collects every library a target links, following targets transitively.
function(_moye_collect_links target visited_var result_var)
    set(visited ${${visited_var}})
    set(result ${${result_var}})
    if(target IN_LIST visited)
        return()
    endif()
    list(APPEND visited ${target})
    set(links "")
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND links ${direct})
        endif()
    endif()
    get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
    if(iface)
        list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(APPEND result ${link})
        if(TARGET ${link})
            _moye_collect_links(${link} visited result)
        endif()
    endforeach()
    set(${visited_var} ${visited} PARENT_SCOPE)
    set(${result_var} ${result} PARENT_SCOPE)
endfunction()

function(moye_check_layers)
    get_property(libs GLOBAL PROPERTY MOYE_LOGIC_LIBRARIES)
    get_property(shell GLOBAL PROPERTY MOYE_SHELL_LIBRARIES)
    foreach(lib IN LISTS libs)
        set(visited "")
        set(links "")
        _moye_collect_links(${lib} visited links)
        foreach(link IN LISTS links)
            if(link MATCHES "Widgets")
                message(FATAL_ERROR "Logic library ${lib} links ${link}; logic stays free of QtWidgets.")
            endif()
            if(link IN_LIST shell AND NOT lib IN_LIST shell)
                message(FATAL_ERROR "Logic library ${lib} links the shell library ${link}; dependencies point from the shell to the logic, never back.")
            endif()
        endforeach()
    endforeach()
endfunction()

# A GoogleTest program run by ctest under the given label.
function(moye_test name label)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
    moye_test_uses_pch(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${label}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;${T_ENV}")
endfunction()

# OpenCV's core and imgproc modules (Debian ships no CMake package for them alone).
function(moye_find_opencv)
    find_path(MOYE_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
    find_library(MOYE_OPENCV_CORE opencv_core REQUIRED)
    find_library(MOYE_OPENCV_IMGPROC opencv_imgproc REQUIRED)
    add_library(moye_opencv INTERFACE IMPORTED GLOBAL)
    target_include_directories(moye_opencv SYSTEM INTERFACE ${MOYE_OPENCV_INCLUDE})
    target_link_libraries(moye_opencv INTERFACE ${MOYE_OPENCV_IMGPROC} ${MOYE_OPENCV_CORE})
endfunction()

# SDL2 for sound. Its pkg-config flags define _REENTRANT, which today's glibc ignores;
# left out so the libraries using SDL share the precompiled header with the others.
function(moye_find_sdl2)
    if(TARGET PkgConfig::SDL2)
        return()
    endif()
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
    get_target_property(options PkgConfig::SDL2 INTERFACE_COMPILE_OPTIONS)
    if(options)
        list(REMOVE_ITEM options -D_REENTRANT)
        set_target_properties(PkgConfig::SDL2 PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
    endif()
endfunction()

# A module opened by the program is checked against the checksum written beside it when
# built (a cut copy would crash the program when mapped). Its debugging information goes
# to a file of its own (FILE.debug, found by debuggers through the module's link to it):
# the program reads the whole module to check it each time it opens it, and the debugging
# information is most of its size (16 of the engine's 17 MB).
function(moye_seal_module target file)
    find_program(MOYE_OBJCOPY objcopy REQUIRED)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${MOYE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
        COMMAND ${MOYE_OBJCOPY} --strip-debug --add-gnu-debuglink=${file}.debug ${file}
        COMMAND ${CMAKE_COMMAND} -E sha256sum ${file} > ${file}.sha256
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
endfunction()
