// The process as the referee link sees it.
#pragma once

// This process's identifier (more than 16 bits on this system).
long ProcessId();
// While on, writing to a pipe whose reader has gone fails with an error
// instead of ending the process; off restores what was there before.
void IgnoreBrokenPipes(int on);
