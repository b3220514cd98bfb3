#include <csignal>
#include <cstdio>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include "service/Service.h"
#include "service/Tls.h"

int main(int argc, char** argv)
{
    Service::ServiceOptions options;
    std::string message;
    int exitCode = 0;
    if (!options.parse(argc, argv, message, exitCode)) {
        std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    if (!options.backupPath.empty()) {
        std::string error;
        if (options.database.compare(0, 7, "sqlite:") != 0) {
            std::fprintf(stderr,
                         "trovanti-service: --backup copies an SQLite database; back up PostgreSQL with "
                         "pg_dump\n");
            return 2;
        }
        if (!Service::Store::backup(options.database.substr(7), options.backupPath, error)) {
            std::fprintf(stderr, "trovanti-service: %s\n", error.c_str());
            return 1;
        }
        std::printf("database copied to %s\n", options.backupPath.c_str());
        return 0;
    }
    // Block the signals before any thread starts, so only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
    // An operator renewed the certificate: a pair that does not load keeps the current one.
    if (Service::Tls::enabled())
        service.addReloader("certificate", [](std::string& error) {
            if (Service::Tls::reload(error))
                return true;
            error += "; the current one stays";
            return false;
        });
    std::printf("listening on %s:%d%s\n", options.bind.c_str(), options.port,
                options.tlsCert.empty() ? "" : " (https)");
    std::fflush(stdout);
    // SIGHUP (logrotate's and systemctl reload's signal) reloads; the others stop.
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGHUP)
        service.reload();
    std::fprintf(stderr, "trovanti-service: stopping\n");
    service.stop();
    return 0;
}
