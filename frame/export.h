// Marks a routine or table as an export of the kernel library.  Everything
// else is hidden (the library is compiled with -fvisibility=hidden).
#pragma once

#define CVN_EXPORT extern "C" __attribute__((visibility("default")))
