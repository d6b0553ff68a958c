# Debian's source package of a library fetched at configure time, for the builds that compile it themselves.
include_guard(GLOBAL)

# Unpacks `package` of Debian's `release` into `dir` (emptied first) with apt-get source, which applies Debian's
# patches through dpkg-source. apt runs under a private configuration in dir/apt, so the machine's own sources
# stay as they are, and reads only the release itself: the security suite's sources are not served.
function(velunor_debian_source package release dir)
  # The mirror that serves the machine's own packages of that release.
  execute_process(COMMAND apt-get indextargets --format "$(REPO_URI) $(CODENAME) $(COMPONENT)"
                  OUTPUT_VARIABLE targets RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get indextargets failed (${status}): the ${package} source needs Debian's apt")
  endif()
  set(mirror "")
  string(REPLACE "\n" ";" targets "${targets}")
  foreach(target IN LISTS targets)
    if(target MATCHES "^([^ ]+) ${release} main$")
      set(mirror "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(NOT mirror)
    message(FATAL_ERROR "no apt source of this machine serves ${release} main")
  endif()

  set(apt_dir "${dir}/apt")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${apt_dir}/sources.list.d" "${apt_dir}/preferences.d" "${apt_dir}/lists/partial"
                      "${apt_dir}/cache/archives/partial")
  file(WRITE "${apt_dir}/sources.list"
       "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror} ${release} main\n")
  set(apt_options
      -o "Dir::Etc::SourceList=${apt_dir}/sources.list"
      -o "Dir::Etc::SourceParts=${apt_dir}/sources.list.d"
      -o "Dir::Etc::Preferences=${apt_dir}/preferences"
      -o "Dir::Etc::PreferencesParts=${apt_dir}/preferences.d"
      -o "Dir::State::Lists=${apt_dir}/lists"
      -o "Dir::Cache=${apt_dir}/cache")
  # As root apt downloads as its unprivileged user, who may not be let into the build tree.
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    list(APPEND apt_options -o "APT::Sandbox::User=root")
  endif()
  message(STATUS "Fetching ${package}/${release} from ${mirror}")
  execute_process(COMMAND apt-get ${apt_options} -q update RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get update (private lists in ${apt_dir}) failed (${status}):\n${output}")
  endif()
  execute_process(COMMAND apt-get ${apt_options} -q source "${package}/${release}" WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get source ${package}/${release} failed (${status}):\n${output}")
  endif()
endfunction()
