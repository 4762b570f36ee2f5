#pragma once
// The one way the game reads a file from outside the program: the saved
// state and the other files of the data folder, settings, scenes and
// prefabs, images, fonts and sounds. The file is opened without waiting (a
// FIFO with no writer would hold open() forever), refused unless it is a
// regular file (a FIFO, a device such as /dev/zero, a folder), and refused
// when it holds more than its kind of file may (checked before reading and
// again while reading, for a file that grows). Every refusal says what the
// file is and why, so the caller's message names the file and the fault.
#include <cstddef>
#include <filesystem>
#include <string>

namespace md {

// What each kind of file may hold, far above what the game writes or ships.
// The saved state: prefs.json, device-id and the remote settings kept in the
// data folder (the game writes a few kilobytes at most).
inline constexpr size_t kSavedFileLimit = size_t(1) << 20;
// Settings under config/ (the promotion list, ad units, endpoints).
inline constexpr size_t kSettingsFileLimit = size_t(1) << 20;
// Scene and prefab files (the game scene is under a megabyte).
inline constexpr size_t kSceneFileLimit = size_t(32) << 20;
// Images, fonts and sounds.
inline constexpr size_t kAssetFileLimit = size_t(64) << 20;

struct FileRead {
  enum Outcome {
    kRead,      // `text` holds the whole file
    kMissing,   // nothing at that name (or a link to nothing)
    kNotAFile,  // a folder, a FIFO, a device or a socket
    kTooLarge,  // a regular file above the limit
    kFailed,    // could not be opened or read (permissions, an I/O error)
  };
  Outcome outcome = kFailed;
  std::string text;
  // Empty when read, else what is wrong, to follow the file's name: "is a
  // FIFO, not a regular file", "holds 104857600 bytes, more than the 1048576
  // allowed for this kind of file", "cannot be read: Permission denied".
  std::string why;

  bool ok() const { return outcome == kRead; }
};

FileRead ReadFileLimited(const std::filesystem::path& file, size_t maxBytes);

// For a file the program appends to (its log, the analytics events): empty
// when nothing is at `file` or a regular file is, else what is there instead
// ("is a FIFO (a named pipe), not a regular file"), which opening for
// writing would wait on or write into.
std::string NotARegularFile(const std::filesystem::path& file);

}  // namespace md
