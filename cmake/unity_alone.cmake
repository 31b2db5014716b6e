# Program files compiled on their own, outside their layer's unity build: their file-local names clash with a
# neighbour's.
set(UNITY_ALONE
    home/directoryselectionwidget.cpp
    home/transportrecordwidget.cpp
    home/cloudstackedview.cpp
    convert/batch/convertsetting.cpp
    annotation/textboxitem_format.cpp
    document/docsaveastask.cpp
    widgets/imagecolorbtn.cpp
    config/convertconfig.cpp
)
foreach(_file ${UNITY_ALONE})
    set_source_files_properties("${CMAKE_SOURCE_DIR}/${_file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
