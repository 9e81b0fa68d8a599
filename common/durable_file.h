// Replacing a file so that it is never missing nor half-written: the new
// content goes to a work file beside it, which is forced to the disk and then
// renamed over the old file; the directory is then forced to the disk.
#ifndef COMMON_DURABLE_FILE_H_
#define COMMON_DURABLE_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// Removes whatever stands under work_name (every case variant, a symbolic
// link itself rather than its target), then creates it new with exactly
// these bytes, forced to the disk. With `access_bits` the new file takes
// those permission bits before a byte is written, so that it is never more
// readable than they say.
Status WriteWorkFile(DosFs& fs, const std::string& work_name,
                     std::string_view bytes,
                     const uint32_t* access_bits = nullptr);

// Renames work_name over name.
Status PutInPlace(DosFs& fs, const std::string& work_name,
                  const std::string& name);

// Deletes a file if it exists, and every other case variant of its name.
// Something that is no file and cannot be deleted (a directory) is an
// error naming it, with what to do.
Status DeleteIfPresent(DosFs& fs, const std::string& name);

// The whole of a file; unset when there is no such file. With
// `access_bits`, the file's permission bits too (File::AccessBits).
Status ReadWholeFile(DosFs& fs, const std::string& name,
                     std::optional<std::string>* bytes,
                     uint32_t* access_bits = nullptr);

// Whether a regular file stands under the name.
Status FilePresent(DosFs& fs, const std::string& name, bool* present);

// WriteWorkFile, PutInPlace, then the directory forced to the disk.
Status ReplaceFile(DosFs& fs, const std::string& work_name,
                   const std::string& name, std::string_view bytes,
                   const uint32_t* access_bits = nullptr);

}  // namespace quorvel

#endif  // COMMON_DURABLE_FILE_H_
