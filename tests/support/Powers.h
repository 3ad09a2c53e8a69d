#pragma once

// Takes some of root's powers away from the calling thread for as long as it lives, so that a
// test run as root meets file permissions as every other user does; gives them back at the
// end. Does nothing for a user who has no such powers anyway.
class WithoutPowers
{
public:
    enum Power {
        // Reading, writing and searching whatever the permissions say.
        Permissions = 1,
        // Giving a file to another owner or group.
        Owners = 2,
    };

    explicit WithoutPowers(int powers);
    ~WithoutPowers();
    WithoutPowers(const WithoutPowers&) = delete;
    WithoutPowers& operator=(const WithoutPowers&) = delete;

    // Gives them back before the end.
    void restore();

    static bool runningAsRoot();

private:
    unsigned m_dropped = 0;
};
