# The ONNX Runtime library and the PP-OCR models of the embedded recognition service.
# scripts/install-deps.sh fetches them (pinned, checksum-verified) into MOYE_ENGINE_DEPS
# and makes the fused models from them (scripts/fuse-model.py).
# At run time the service finds them beside the program (libonnxruntime.so.1 and
# models/), or in the folder of the deploy setting EngineFolder; the library is opened
# with dlopen by its full path, so the program needs no rpath for it.

set(MOYE_ENGINE_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
    "Folder holding libonnxruntime.so.1 and models/ (filled by scripts/install-deps.sh)")
set(MOYE_ENGINE_FILES
    libonnxruntime.so.1
    models/ch_PP-OCRv4_det_infer.onnx
    models/ch_PP-OCRv4_rec_infer.onnx
    models/ch_PP-OCRv4_det_fused.onnx
    models/ch_PP-OCRv4_rec_fused.onnx
    models/ppocr_keys_v1.txt)

foreach(f IN LISTS MOYE_ENGINE_FILES)
    if(NOT EXISTS "${MOYE_ENGINE_DEPS}/${f}")
        message(WARNING "${MOYE_ENGINE_DEPS}/${f} is missing: run scripts/install-deps.sh "
                        "${CMAKE_BINARY_DIR} (make deps). Chinese recognition refuses without it.")
    endif()
endforeach()

# ONNX Runtime's C API headers, vendored (MIT).
add_library(moye_onnxruntime_headers INTERFACE)
target_include_directories(moye_onnxruntime_headers SYSTEM INTERFACE
    ${CMAKE_SOURCE_DIR}/third_party/onnxruntime/include)

# Makes the files visible beside the programs of a build folder (the build tree mirrors
# the installed layout), as links into the deps folder.
function(moye_engine_files_beside dir)
    file(MAKE_DIRECTORY "${dir}/models")
    foreach(f IN LISTS MOYE_ENGINE_FILES)
        file(CREATE_LINK "${MOYE_ENGINE_DEPS}/${f}" "${dir}/${f}" SYMBOLIC)
    endforeach()
endfunction()

moye_engine_files_beside(${CMAKE_BINARY_DIR}/bin)
moye_engine_files_beside(${CMAKE_BINARY_DIR}/tests)
moye_engine_files_beside(${CMAKE_BINARY_DIR}/bench)

install(FILES "${MOYE_ENGINE_DEPS}/libonnxruntime.so.1" DESTINATION bin)
install(FILES "${MOYE_ENGINE_DEPS}/models/ch_PP-OCRv4_det_infer.onnx"
              "${MOYE_ENGINE_DEPS}/models/ch_PP-OCRv4_rec_infer.onnx"
              "${MOYE_ENGINE_DEPS}/models/ch_PP-OCRv4_det_fused.onnx"
              "${MOYE_ENGINE_DEPS}/models/ch_PP-OCRv4_rec_fused.onnx"
              "${MOYE_ENGINE_DEPS}/models/ppocr_keys_v1.txt"
        DESTINATION bin/models)
install(FILES ${CMAKE_SOURCE_DIR}/THIRD_PARTY_NOTICES DESTINATION share/doc/moye_ocr)
