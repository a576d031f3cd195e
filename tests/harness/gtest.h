// GoogleTest programs under the harness's rule for skips: a process ends with skip_status when
// none of its tests failed and one or more skipped, and with 1 when one failed, even one that
// skipped after its failure. GoogleTest itself ends a skip with 0, which would pass for a run.
#pragma once

namespace harness {

// Runs the tests that InitGoogleTest has set up, and ends as above.
int run_tests();

}  // namespace harness
