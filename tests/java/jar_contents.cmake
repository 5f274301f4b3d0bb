# The jar holds every public class of the binding: run as
# cmake -DJAR_TOOL=... -DJAR=... -P jar_contents.cmake
execute_process(COMMAND ${JAR_TOOL} tf ${JAR} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${JAR}")
endif()
foreach(class Daxo DaxoException DaxoImage DaxoOptions DaxoResult norluDaxoUtil)
  string(FIND "${listing}" "com/norlu/daxo/${class}.class" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${JAR} lacks com/norlu/daxo/${class}.class")
  endif()
endforeach()
