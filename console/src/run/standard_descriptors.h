#pragma once
// Descriptors 0, 1 and 2 stay taken for the length of a run.
//
// A process started with one of them closed (`2>&-`, or a daemon's careless parent) would give
// that number to the next file it opens: a snapshot's temporary file would become standard
// error, and every message would land in the picture; an X connection on descriptor 2 would take
// the console's own lines as protocol.

namespace console {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (read for 0, write for 1 and
// 2), or, where /dev/null cannot be opened, on the root folder, which takes no writes either.
// Called before the run opens anything.
void TakeClosedStandardDescriptors();

}  // namespace console
