# Every layer is reached as "layer/Header.h", and a target reaches only its
# own layer and the layers it links: the source tree itself is no include
# folder. sortelka_folder_include(<target> <scope> <folder>) gives the
# target a folder of the build tree that holds a link to <folder> alone, so
# an include of a layer the target does not link is not found.
function(sortelka_folder_include target scope folder)
  set(dir ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# sortelka_layer(<name> <source>...): the static library of the layer in
# the current folder, named after it, that exports its own headers.
# Each function and object in a section of its own, so that the program's
# link (--gc-sections) leaves out what it never calls, such as the
# single-threaded walk that the tests check the file search against.
function(sortelka_layer name)
  add_library(${name} STATIC ${ARGN})
  sortelka_folder_include(${name} PUBLIC ${name})
  target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
endfunction()

# The layers, lowest first, and what each may include and link: the one list
# that tests/layers checks every pair against (docs/architecture.md draws
# it). Qt and libmpv are the outside libraries that some layers may use.
set(SORTELKA_LAYERS platform util tags qtbase media dialogs app)
set(SORTELKA_LAYER_USES_platform "")
set(SORTELKA_LAYER_USES_util platform)
set(SORTELKA_LAYER_USES_tags platform)
set(SORTELKA_LAYER_USES_qtbase platform Qt)
set(SORTELKA_LAYER_USES_media qtbase platform Qt libmpv)
set(SORTELKA_LAYER_USES_dialogs qtbase util platform Qt)
set(SORTELKA_LAYER_USES_app dialogs media qtbase tags util platform Qt)
