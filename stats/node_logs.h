// The node logs of a board with a log per node, named once in the
// environment variable QUORVEL_NODE_LOGS: a DOS wildcard
// (C:\TG\LOGS\NODE*.LOG) or a list of names and wildcards separated by ";".
// Each run reads every node log beside the log config.tg names, each on its
// own (a door line is followed by its own node's next line) and each with
// its own roll-up point, and adds their figures up.
#ifndef STATS_NODE_LOGS_H_
#define STATS_NODE_LOGS_H_

#include <string>
#include <vector>

#include "platform/dos_find.h"
#include "platform/screen.h"

namespace quorvel {

// The names the setting gives, in its order, a wildcard's matches in name
// order; a wildcard that matches nothing is named in one warning line.
std::vector<std::string> NodeLogNames(const std::string& setting, DosFind& find,
                                      Screen& screen);

}  // namespace quorvel

#endif  // STATS_NODE_LOGS_H_
