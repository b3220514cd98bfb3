#pragma once

// The firewall rule for incoming transfers belongs to another platform; on Linux the user's own
// firewall tool decides, so check() does nothing. The object keeps its place in the start-up and
// shutdown orders.
class FirewallManager {
public:
    static FirewallManager* instance();
    static void cleanUp();

    void check() {}

    virtual ~FirewallManager() = default;

private:
    FirewallManager() = default;
    static FirewallManager* instance_;
};
