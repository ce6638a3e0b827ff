// Console output and input helpers.
#pragma once

// Masked console output with the copy to the log file.
void Print(int vb, const char *format, ...) __attribute__((format(printf, 2, 3)));
