#pragma once

// Whether the machine has an Internet connection at all.
class ConnectionState
{
public:
    virtual ~ConnectionState() = default;
    virtual bool isOnline() = 0;
};

// Qt's network information where a backend loads; otherwise any network interface that is
// up, running, not loopback and has an address.
class QtConnectionState final : public ConnectionState
{
public:
    bool isOnline() override;
};
