# daxo_convert_assets(TARGET FORMAT <name> [RAW] [FORCE] [EMBED] FILES <png>...)
#
# Converts PNG assets at build time with the daxo tool, so an asset pipeline
# needs no script of its own. Each FILE becomes
# ${CMAKE_CURRENT_BINARY_DIR}/daxo_assets/<stem>.daxo (or .raw with RAW),
# rebuilt whenever the PNG or the tool changes, and TARGET depends on them.
# With EMBED the outputs are C sources (a const array per asset) compiled into
# TARGET instead (the C language must be enabled). The list of outputs is
# stored in the TARGET property DAXO_ASSETS.
function(daxo_convert_assets target)
  cmake_parse_arguments(DAXO "RAW;FORCE;EMBED" "FORMAT" "FILES" ${ARGN})
  if(NOT DAXO_FORMAT)
    message(FATAL_ERROR "daxo_convert_assets: FORMAT is required")
  endif()
  if(NOT DAXO_FILES)
    message(FATAL_ERROR "daxo_convert_assets: FILES is required")
  endif()
  if(TARGET daxo::tool)
    set(tool daxo::tool)
  elseif(TARGET daxo_tool)
    set(tool daxo_tool)
  else()
    message(FATAL_ERROR "daxo_convert_assets: the daxo tool target is not available")
  endif()
  # In a cross build the installed tool is a program of the target: it runs
  # through the emulator, which CMake adds by itself to the project's own
  # executables only.
  set(run ${tool})
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND tool STREQUAL "daxo::tool")
    set(run ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:daxo::tool>)
  endif()
  set(flags -f ${DAXO_FORMAT})
  set(ext .daxo)
  if(DAXO_RAW)
    list(APPEND flags --raw)
    set(ext .raw)
  endif()
  if(DAXO_FORCE)
    list(APPEND flags --force)
  endif()
  if(DAXO_EMBED)
    list(APPEND flags --emit c)
    string(APPEND ext .c)
  endif()
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/daxo_assets)
  set(outputs)
  foreach(file ${DAXO_FILES})
    get_filename_component(abs ${file} ABSOLUTE)
    get_filename_component(stem ${file} NAME_WE)
    set(out ${outdir}/${stem}${ext})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${run} convert ${abs} ${flags} -o ${out}
      DEPENDS ${abs} ${tool}
      COMMENT "daxo: ${file} -> ${stem}${ext} (${DAXO_FORMAT})"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  if(DAXO_EMBED)
    target_sources(${target} PRIVATE ${outputs})
  else()
    get_property(calls TARGET ${target} PROPERTY DAXO_ASSET_CALLS)
    if(NOT calls)
      set(calls 0)
    endif()
    math(EXPR calls "${calls} + 1")
    set_property(TARGET ${target} PROPERTY DAXO_ASSET_CALLS ${calls})
    add_custom_target(${target}_daxo_assets_${calls} DEPENDS ${outputs})
    add_dependencies(${target} ${target}_daxo_assets_${calls})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY DAXO_ASSETS ${outputs})
endfunction()
