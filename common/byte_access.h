// The presence check both programs make of the files they depend on.
#ifndef COMMON_BYTE_ACCESS_H_
#define COMMON_BYTE_ACCESS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// Opens a file for byte access and gives its length; a missing file gives
// length 0 and no file. Nothing is created or deleted: an empty file that
// was already there stays (a BBS may hold a freshly rotated log open and go
// on writing it). Something other than a regular file under the name (a
// FIFO, a device, a link that leads nowhere) is an error naming it, and is
// left alone. *missing, when given, tells a missing file from an empty one.
Status OpenNonEmpty(DosFs& fs, const std::string& name, int64_t* length,
                    std::unique_ptr<File>* file, bool* missing = nullptr);

}  // namespace quorvel

#endif  // COMMON_BYTE_ACCESS_H_
