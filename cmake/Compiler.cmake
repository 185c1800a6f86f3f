set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "The kind of build" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g1 -DNDEBUG")

add_compile_options(-Wall -Wextra -Wshadow -Werror)
# The fault guard throws from the faulting instruction. With that, GCC 12 takes temporaries of its own for
# uninitialised variables.
add_compile_options("$<$<CXX_COMPILER_ID:GNU>:-fnon-call-exceptions;-Wno-maybe-uninitialized>")
# The G.711 tables are computed while compiling.
add_compile_options($<$<CXX_COMPILER_ID:Clang>:-fconstexpr-steps=10000000>)
# Log lines name source files from the project's root.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

set(ZELMO_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")
if(ZELMO_SANITIZE)
    add_compile_options(-fsanitize=${ZELMO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
    add_link_options(-fsanitize=${ZELMO_SANITIZE})
endif()

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
