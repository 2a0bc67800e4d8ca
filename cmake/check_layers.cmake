# Fails when a file of a layer includes a header of a layer it may not use, or
# when Qt appears outside the window. Run as a test:
#   cmake -DROOT=<repository> -P cmake/check_layers.cmake
# A folder of tests/ may use what the src/ folder of the same name may use, and
# the helpers beside the tests of those layers.
cmake_minimum_required(VERSION 3.25)

set(allowed_platform platform)
set(allowed_billing platform billing)
set(allowed_output platform billing output)
set(allowed_store platform billing output store)
set(allowed_report platform billing output report)
set(allowed_run platform billing output run)
set(allowed_batch platform billing output store report run batch varnel)
set(allowed_window platform billing output run window varnel)
set(allowed_fuzz platform billing output fuzz)
set(layers platform billing output store report run batch window)

set(faults "")
foreach(tree src tests bench)
  file(GLOB_RECURSE files RELATIVE ${ROOT}/${tree} ${ROOT}/${tree}/*.h ${ROOT}/${tree}/*.cc)
  foreach(file ${files})
    string(REGEX MATCH "^[^/]+" folder "${file}")
    if(tree STREQUAL "bench")
      set(folder fuzz)  # the benchmarks use what the fuzzer uses
    endif()
    if(NOT DEFINED allowed_${folder})
      continue()
    endif()
    file(STRINGS ${ROOT}/${tree}/${file} includes REGEX "^#include [\"<]")
    foreach(line ${includes})
      if(line MATCHES "^#include \"([a-z_]+)/")
        set(used ${CMAKE_MATCH_1})
        if(NOT used IN_LIST allowed_${folder})
          list(APPEND faults "${tree}/${file}: ${folder} may not include ${used}/ (${line})")
        endif()
      elseif(line MATCHES "^#include <Q" AND NOT folder STREQUAL "window")
        list(APPEND faults "${tree}/${file}: Qt belongs to the window (${line})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
