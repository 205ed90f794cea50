#pragma once

namespace moye {

// Makes sure the process runs with an environment variable set, for libraries that read
// their environment once, when they are loaded (OpenMP's OMP_THREAD_LIMIT): when it is
// missing, it is set and the program starts itself again with the same arguments.
// Call first thing in main(). Where that is not possible, the variable is only set.
void runWithEnvironment(char** argv, const char* name, const char* value);

}  // namespace moye
