# One static library per source folder, each linked only to the folders below it, so a reach
# upwards fails to link instead of hiding in one big library. The order is a table of
# "folder:below below ..." entries; tools/check-layers.py reads the same tables, so a header-only
# reach upwards, which no link shows, fails a test.
#
#   brindle_layered_libraries(PREFIX <prefix> LAYERS <entries...>
#                             [LINK <libraries...>] [INCLUDES <folders...>] [OTHER_FOLDERS <names...>])
#
# Makes <prefix><folder> for each entry from the folder's *.cpp and *.h below the current source
# folder (an interface library when it has headers only), linked PUBLIC to LINK and to the
# libraries of the folders it names. A folder of the current source folder that is neither in the
# table nor in OTHER_FOLDERS (folders that hold no code) is an error, not a folder quietly left out
# of the build. Sets <prefix>folders in the caller's scope to the table's folders in order.
function(brindle_layered_libraries)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX" "LAYERS;LINK;INCLUDES;OTHER_FOLDERS")
    set(known ${arg_OTHER_FOLDERS})
    set(folders "")
    foreach(layer ${arg_LAYERS})
        string(REPLACE ":" ";" parts "${layer}")
        list(GET parts 0 folder)
        list(LENGTH parts count)
        set(below "")
        if(count GREATER 1)
            list(GET parts 1 below)
            separate_arguments(below)
        endif()
        list(APPEND known ${folder})
        list(APPEND folders ${folder})
        set(target ${arg_PREFIX}${folder})
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
        if(sources)
            add_library(${target} STATIC ${sources} ${headers})
            set(scope PUBLIC)
        elseif(headers)
            # Headers only: nothing to compile, but the folder still takes its place in the order.
            add_library(${target} INTERFACE)
            set(scope INTERFACE)
        else()
            file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
            message(FATAL_ERROR "${where} has no sources")
        endif()
        target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src ${arg_INCLUDES})
        target_link_libraries(${target} ${scope} ${arg_LINK})
        foreach(lower ${below})
            target_link_libraries(${target} ${scope} ${arg_PREFIX}${lower})
        endforeach()
    endforeach()

    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${entries})
        if(IS_DIRECTORY ${dir})
            get_filename_component(name ${dir} NAME)
            if(NOT name IN_LIST known)
                file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
                message(FATAL_ERROR "${where} is not in the table of layers")
            endif()
        endif()
    endforeach()
    set(${arg_PREFIX}folders ${folders} PARENT_SCOPE)
endfunction()
