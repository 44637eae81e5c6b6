#include "window/win32/memory_limit.h"

#include "window/list_budget.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace subnetchat::win32 {

std::uint64_t ListBudgetHere()
{
    std::optional<std::uint64_t> physical;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        physical = status.ullTotalPhys;
    std::optional<std::uint64_t> limit;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr)) {
        const DWORD flags = job.BasicLimitInformation.LimitFlags;
        if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0)
            limit = job.ProcessMemoryLimit;
        if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0)
            limit = std::min<std::uint64_t>(limit.value_or(UINT64_MAX), job.JobMemoryLimit);
    }
    return ListBudgetBytes(physical, limit);
}

} // namespace subnetchat::win32
