#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, this thread (and the threads it starts meanwhile, which inherit its capabilities)
// cannot write files that deny it write permission, even as root (which otherwise ignores file
// modes): CAP_DAC_OVERRIDE leaves the effective set and comes back.
class HonourFileModes {
public:
    HonourFileModes()
    {
        if (geteuid() != 0) {
            honoured_ = true;
            return;
        }
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        reduced_ = honoured_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~HonourFileModes()
    {
        if (reduced_)
            syscall(SYS_capset, &header_, saved_);
    }
    HonourFileModes(const HonourFileModes&) = delete;
    HonourFileModes& operator=(const HonourFileModes&) = delete;
    // False when the file modes could not be made to hold (root without the right to drop it).
    bool honoured() const { return honoured_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool reduced_ = false;
    bool honoured_ = false;
};
