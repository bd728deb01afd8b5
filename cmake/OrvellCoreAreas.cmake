# The core is one static library per area. An area includes only its own headers and those of the
# areas it names in DEPENDS, directly: leaning on another area's edges would let a change there
# break this one, and the declared graph would stop describing the code. The graph must have no
# cycle (CMake accepts cycles between static libraries, so nothing else would refuse one).
#
# The includes are checked when CMake configures (over the sources each area's sources.cmake
# lists, so new files count at once) and again at build time for the areas whose files changed.
# This file is also the build-time check's script: cmake -DORVELL_AREA_ARGS=<file> -P <this file>.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Which area owns an included path: "<area>/..." for a folder, the root headers for base.
function(_orvell_core_include_owner header areas base_headers out_var)
  set(owner "")
  if(header MATCHES "^([A-Za-z0-9_]+)/")
    if(CMAKE_MATCH_1 IN_LIST areas)
      set(owner ${CMAKE_MATCH_1})
    endif()
  elseif(header IN_LIST base_headers)
    set(owner base)
  endif()
  set(${out_var} "${owner}" PARENT_SCOPE)
endfunction()

# Appends to out_var one line per include of an undeclared area and per declared area that is no
# longer included (a stale edge would forbid the reverse include for no reason).
function(_orvell_core_include_errors area depends areas base_headers files source_dir out_var)
  set(errors "")
  set(used "")
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    file(RELATIVE_PATH shown ${source_dir} ${file})
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header
                           "${line}")
      _orvell_core_include_owner("${header}" "${areas}" "${base_headers}" owner)
      if(owner STREQUAL "" OR owner STREQUAL area)
        continue()
      endif()
      list(APPEND used ${owner})
      if(NOT owner IN_LIST depends)
        list(APPEND errors "core area ${area} includes ${header} (${shown}), which it does not \
link: link it (DEPENDS ${owner} in src/core/CMakeLists.txt) or move the code")
      endif()
    endforeach()
  endforeach()
  foreach(dep IN LISTS depends)
    if(NOT dep IN_LIST used)
      list(APPEND errors "core area ${area} declares DEPENDS ${dep} but includes nothing of it: \
drop it from src/core/CMakeLists.txt")
    endif()
  endforeach()
  set(${out_var} "${errors}" PARENT_SCOPE)
endfunction()

