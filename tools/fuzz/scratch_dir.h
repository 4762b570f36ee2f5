// Where the harnesses keep the files they write for each input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace md::fuzz {

// A memory file system when there is one: saves flush to the disk, and a
// flush per input would slow the fuzzer down to a crawl.
inline std::filesystem::path ScratchDir() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// This process's own folder under ScratchDir() (md_<harness>_<pid>, so that
// parallel runs keep apart), removed when the process exits.
inline std::filesystem::path ProcessScratch(const std::string& harness) {
  static std::filesystem::path folder;
  folder = ScratchDir() / ("md_" + harness + "_" + std::to_string(::getpid()));
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return folder;
}

// The fuzzer's input as the whole of `file`.
inline void WriteInput(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// `folder` emptied (made if missing) with the fuzzer's input as its one
// file, `name`.
inline void FreshFolderWithInput(const std::filesystem::path& folder, const std::string& name,
                                 const uint8_t* data, size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  WriteInput(folder / name, data, size);
}

}  // namespace md::fuzz
