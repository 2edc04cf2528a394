# The parts of the programs, a static library for each folder of src/,
# each linking only the parts below it:
#   core     streams, numbers and options, file identity, descriptors 0-2,
#            the one line of standard error and the wording all share
#   emit     C text: identifiers, reserved names, escapes, rows
#   wave     the RIFF walk, the format types, the refusals' reasons, the
#            WAVE writer
#   codec    the coders behind one interface and their registry; the DAC
#   pcm      frames to values: kernels by processor level, the chunk loop,
#            resampling (libsoxr, for kestrel-bank only)
#   kestrel  kestrel's command line and console record
#   expand   kestrel-expand's command line: no walk, no converter
#   bank     kestrel-bank: sounds, names, files, the C and assembler
#            targets, the summary, the report
# kestrel_parts(suffix definitions...) makes the set, its names ending in
# suffix, built with the definitions.
function(kestrel_parts suffix)
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(parts core emit wave codec pcm kestrel expand)
  add_library(kestrel_core${suffix} STATIC ${src}/core/stream.cpp ${src}/core/options.cpp ${src}/core/files.cpp
    ${src}/core/descriptors.cpp ${src}/core/links.cpp ${src}/core/diagnostics.cpp)
  # The version, from project(): the banner's.
  target_compile_definitions(kestrel_core${suffix} PRIVATE KESTREL_VERSION="${PROJECT_VERSION}")
  add_library(kestrel_emit${suffix} STATIC ${src}/emit/c_text.cpp)
  add_library(kestrel_wave${suffix} STATIC ${src}/wave/walk.cpp ${src}/wave/refusal.cpp ${src}/wave/writer.cpp)
  # Every source of codec/: a new coder is a file there and a line in its
  # registry, nothing here.
  file(GLOB codec CONFIGURE_DEPENDS ${src}/codec/*.cpp)
  add_library(kestrel_codec${suffix} STATIC ${codec})
  set(pcm ${src}/pcm/frames.cpp ${src}/pcm/frames_x86.cpp ${src}/pcm/convert.cpp ${src}/pcm/cpu_choice.cpp)
  # The resampler is kestrel-bank's alone: libsoxr is linked by the bank,
  # so that kestrel does not depend on it.
  if(KESTREL_BANK)
    list(APPEND pcm ${src}/pcm/resample.cpp)
  endif()
  add_library(kestrel_pcm${suffix} STATIC ${pcm})
  if(KESTREL_BANK)
    target_include_directories(kestrel_pcm${suffix} PRIVATE ${SOXR_INCLUDE_DIR})
  endif()
  add_library(kestrel_kestrel${suffix} STATIC ${src}/kestrel/cli.cpp ${src}/kestrel/console.cpp)
  add_library(kestrel_expand${suffix} STATIC ${src}/expand/cli.cpp ${src}/expand/table.cpp ${src}/expand/texts.cpp)
  target_link_libraries(kestrel_emit${suffix} PUBLIC kestrel_core${suffix})
  target_link_libraries(kestrel_wave${suffix} PUBLIC kestrel_core${suffix})
  target_link_libraries(kestrel_codec${suffix} PUBLIC kestrel_emit${suffix} kestrel_core${suffix})
  target_link_libraries(kestrel_pcm${suffix} PUBLIC kestrel_wave${suffix} kestrel_codec${suffix} kestrel_core${suffix})
  target_link_libraries(kestrel_kestrel${suffix} PUBLIC kestrel_wave${suffix} kestrel_pcm${suffix}
    kestrel_codec${suffix} kestrel_core${suffix})
  target_link_libraries(kestrel_expand${suffix} PUBLIC kestrel_codec${suffix} kestrel_wave${suffix}
    kestrel_emit${suffix} kestrel_core${suffix})
  if(KESTREL_BANK)
    list(APPEND parts bank)
    add_library(kestrel_bank${suffix} STATIC ${src}/bank/cli.cpp ${src}/bank/bank.cpp ${src}/bank/sound.cpp
      ${src}/bank/names.cpp ${src}/bank/files.cpp ${src}/bank/c_target.cpp ${src}/bank/asm_target.cpp
      ${src}/bank/summary.cpp ${src}/bank/measure.cpp ${src}/bank/report.cpp ${src}/bank/texts.cpp
      ${src}/bank/parallel.cpp ${src}/bank/spill.cpp)
    target_link_libraries(kestrel_bank${suffix} PUBLIC kestrel_wave${suffix} kestrel_pcm${suffix}
      kestrel_codec${suffix} kestrel_emit${suffix} kestrel_core${suffix} ${SOXR_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS})
  endif()
  foreach(part IN LISTS parts)
    target_include_directories(kestrel_${part}${suffix} PUBLIC ${src})
    target_compile_definitions(kestrel_${part}${suffix} PUBLIC ${ARGN})
  endforeach()
endfunction()
