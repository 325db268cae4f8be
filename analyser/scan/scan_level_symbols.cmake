# Reads the symbols of the scanner objects of the SIMD levels (fast_scan_<level>.cc, built for
# different instruction sets) and fails unless the linker can never take the code of one level
# for another's (fast_scan_core.inc says why it could):
# - every symbol of a level's object that the linker resolves across objects (global or weak)
#   is the level's one entry point, vostrel::scan_<level>, or lies in vostrel::<level>;
# - no weak symbol (an inline function, a template: one copy kept for the whole program) is
#   defined in two levels' objects.
# Local symbols cannot stand for another object's and are left alone: the compiler's labels
# and constructors, and the constants of the headers an unoptimised build keeps in each object.
#
#   cmake -DNM=nm -DOBJECTS="a.o|b.o|..." -P scan_level_symbols.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" objects "${OBJECTS}")
set(failures "")
set(levels "")
foreach(object IN LISTS objects)
  get_filename_component(file "${object}" NAME)
  if(NOT file MATCHES "^fast_scan_([a-z0-9]+)\\.")
    message(FATAL_ERROR "${object} is not the object of a scan level")
  endif()
  set(level "${CMAKE_MATCH_1}")
  list(APPEND levels "${level}")
  string(LENGTH "${level}" length)
  execute_process(COMMAND "${NM}" --defined-only "${object}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${object}: ${error}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(entries 0)
  set(weak_${level} "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z?]) (.+)$")
      continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    # Global (upper case) or weak or unique (w, v, u): seen by the linker.
    if(NOT type MATCHES "^[A-Zuvw]$")
      continue()
    endif()
    # The compiler's pointer to the C++ unwinder's personality routine, beside the unwinding
    # tables of some builds (unoptimised, instrumented): one address, the same in every object.
    if(name STREQUAL "DW.ref.__gxx_personality_v0")
      continue()
    endif()
    # The type information of a function type (_ZTIF..., its name _ZTSF...), which the
    # sanitizer's check of indirect calls keeps beside each function: data that names a type,
    # the same in every object, never code.
    if(name MATCHES "^_ZT[IS]F")
      continue()
    endif()
    if(type MATCHES "^[WVuvw]$")
      list(APPEND weak_${level} "${name}")
    endif()
    if(name MATCHES "^_ZN7vostrel[0-9]+scan_${level}E")
      math(EXPR entries "${entries} + 1")
      continue()
    endif()
    # The mangled name of anything in vostrel::<level>, a member, a local static or lambda, a
    # guard variable, a table of a class: the namespace's nested name comes first.
    if(name MATCHES "^_Z(GV|T[VISHW])?Z?N[rVKRO]*7vostrel${length}${level}")
      continue()
    endif()
    string(APPEND failures "  ${file}: ${type} ${name}\n")
  endforeach()
  if(NOT entries EQUAL 1)
    string(APPEND failures "  ${file}: ${entries} entry points vostrel::scan_${level}, not one\n")
  endif()
endforeach()

list(LENGTH levels count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET levels ${i} a)
  math(EXPR next "${i} + 1")
  if(next GREATER last)
    continue()
  endif()
  foreach(j RANGE ${next} ${last})
    list(GET levels ${j} b)
    foreach(name IN LISTS weak_${a})
      if(name IN_LIST weak_${b})
        string(APPEND failures "  weak in both ${a} and ${b}: ${name}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(NOT count EQUAL 4)
  string(APPEND failures "  ${count} scan level objects, not the four levels\n")
endif()
if(failures)
  message(FATAL_ERROR "symbols of a scan level outside its namespace:\n${failures}")
endif()
message(STATUS "${count} scan levels, each within its namespace")
