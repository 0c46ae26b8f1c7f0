# velk_test_locations: the paths the tests (and the benchmarks that share their helpers)
# reach outside their sources, in one generated source (see Locations.h). No compile line
# and no other object carries the checkout's path, so a clone at another path reuses them.
if(TARGET velk_test_locations)
  return()
endif()
# The sample photographs sit beside the checkout.
get_filename_component(_photos ${CMAKE_SOURCE_DIR}/../shared/data/photos ABSOLUTE)
set(_wrapper "")
if(TARGET ComputeWrapper)
  set(_wrapper "$<TARGET_FILE:ComputeWrapper>")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-locations/Locations.cpp CONTENT "#include \"support/Locations.h\"

std::string locations::photos() { return R\"(${_photos})\"; }
std::string locations::fuzzCorpus() { return R\"(${CMAKE_SOURCE_DIR}/fuzz/corpus)\"; }
std::string locations::fakePlugins() { return R\"(${CMAKE_BINARY_DIR}/tests/backend/fakes)\"; }
std::string locations::computeWrapper() { return R\"(${_wrapper})\"; }
std::string locations::sources() { return R\"(${CMAKE_SOURCE_DIR}/src)\"; }
std::string locations::builtShared() { return R\"(${CMAKE_BINARY_DIR}/plugins)\"; }
std::string locations::resources() { return R\"(${CMAKE_SOURCE_DIR}/resources)\"; }
std::string locations::screenshots() { return R\"(${CMAKE_BINARY_DIR}/screenshots)\"; }
std::string locations::cudaStub() { return R\"(${CMAKE_BINARY_DIR}/tests/app/program/cudastub)\"; }
")
add_library(velk_test_locations STATIC ${CMAKE_BINARY_DIR}/test-locations/Locations.cpp)
target_include_directories(velk_test_locations PUBLIC ${CMAKE_SOURCE_DIR}/tests)
