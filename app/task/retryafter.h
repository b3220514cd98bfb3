#pragma once

#include <chrono>

#include <QMetaType>

// How long the service asked to be left alone after it refused a request (429: too many
// attempts, or 503: busy), as its Retry-After said. Unknown (no header came) is its own state,
// so a screen can tell "try again in 2 minutes" from "try again later".
class RetryAfter {
public:
    RetryAfter() = default;
    explicit RetryAfter(std::chrono::seconds wait) : wait_(wait.count() > 0 ? wait : std::chrono::seconds(0)) {}

    bool isKnown() const { return wait_.count() > 0; }
    std::chrono::seconds wait() const { return wait_; }

    bool operator==(const RetryAfter& other) const { return wait_ == other.wait_; }
    bool operator!=(const RetryAfter& other) const { return !(*this == other); }

private:
    std::chrono::seconds wait_{0};
};

Q_DECLARE_METATYPE(RetryAfter)
