// A test's way to catch the program at a known moment of a run.
#pragma once

namespace core {

// Stops the process (SIGSTOP) when $ZEDOVA_TEST_STOP_AT names `moment`, so that a test can look
// at it or signal it there, then let it go on (SIGCONT); with $ZEDOVA_TEST_STOP_SIGNAL=N it
// raises signal N there instead (9: killed at that moment, as nothing else can time it). The
// moments: "created", "written" and "renamed" in a file's write (atomic_file.h), "spooling" once
// stdin's copy exists (standard_streams.h), "filtering" at a run's first progress report.
void stopForTest(const char* moment);

} // namespace core
