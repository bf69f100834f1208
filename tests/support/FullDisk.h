#pragma once

#include <csignal>
#include <sys/resource.h>

namespace korva::test {

// Runs `work` while this process may write files of at most `maxBytes` bytes, as on a disk that is
// full: a write past the limit fails with "File too large" (SIGXFSZ is ignored meanwhile, so it does
// not end the process). Returns false, without running `work`, when the limit cannot be set.
template <class Work>
bool WithFullDisk(rlim_t maxBytes, Work&& work) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    rlimit small = old;
    small.rlim_cur = maxBytes;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, oldHandler);
        return false;
    }
    work();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return true;
}

} // namespace korva::test
