# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, then builds and runs a host project against it through
# the CMake package, and a program through pkg-config; then packs the build with cpack and builds
# and runs the host against the unpacked .deb.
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

# The packages: cpack makes a .deb and a .tar.gz; the host builds and runs against the .deb
# unpacked into a folder of its own, as it would against the installed package.
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${cmake_bin} REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
if(NOT EXISTS ${BUILD_DIR}/CPackConfig.cmake)
    message(FATAL_ERROR "the build has no CPackConfig.cmake")
endif()
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
file(GLOB debs ${WORK_DIR}/packages/*.deb)
file(GLOB archives ${WORK_DIR}/packages/*.tar.gz)
list(LENGTH debs deb_count)
list(LENGTH archives archive_count)
if(NOT deb_count EQUAL 1 OR NOT archive_count EQUAL 1)
    message(FATAL_ERROR "expected one .deb and one .tar.gz, found: ${debs} ${archives}")
endif()

set(unpacked ${WORK_DIR}/deb-root)
run(${DPKG_DEB} -x ${debs} ${unpacked})
execute_process(COMMAND ${DPKG_DEB} --field ${debs} Package Version Depends
    OUTPUT_VARIABLE fields RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT fields MATCHES "Package: docmodel" OR NOT fields MATCHES "Depends: .*Qt|libqt")
    message(FATAL_ERROR "the .deb's control fields: ${fields}")
endif()
set(archive_root ${WORK_DIR}/archive-root)
file(MAKE_DIRECTORY ${archive_root})
run(${CMAKE_COMMAND} -E chdir ${archive_root} ${CMAKE_COMMAND} -E tar xzf ${archives})
foreach(root ${unpacked}/usr ${archive_root})
    file(GLOB_RECURSE contents LIST_DIRECTORIES false ${root}/*)
    foreach(part include/docmodel/docmodel.h include/docmodel/PropertyItemModel.h
            include/docmodel/docmodel_export.h cmake/DocModel/DocModelConfig.cmake
            cmake/DocModel/DocModelConfigVersion.cmake pkgconfig/docmodel.pc libdocmodel.so
            libdocmodel.so.1)
        set(found ${contents})
        list(FILTER found INCLUDE REGEX "/${part}$")
        if(NOT found)
            message(FATAL_ERROR "${part} is not in ${root}")
        endif()
    endforeach()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/deb-host -DCMAKE_PREFIX_PATH=${unpacked}/usr
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/deb-host)
run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK_DIR}/deb-host/host)
