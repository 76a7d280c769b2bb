# Builds the sample game's payloads in two build folders at different places and depths, then its CDN
# content set from each: the payload files, bundle names and catalogs must be the same bytes.
# -DWORK=<scratch> -DFIXTURE=<tests/samples/modules> -DCXX=<compiler> -DBUILD_TYPE=<type>
# -DLIB=<liblantern.so> -DAOTMETA=<lantern-aotmeta> -DCONTENT=<lantern-content>
file(REMOVE_RECURSE "${WORK}")
set(folders "${WORK}/one" "${WORK}/second/build-of-the-same-commit")
foreach(dir IN LISTS folders)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${FIXTURE}" -B "${dir}" -G Ninja
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DLANTERN_LIB=${LIB} -DLANTERN_AOTMETA=${AOTMETA}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring ${dir} failed:\n${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${dir}" --target lantern-game-payloads -j 2
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building ${dir} failed:\n${out}")
  endif()
  execute_process(COMMAND "${CONTENT}" build --manifest "${dir}/samples/game/payloads/game-content.remote.json"
      --out "${dir}/content" --version 1 --remote-prefix http://content.invalid/lantern
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "content build in ${dir} failed:\n${out}")
  endif()
endforeach()

list(GET folders 0 a)
list(GET folders 1 b)
set(same
  samples/game/payloads/Assets/_Project/Res/HotFrame/GameFrame.dll.bytes
  samples/game/payloads/Assets/_Project/Res/HotGame/GameMain.dll.bytes
  samples/game/payloads/Assets/_Project/Res/AOT/lantern.dll.bytes
  content/cdn/Android/catalog_game_1.json
  content/cdn/Android/catalog_game_1.hash)
foreach(f IN LISTS same)
  if(NOT EXISTS "${a}/${f}")
    message(FATAL_ERROR "the build left no ${a}/${f}")
  endif()
  file(SHA256 "${a}/${f}" ha)
  file(SHA256 "${b}/${f}" hb)
  if(NOT ha STREQUAL hb)
    message(FATAL_ERROR "${f} differs between the two builds (${ha} and ${hb})")
  endif()
endforeach()
file(GLOB bundles_a RELATIVE "${a}/content/cdn/Android" "${a}/content/cdn/Android/*.bundle")
file(GLOB bundles_b RELATIVE "${b}/content/cdn/Android" "${b}/content/cdn/Android/*.bundle")
if(NOT bundles_a STREQUAL bundles_b OR NOT bundles_a MATCHES "^GameCode_[0-9a-f]+\\.bundle$")
  message(FATAL_ERROR "bundle names differ or are missing: '${bundles_a}' and '${bundles_b}'")
endif()
