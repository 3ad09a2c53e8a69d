#pragma once

#include <QUrl>

// Hands an address to the desktop's registered program (browser, mail program) without
// waiting for it. Callers decide beforehand whether an address may be opened at all.
class ShellOpen
{
public:
    virtual ~ShellOpen() = default;
    virtual void open(const QUrl& url) = 0;
};

class QtShellOpen final : public ShellOpen
{
public:
    void open(const QUrl& url) override;
};
