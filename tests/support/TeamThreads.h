#pragma once
// The system's ids of the threads of a whole OpenMP team of the calling
// thread: the same set before and after some work shows that the work ended
// none of the team's threads (a team smaller than the last one does).

#include <omp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <set>

inline std::set<long> teamThreadIds()
{
    std::set<long> ids;
#pragma omp parallel
    {
        const long id = syscall(SYS_gettid);
#pragma omp critical
        ids.insert(id);
    }
    return ids;
}
