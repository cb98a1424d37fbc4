# The browser build: Emscripten's own toolchain, found through em-config where it is installed
# (Debian: apt-get install emscripten).
find_program(MAP220_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${MAP220_EM_CONFIG} EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE map220_emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
include(${map220_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
