# Run by ctest when it starts (a test include file): lists a folder's test executable's cases
# and registers one test per GoogleTest suite, "<folder>.<Suite>", which runs that suite's cases
# in one process. Per suite rather than per case: a folder's executable starts its services
# (such as the stand-in) once per process, and one process per case made the whole run about
# three times slower. Set by the caller: suite_executable, suite_prefix, suite_environment,
# suite_processors, suite_resource_lock (ctest resources the suites may not share), suite_cost
# (the length ctest assumes before it has timed a suite).
if(NOT EXISTS "${suite_executable}")
  add_test("${suite_prefix}.NOT_BUILT" "${suite_executable}")
  return()
endif()
# The widget folders' mains pick the offscreen platform themselves when none is set.
execute_process(COMMAND "${suite_executable}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  # Shows as a failing test that names the folder, rather than silently running nothing.
  add_test("${suite_prefix}.NOT_LISTED" "${suite_executable}" --gtest_list_tests)
  return()
endif()
# Parameter values in the listing may hold list separators and brackets: only names are kept.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites start in the first column and end in "."; typed suites add "  # TypeParam = …".
  if(NOT line MATCHES "^([^ #][^ ]*)\\.( |$)")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(NOT suite MATCHES "(^|/)DISABLED_")
    add_test("${suite_prefix}.${suite}" "${suite_executable}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite_prefix}.${suite}" PROPERTIES
      ENVIRONMENT "${suite_environment}" PROCESSORS ${suite_processors} TIMEOUT 600
      COST ${suite_cost})
    if(suite_resource_lock)
      set_tests_properties("${suite_prefix}.${suite}" PROPERTIES RESOURCE_LOCK "${suite_resource_lock}")
    endif()
  endif()
endforeach()
