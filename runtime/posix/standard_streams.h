#pragma once

namespace orvanel::runtime::posix {

// Makes the three standard streams safe to write, whatever the launcher left them as. Call it
// first, before the toolkit opens any descriptor.
//
// A closed descriptor 0, 1 or 2 gets /dev/null: otherwise the next file opened, the X
// connection among them, takes its number, and a warning meant for standard error goes into
// that file or socket instead. SIGPIPE is ignored, so that a write to a pipe whose reader has
// gone fails with EPIPE, and the warning is lost, instead of ending the program.
void SettleStandardStreams();

}  // namespace orvanel::runtime::posix
