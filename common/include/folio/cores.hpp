// How many processor cores this process may run on.
#pragma once

namespace folio {

// The cores of the process's affinity mask (a process pinned to one core by
// taskset or a container's cpuset gets 1), else the machine's count; at least 1.
// Work that splits over cores runs on the calling thread alone when this is 1.
int UsableCores();

}  // namespace folio
