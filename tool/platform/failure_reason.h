// Why a call on a file failed, as every platform's calls report it.
#pragma once

// errno, which every platform's C runtime sets, or, on Windows, the system's error code
// (GetLastError) of a failed call of the system, kept as its negative so that both fit one int.
using failure_reason = int;
