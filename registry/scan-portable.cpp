// Processors without the wide paths: every scan takes plain code.
#include "registry/scan_wide.h"

namespace hive {

const ScanFunctions* wide_scan_functions(ScanPath) { return nullptr; }

}  // namespace hive
