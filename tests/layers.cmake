# Checks that every include between folders of src/ points down the layers, and that nothing
# below the screens sees Qt Widgets. Run by ctest as
#   cmake -DSRC=<src> -DWIDGETS_INCLUDE=<QtWidgets include folder> -P layers.cmake

cmake_minimum_required(VERSION 3.25)

# What each folder may include besides itself. The wire reading rules (with the decoding
# fault) are the one exception: models read the service's JSON with them too.
set(base util platform)
set(allowed_util platform)
set(allowed_platform "")     # the operating system: below everything
set(allowed_records models util)
set(allowed_models util)
set(allowed_storage ${base})
set(allowed_auth records storage models ${base})
set(allowed_api auth records storage models ${base})
set(allowed_stream api auth records storage models ${base})
set(allowed_state stream api auth records storage models ${base})
set(core api records auth storage stream models state util platform)
set(allowed_theme models ${base})
set(allowed_widgets theme state stream api auth records storage models ${base})
set(allowed_desktop widgets ${allowed_widgets})
# Screens reach the service only through the application state: of the client itself they
# see its failures and the arguments its operations take.
set(screen_dirs app shell signin account viewer phones files billing support)
set(allowed_screens desktop widgets theme state stream records models auth storage ${base})
# Card details go to the payment provider, not the service: the add-card sheet calls the
# tokenizer itself. Uploads take their source, and a local file failure is one of the client's.
set(screen_api_headers api/api_exception.h api/rest_types.h api/card_tokenizer.h
  api/upload_source.h api/download_sink.h)
set(models_record_headers records/wire_rules.h)
set(widget_free ${core})
# The platform's own dialogs paint, so they sit with the screens' library, above the core.
set(ui_platform_dirs platform/dialogs)
set(allowed_ui_platform ${base})
# The viewer reaches the phone's stream only through PhoneStream: none of its files sees the
# gateway link or the WebRTC session.
set(viewer_hidden_headers stream/gateway_connection.h stream/webrtc_session.h)

if(NOT IS_DIRECTORY "${WIDGETS_INCLUDE}" OR NOT EXISTS "${WIDGETS_INCLUDE}/QWidget")
  message(FATAL_ERROR "layers: no Qt Widgets headers at '${WIDGETS_INCLUDE}'")
endif()
file(GLOB widget_headers RELATIVE ${WIDGETS_INCLUDE} ${WIDGETS_INCLUDE}/Q* ${WIDGETS_INCLUDE}/q*.h)

set(faults)
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
foreach(file ${files})
  if(NOT file MATCHES "/")
    continue()   # the library's entry and build settings see everything
  endif()
  string(REGEX MATCH "^[^/]+" dir ${file})
  get_filename_component(folder ${file} DIRECTORY)
  if(folder IN_LIST ui_platform_dirs)
    set(dir ui_platform)
    set(allowed ${allowed_ui_platform})
  elseif(dir IN_LIST screen_dirs)
    set(allowed ${allowed_screens})
  elseif(DEFINED allowed_${dir} OR dir STREQUAL "platform")
    set(allowed ${allowed_${dir}})
  else()
    list(APPEND faults "${file}: src/${dir} is not a known folder (add it to tests/layers.cmake)")
    continue()
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" header "${line}")
    if(dir IN_LIST widget_free)
      string(REGEX REPLACE "^QtWidgets/" "" bare "${header}")
      if(header MATCHES "^QtWidgets/" OR bare IN_LIST widget_headers)
        list(APPEND faults "${file}: includes the Widgets header <${header}>")
      endif()
    endif()
    if(dir STREQUAL "viewer" AND header IN_LIST viewer_hidden_headers)
      list(APPEND faults "${file}: the viewer reaches ${header} only through stream/phone_stream.h")
    endif()
    if(NOT header MATCHES "^([a-z0-9_]+)/")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    if(target STREQUAL dir OR NOT EXISTS ${SRC}/${header})
      continue()
    endif()
    if(target IN_LIST allowed)
      continue()
    endif()
    if(dir STREQUAL "models" AND header IN_LIST models_record_headers)
      continue()
    endif()
    if(dir IN_LIST screen_dirs AND (target IN_LIST screen_dirs OR header IN_LIST screen_api_headers))
      continue()
    endif()
    list(APPEND faults "${file}: src/${dir} may not include ${header}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "layers: ${count} files include only what their folder may")
