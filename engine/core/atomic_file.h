#pragma once
// The one way the game writes a whole file: a temporary file beside it under
// a name made for this write (<file>.tmp-<unique>), created exclusively and
// never through a symbolic link, every byte written and flushed to the disk,
// then renamed over the file and the folder flushed. A failure at any step (a
// full disk, an unwritable folder) leaves the old file as it was and no
// temporary file behind. Nothing left in the folder can stop a write: the
// temporaries a killed run left (files and links) are removed at the next
// write, and a folder or anything else at a temporary name is passed by.
#include <filesystem>
#include <string>

namespace md {

// Returns false and sets `error` ("cannot create x.tmp-...: Permission denied")
// when the file could not be replaced.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text,
                         std::string* error);

}  // namespace md
