# voting_settings: what every target of the project is built with. Warnings for
# the project's own code (CI adds -Werror), the sanitizers on request, and on
# MinGW a static link.

add_library(voting_settings INTERFACE)

if(MSVC)
  target_compile_options(voting_settings INTERFACE /W4 /permissive-)
else()
  target_compile_options(voting_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -Woverloaded-virtual -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast -Wlogical-op -Wduplicated-cond
                             -Wduplicated-branches -Wmisleading-indentation>)
endif()

# So that the .exe needs no DLL of the compiler's (libstdc++, libgcc, winpthread),
# only those that every Windows has.
if(MINGW)
  target_link_options(voting_settings INTERFACE -static)
endif()

if(VOTING_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
endif()
