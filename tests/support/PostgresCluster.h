#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace TestSupport {

// A real PostgreSQL server of its own: initdb into a temporary folder, the server listening only
// on a Unix socket in that folder (so no port can clash), stopped and removed on destruction. Run
// as root, the server runs as the "postgres" user (PostgreSQL refuses root). The server dies with
// the thread that started it, so a crashed test leaves nothing running.
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // One cluster for the whole test program, started on first use.
    static PostgresCluster& shared();
    // Whether the programs are installed (scripts/install-deps.sh installs them).
    static bool installed();

    // A new, empty database; its URL for --database.
    std::string freshDatabase();
    std::string url(const std::string& database) const;

    // Stops the server (connections break) and starts it again on the same data.
    void stop();
    void start();
    bool running() const { return pid_ > 0; }

private:
    void runAs(const std::vector<std::string>& args) const;
    void enterChild(const std::string& log, int mode) const;

    std::string dir_;
    pid_t pid_ = -1;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool dropPrivileges_ = false;
    int next_ = 0;
};

// The database the service tests use: "postgresql" when TROVANTI_TEST_DATABASE says so, else SQLite.
bool testsUsePostgres();

}  // namespace TestSupport
