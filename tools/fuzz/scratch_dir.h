// Where the harnesses keep the files they write for each input.
#pragma once

#include <filesystem>
#include <system_error>

namespace md::fuzz {

// A memory file system when there is one: saves flush to the disk, and a
// flush per input would slow the fuzzer down to a crawl.
inline std::filesystem::path ScratchDir() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

}  // namespace md::fuzz
