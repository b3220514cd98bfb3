#pragma once

// An install-conversion report, which this platform does not make: send() does nothing. The
// object keeps its place in the start-up and shutdown orders.
class IronSender {
public:
    static IronSender* instance();
    static void cleanUp();

    void send() {}

    virtual ~IronSender() = default;

private:
    IronSender() = default;
    static IronSender* instance_;
};
