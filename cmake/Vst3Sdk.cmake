# Builds the parts of the VST 3 SDK the plug-in uses into one static library.
# The default is Debian's copy (package juce-modules-source-data); a newer full
# SDK can be named with -DKTR_VST3_SDK_DIR=/path/to/vst3sdk.
set(KTR_VST3_SDK_DIR
    "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "Folder holding pluginterfaces/, base/ and public.sdk/ of the VST 3 SDK")

if(NOT EXISTS "${KTR_VST3_SDK_DIR}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "No VST 3 SDK at ${KTR_VST3_SDK_DIR} (set KTR_VST3_SDK_DIR)")
endif()

set(_ktr_sdk_sources
  base/source/baseiids.cpp
  base/source/fbuffer.cpp
  base/source/fdebug.cpp
  base/source/fobject.cpp
  base/source/fstreamer.cpp
  base/source/fstring.cpp
  base/source/updatehandler.cpp
  base/thread/source/flock.cpp
  pluginterfaces/base/conststringtable.cpp
  pluginterfaces/base/coreiids.cpp
  pluginterfaces/base/funknown.cpp
  pluginterfaces/base/ustring.cpp
  public.sdk/source/common/memorystream.cpp
  public.sdk/source/common/pluginview.cpp
  public.sdk/source/vst/vstbus.cpp
  public.sdk/source/vst/vstcomponent.cpp
  public.sdk/source/vst/vstcomponentbase.cpp
  public.sdk/source/vst/vsteditcontroller.cpp
  public.sdk/source/vst/vstinitiids.cpp
  public.sdk/source/vst/vstparameters.cpp
)
set(_ktr_sdk_files "")
foreach(src IN LISTS _ktr_sdk_sources)
  if(EXISTS "${KTR_VST3_SDK_DIR}/${src}")
    list(APPEND _ktr_sdk_files "${KTR_VST3_SDK_DIR}/${src}")
  endif()
endforeach()

add_library(vst3sdk STATIC ${_ktr_sdk_files} "${PROJECT_SOURCE_DIR}/plugin/sdk/plug_frame_iid.cpp")
target_include_directories(vst3sdk SYSTEM PUBLIC "${KTR_VST3_SDK_DIR}")
target_compile_definitions(vst3sdk PUBLIC RELEASE=1)
# Third-party code: its own warnings are not ours to fix.
target_compile_options(vst3sdk PRIVATE -w)
if(WIN32)
  target_link_libraries(vst3sdk PUBLIC ole32)
endif()

# The SDK's licence as the About panel credits it: full SDKs from 3.8 on are
# MIT-licensed; older copies (Debian's 3.7.2 among them) are GPLv3 or the
# Steinberg licence.
file(READ "${KTR_VST3_SDK_DIR}/LICENSE.txt" _ktr_sdk_licence_text LIMIT 4096)
if(_ktr_sdk_licence_text MATCHES "MIT License")
  set(KTR_VST3_SDK_LICENCE "MIT licence")
else()
  set(KTR_VST3_SDK_LICENCE "GPLv3 or Steinberg licence")
endif()
