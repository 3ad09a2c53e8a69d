/*
 * Lowers and restores the effective capabilities of the calling thread through the raw capget and
 * capset calls. The constructor clears those wanted bits that are in force and notes them in
 * m_dropped; restore(), called by hand or from the destructor, sets the same bits again. Both have
 * to run on one thread, as capabilities belong to a thread.
 */
#include "support/Powers.h"

#include <QtGlobal>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool effective(__user_cap_data_struct& data)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct both[2] = {};
    if (syscall(SYS_capget, &header, both) != 0)
        return false;
    data = both[0];
    return true;
}

bool setEffective(unsigned effectiveBits)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct both[2] = {};
    if (syscall(SYS_capget, &header, both) != 0)
        return false;
    // The permitted set is written back as it was read, which is what allows the bits to be raised
    // again later.
    both[0].effective = effectiveBits;
    return syscall(SYS_capset, &header, both) == 0;
}

} // namespace

WithoutPowers::WithoutPowers(int powers)
{
    unsigned wanted = 0;
    if (powers & Permissions)
        wanted |= (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (powers & Owners)
        wanted |= (1u << CAP_CHOWN) | (1u << CAP_FOWNER);
    __user_cap_data_struct data;
    if (!effective(data))
        qFatal("the capabilities of this thread cannot be read");
    m_dropped = data.effective & wanted;
    if (m_dropped && !setEffective(data.effective & ~m_dropped))
        qFatal("the capabilities of this thread cannot be lowered");
}

WithoutPowers::~WithoutPowers()
{
    restore();
}

void WithoutPowers::restore()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data;
    if (!effective(data) || !setEffective(data.effective | m_dropped))
        qFatal("the capabilities of this thread cannot be given back");
    m_dropped = 0;
}

bool WithoutPowers::runningAsRoot()
{
    return geteuid() == 0;
}
