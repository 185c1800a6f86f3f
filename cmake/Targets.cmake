# The kinds of target that the project has.

# What a host needs at run time.
add_custom_target(libraries)

# With -DCMAKE_UNITY_BUILD=ON each folder of a target is compiled as one file, which takes a fraction of the time. For
# that, a name that is private to a source file must be unique in its folder.
function(zelmo_unite_folders target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source)
        cmake_path(GET source PARENT_PATH folder)
        cmake_path(GET folder FILENAME group)
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${group})
    endforeach()
endfunction()

# zelmo_layer(NAME [EXCEPT file...] [USES library...])
# A static library of every source file in and below the current folder.
function(zelmo_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "EXCEPT;USES")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
    list(REMOVE_ITEM sources ${ARG_EXCEPT} "")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_USES})
    zelmo_unite_folders(${name})
endfunction()

# zelmo_shared_library(NAME FILE file-name [LINKED] SOURCES file... EXPORTS function... [USES library...])
# A deliverable in lib/ that exports the named functions and nothing else, and finds its siblings beside itself.
# A LINKED one, which hosts link, has the project's version in its soname, as Debian's libraries do: the file is
# file-name.1.0, and file-name.1 and file-name link to it. A plug-in is loaded by its file name alone.
function(zelmo_shared_library name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "LINKED" "FILE" "SOURCES;EXPORTS;USES")
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(CONFIGURE OUTPUT ${version_script} CONTENT "{ global: ${ARG_EXPORTS}; local: *; };\n")
    add_library(${name} SHARED ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_USES} INTERFACE interfaces)
    target_link_options(${name} PRIVATE LINKER:--version-script=${version_script} LINKER:--as-needed)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_FILE} BUILD_RPATH_USE_ORIGIN ON
                                             BUILD_RPATH $ORIGIN INSTALL_RPATH $ORIGIN LINK_DEPENDS ${version_script})
    if(ARG_LINKED)
        set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    endif()
    add_dependencies(libraries ${name})
    install(TARGETS ${name} EXPORT Zelmo)
endfunction()

# zelmo_test(NAME [USES library...])
# A test program of the source files in the current folder. Every case runs in a process of its own.
function(zelmo_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES")
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_USES} test_support)
    target_compile_options(${name} PRIVATE -O1)
    # Layers that are linked in statically find the libraries that they load by name through this path.
    target_link_options(${name} PRIVATE LINKER:--disable-new-dtags,-rpath,${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    add_dependencies(${name} libraries)
    zelmo_unite_folders(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 180)
endfunction()
