#pragma once

#include <QString>

#include <cstdint>

// What the system's own calls make of files that Qt's file classes do not: second names
// (hard links), symlinks, a file's identity, and a file held open by another program.
namespace FileLinks {

// Gives the file at existing the second name link; false when the system refuses.
bool hardLink(const QString& existing, const QString& link);
// Makes link a symlink to the file target (on Windows a file symlink, a reparse point, not a
// shortcut); false with why() set when the system cannot.
bool symlink(const QString& target, const QString& link, QString& why);
// Whether path itself is a symlink (on Windows a reparse point).
bool isLink(const QString& path);
// The file's identity, its link followed: device and inode, or volume and file index; empty
// when it cannot be looked at.
QString identity(const QString& path);
// The number of names the file has.
int linkCount(const QString& path);

// A file held open by another program for as long as this lives: on Windows shared with
// nobody (no other program may open, replace or remove it); on Unix locked, as a save of this
// program locks its own.
class Held
{
public:
    explicit Held(const QString& path);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool holding() const { return m_holding; }

private:
    bool m_holding = false;
    std::intptr_t m_handle = -1;
};

} // namespace FileLinks