function(_orvell_core_fail errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR
    "The core areas' includes do not match their declared dependencies:\n  ${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # Written at configure time by orvell_core_check_areas(): area, depends, areas, base_headers,
  # files, source_dir, stamp.
  include(${ORVELL_AREA_ARGS})
  _orvell_core_include_errors(${area} "${depends}" "${areas}" "${base_headers}" "${files}"
                              ${source_dir} errors)
  if(errors)
    _orvell_core_fail("${errors}")
  endif()
  file(TOUCH ${stamp})
  return()
endif()

set(ORVELL_CORE_AREAS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# orvell_core_area(<area> [DEPENDS <area>...]): the static library orvell_core_<area>, compiled
# like every core source (orvell_core_common, warnings, the shared precompiled header). A folder
# area's files come from <area>/sources.cmake; base (the root files) lists its own.
function(orvell_core_area area)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  set(target orvell_core_${area})
  add_library(${target} STATIC)
  list(TRANSFORM A_DEPENDS PREPEND orvell_core_ OUTPUT_VARIABLE dep_targets)
  target_link_libraries(${target} PUBLIC ${dep_targets} orvell_core_common)
  orvell_warnings(${target})
  orvell_use_pch(${target})
  # moc reads only the area's own headers, and no area generates headers at build time, so the
  # area's moc step need not wait for the libraries it links; otherwise each level of the graph
  # would wait for the one below to be archived before compiling.
  set_target_properties(${target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
  set_property(GLOBAL APPEND PROPERTY ORVELL_CORE_AREAS ${area})
  set_property(GLOBAL PROPERTY ORVELL_CORE_DEPENDS_${area} ${A_DEPENDS})
  if(NOT area STREQUAL "base")
    include(${CMAKE_CURRENT_SOURCE_DIR}/${area}/sources.cmake)
  endif()
endfunction()

# Call once all areas are declared and their sources listed: checks the graph and the includes,
# and sets up the build-time re-check.
function(orvell_core_check_areas)
  get_property(areas GLOBAL PROPERTY ORVELL_CORE_AREAS)
  set(errors "")
  set(stamps "")

  foreach(area IN LISTS areas)
    get_property(deps_${area} GLOBAL PROPERTY ORVELL_CORE_DEPENDS_${area})
    foreach(dep IN LISTS deps_${area})
      if(NOT dep IN_LIST areas)
        list(APPEND errors "core area ${area} depends on ${dep}, which is not a core area")
      endif()
    endforeach()
  endforeach()

  # Peel off areas whose dependencies are all peeled; whatever is left sits on a cycle or above one.
  set(left ${areas})
  while(left)
    set(peeled "")
    foreach(area IN LISTS left)
      set(blocked FALSE)
      foreach(dep IN LISTS deps_${area})
        if(dep IN_LIST left)
          set(blocked TRUE)
        endif()
      endforeach()
      if(NOT blocked)
        list(APPEND peeled ${area})
      endif()
    endforeach()
    if(NOT peeled)
      break()
    endif()
    list(REMOVE_ITEM left ${peeled})
  endwhile()
  if(left)
    list(GET left 0 node)
    set(path "")
    while(NOT node IN_LIST path)
      list(APPEND path ${node})
      foreach(dep IN LISTS deps_${node})
        if(dep IN_LIST left)
          set(node ${dep})
          break()
        endif()
      endforeach()
    endwhile()
    list(FIND path ${node} start)
    list(SUBLIST path ${start} -1 cycle)
    list(APPEND cycle ${node})
    list(JOIN cycle " -> " cycle_text)
    list(APPEND errors "core areas depend on each other in a cycle (${cycle_text}): one of them \
includes an area above it: move that code to where it belongs")
  endif()

  get_target_property(base_sources orvell_core_base SOURCES)
  list(FILTER base_sources INCLUDE REGEX "\\.h$")
  set(base_headers orvell_config.h)
  foreach(header IN LISTS base_sources)
    get_filename_component(name ${header} NAME)
    list(APPEND base_headers ${name})
  endforeach()

  foreach(area IN LISTS areas)
    get_target_property(sources orvell_core_${area} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(h|cpp)$")
    list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    _orvell_core_include_errors(${area} "${deps_${area}}" "${areas}" "${base_headers}"
                                "${sources}" ${CMAKE_CURRENT_SOURCE_DIR} area_errors)
    list(APPEND errors ${area_errors})

    # The build-time re-check: an edit that adds an include does not re-run CMake.
    set(args ${CMAKE_CURRENT_BINARY_DIR}/area_checks/${area}.cmake)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/area_checks/${area}.stamp)
    file(CONFIGURE OUTPUT ${args} CONTENT "set(area ${area})
set(depends \"${deps_${area}}\")
set(areas \"${areas}\")
set(base_headers \"${base_headers}\")
set(files \"${sources}\")
set(source_dir \"${CMAKE_CURRENT_SOURCE_DIR}\")
set(stamp \"${stamp}\")
" @ONLY)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DORVELL_AREA_ARGS=${args} -P ${ORVELL_CORE_AREAS_SCRIPT}
      DEPENDS ${sources} ${args} ${ORVELL_CORE_AREAS_SCRIPT}
      COMMENT "Checking the includes of core area ${area}"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  # A target of its own: a custom command inside an area would wait for the libraries the area
  # links, and the area's compiles with it.
  add_custom_target(orvell_core_area_checks DEPENDS ${stamps})
  foreach(area IN LISTS areas)
    add_dependencies(orvell_core_${area} orvell_core_area_checks)
  endforeach()

  if(errors)
    _orvell_core_fail("${errors}")
  endif()
endfunction()
