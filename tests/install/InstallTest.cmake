# Installs the build into a fresh prefix, then builds and runs a host project against it through
# the CMake package, and a program through pkg-config.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR QT_MAJOR CXX)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(internal IModelObjectFactoryCollection.h LocalUndo.h DestroyUndo.h ReadLimits.h)
    if(EXISTS ${prefix}/include/docmodel/${internal})
        message(FATAL_ERROR "internal header installed: ${internal}")
    endif()
endforeach()

# The registry and the concrete undo records are not part of the library's exported symbols.
file(GLOB_RECURSE shared_libs ${prefix}/*/libdocmodel.so)
list(GET shared_libs 0 shared_lib)
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -DC --defined-only ${shared_lib} OUTPUT_VARIABLE symbols)
if(NOT symbols MATCHES "IModelObjectFactory::create")
    message(FATAL_ERROR "the factory is not exported")
endif()
if(symbols MATCHES "IModelObjectFactoryCollection|C(Local|Buffer|Destroy|Create|Color|Text|Reference)Undo")
    message(FATAL_ERROR "internal classes are exported")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/host -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK_DIR}/host/host)

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_files ${prefix}/*/docmodel.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs docmodel
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know docmodel")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
get_filename_component(libdir ${pc_dir} DIRECTORY)
run(${CXX} -std=c++17 -fPIC ${SOURCE_DIR}/pkgconfig.cpp -o ${WORK_DIR}/pkgconfig ${flags}
    -Wl,-rpath,${libdir})
run(${WORK_DIR}/pkgconfig)
