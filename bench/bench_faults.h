// A benchmark program's watch for what makes its figures worthless: a broken invariant logged, or a line
// that tells that the timed path did not run whole (testing/fault_watch.h). Each is told on standard error
// as it comes, and the program's exit status says that there was one, so that no figure taken on a broken
// path passes unseen. The programs with a main of their own call these as bench_main.cpp does.

#pragma once

namespace kelvo::bench {

// From now on, counts every such line and tells it on standard error.
void watchFaults();

// 0 when none was counted; otherwise 1, after a closing line on standard error.
int faultStatus();

} // namespace kelvo::bench
