// The presence check both programs make of the files they depend on.
#ifndef COMMON_BYTE_ACCESS_H_
#define COMMON_BYTE_ACCESS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/status.h"
#include "platform/dos_fs.h"

namespace quorvel {

// Opens a file for byte access, which creates it when missing, and gives its
// length. An empty one is closed and deleted again, so that afterwards it
// does not exist. A file whose directory does not exist can be neither
// opened nor created and counts as empty (*file stays unset).
Status OpenNonEmpty(DosFs& fs, const std::string& name, int64_t* length,
                    std::unique_ptr<File>* file);

}  // namespace quorvel

#endif  // COMMON_BYTE_ACCESS_H_
