# The sanitizers for our targets: ZT_SANITIZE=ON gives AddressSanitizer and
# UndefinedBehaviorSanitizer, ZT_SANITIZE=thread ThreadSanitizer (for the tests of
# exports called from several threads); every finding is fatal.
function(zt_sanitize target)
  if(ZT_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer
      $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-tsan>)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(ZT_SANITIZE)
    # GCC 12 reports false "may be used uninitialized" warnings inside libstdc++ (std::regex,
    # std::function) once the sanitizers instrument the code; the normal build keeps the warning.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
      $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Our own code: warnings as errors and, when asked, the sanitizers.
function(zt_our_code target)
  zt_warnings(${target})
  zt_sanitize(${target})
endfunction()
