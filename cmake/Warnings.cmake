# Warnings for our own targets only; third-party headers come in as SYSTEM.
# clang (the fuzz build) has no -Wshadow=local.
function(zivrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter)
  if(ZIVREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
