# Included by the engine's CMakeLists.txt: each room of the engine may include the headers of the
# rooms below it and its own, never one above, so that the input forms know nothing of outputs
# and an operation never reaches into the walk and its lanes. A wrong include stops the configure
# step, naming the file and the line.
set(engine_rooms_allowed
    "input|input"
    "output|input output"
    "threads|input threads"
    "ops|input output threads ops"
    "run|input output threads ops run")
file(GLOB engine_top_files RELATIVE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/*.h
     ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(rule IN LISTS engine_rooms_allowed)
    string(REPLACE "|" ";" rule "${rule}")
    list(GET rule 0 room)
    list(GET rule 1 allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    file(GLOB sources ${CMAKE_CURRENT_LIST_DIR}/${room}/*.h ${CMAKE_CURRENT_LIST_DIR}/${room}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"engine/[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"engine/([a-z_]+)/.*" "\\1" target "${line}")
            if(NOT target IN_LIST allowed)
                file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
                message(FATAL_ERROR "${shown}: ${line}: the engine's ${room}/ room may include only ${allowed}")
            endif()
        endforeach()
    endforeach()
endforeach()
# The top holds what every room shares (the ports, the request, the run's context) and includes
# no room but the input's pixel counts, which the context sums.
foreach(file IN LISTS engine_top_files)
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/${file} includes REGEX "^#include \"engine/[a-z_]+/")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "engine/input/histogram_count.h")
            message(FATAL_ERROR "engine/${file}: ${line}: the engine's top includes no room")
        endif()
    endforeach()
endforeach()
