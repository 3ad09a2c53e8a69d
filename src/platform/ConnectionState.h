#pragma once

// Whether the machine has an Internet connection at all.
class ConnectionState
{
public:
    virtual ~ConnectionState() = default;
    virtual bool isOnline() = 0;
};

class QtConnectionState final : public ConnectionState
{
public:
    bool isOnline() override;
};
