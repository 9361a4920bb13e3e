#pragma once

// The floor of every change of the system's hosts file: read the file whole and put it back
// durably, as the bare system calls (a new file beside it, write, fsync, rename over it,
// fsync of the folder so that the rename survives a crash too). Written for the benchmarks
// alone, without the program's code; standard library and system calls only, so that the
// floor program (velocitor_bench_durable_rewrite) links nothing else.

#include <string>

namespace velocitor {

// Reads path and replaces it by a file of the same bytes. The buffer is reused from call to
// call. False when any step failed.
bool DurableRewrite(const std::string& path, std::string& buffer);

} // namespace velocitor
