#include <csignal>
#include <cstdio>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include "service/Service.h"
#include "service/Tls.h"

namespace {

// SIGHUP: an operator renewed the certificate. A pair that does not load keeps the current one.
void reloadCertificate()
{
    if (!Service::Tls::enabled())
        return;
    std::string error;
    if (Service::Tls::reload(error))
        std::fprintf(stderr, "trovanti-service: certificate reloaded\n");
    else
        std::fprintf(stderr, "trovanti-service: certificate not reloaded, the current one stays: %s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    Service::ServiceOptions options;
    std::string message;
    int exitCode = 0;
    if (!options.parse(argc, argv, message, exitCode)) {
        std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Request bodies of a few MiB come and go: a fixed threshold keeps them in their own mappings,
    // returned on release, instead of letting the heap keep the high-water mark for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Thousands of connections need as many descriptors: take what the hard limit allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    Service::TrovantiService service(options);
    std::string error;
    if (!service.start(error)) {
        std::fprintf(stderr, "trovanti-service: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%d%s\n", options.bind.c_str(), options.port,
                options.tlsCert.empty() ? "" : " (https)");
    std::fflush(stdout);
    int received = 0;
    while (sigwait(&stopSignals, &received) == 0 && received == SIGHUP)
        reloadCertificate();
    std::fprintf(stderr, "trovanti-service: stopping\n");
    service.stop();
    return 0;
}
