// Menu files made up for tests: 575 header bytes that are never read, then
// 234-byte command records holding a description (length byte at offset 0),
// a command type (length byte at 179) and the command data right after it.
#ifndef TESTS_MENU_BYTES_H_
#define TESTS_MENU_BYTES_H_

#include <string>

namespace quorvel::testing {

// One command record; every byte outside its three texts is `fill`.
inline std::string MenuRecord(const std::string& description,
                              const std::string& type, const std::string& data,
                              char fill = '\0') {
  std::string r(234, fill);
  r[0] = char(description.size());
  r.replace(1, description.size(), description);
  r[179] = char(type.size());
  r.replace(180, type.size(), type);
  r[180 + type.size()] = char(data.size());
  r.replace(181 + type.size(), data.size(), data);
  return r;
}

// A menu file: the header bytes, all `fill`, then the records.
inline std::string MenuFileBytes(const std::string& records, char fill = '\0') {
  return std::string(575, fill) + records;
}

}  // namespace quorvel::testing

#endif  // TESTS_MENU_BYTES_H_
